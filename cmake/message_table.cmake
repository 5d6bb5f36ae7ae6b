# ztq_message_table(TARGET MC): compiles the message file MC with the
# toolchain's windmc into a message table resource of TARGET (the event log's
# texts, which an EventMessageFile registration names TARGET's module for).
find_program(ZTQ_WINDMC NAMES ${ZTQ_MINGW_TRIPLET}-windmc REQUIRED)
function(ztq_message_table target mc)
  get_filename_component(name ${mc} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}-${name})
  add_custom_command(OUTPUT ${out}/${name}.rc ${out}/${name}.h
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${ZTQ_WINDMC} -r ${out} -h ${out} ${mc}
    DEPENDS ${mc}
    COMMENT "Message table of ${target} from ${mc}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out}/${name}.rc)
  # windres finds the table's binary (MSG00409.bin) beside the .rc it names.
  set_source_files_properties(${out}/${name}.rc PROPERTIES INCLUDE_DIRECTORIES ${out})
endfunction()
