# What the Windows build takes from the build machine: nlohmann-json's
# headers, and Wine to run the programs when cross-compiling.

# nlohmann-json is header-only: the host's package serves the Windows build.
# Its headers alone, not the host's whole include directory that its package
# names, go to the Windows compilers; found once for the whole tree.
find_package(nlohmann_json 3 REQUIRED GLOBAL)
get_target_property(ztq_json_include nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
list(GET ztq_json_include 0 ztq_json_include)
set(ztq_json_only ${CMAKE_BINARY_DIR}/nlohmann-json-include)
file(MAKE_DIRECTORY ${ztq_json_only})
file(CREATE_LINK ${ztq_json_include}/nlohmann ${ztq_json_only}/nlohmann SYMBOLIC)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${ztq_json_only})

if(CMAKE_CROSSCOMPILING)
  include(${CMAKE_CURRENT_LIST_DIR}/wine.cmake)
endif()

# ztq_import_library(TARGET DEF [KILL_AT]): the import library of the DLL
# TARGET, which modules linking TARGET use, is made by dlltool from DEF in
# place of the one the linker writes. KILL_AT: DEF names stdcall functions
# decorated (name@bytes) and the DLL exports them undecorated.
find_program(ZTQ_DLLTOOL NAMES ${ZTQ_MINGW_TRIPLET}-dlltool i686-w64-mingw32-dlltool REQUIRED)
function(ztq_import_library target def)
  cmake_parse_arguments(I "KILL_AT" "" "" ${ARGN})
  set(kill_at)
  if(I_KILL_AT)
    set(kill_at --kill-at)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${ZTQ_DLLTOOL} --input-def ${def} ${kill_at} --dllname $<TARGET_FILE_NAME:${target}>
            --output-lib $<TARGET_LINKER_FILE:${target}>
    COMMENT "Import library of $<TARGET_FILE_NAME:${target}> from ${def}"
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${def})
endfunction()
