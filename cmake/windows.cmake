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
find_program(ZTQ_DLLTOOL NAMES ${ZTQ_MINGW_TRIPLET}-dlltool REQUIRED)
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

# ztq_windows_module(TARGET DESCRIPTION): TARGET is a module we ship (a DLL or
# a program). It gets a version resource made from the project's version
# (cmake/version.rc.in), and in every build but Debug it is stripped after
# linking, its debug information kept beside it in TARGET's file name plus
# ".debug", which the stripped module names in its .gnu_debuglink section
# (gdb and winedbg find it there).
find_program(ZTQ_OBJCOPY NAMES ${ZTQ_MINGW_TRIPLET}-objcopy REQUIRED)
find_program(ZTQ_STRIP NAMES ${ZTQ_MINGW_TRIPLET}-strip REQUIRED)
set(ztq_rc_version "")
foreach(part MAJOR MINOR PATCH TWEAK)
  set(number "${PROJECT_VERSION_${part}}")
  if(number STREQUAL "")
    set(number 0)
  endif()
  list(APPEND ztq_rc_version ${number})
endforeach()
function(ztq_windows_module target description)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(ZTQ_RC_FILE_TYPE VFT_APP)
    set(ZTQ_RC_FILE_NAME ${target}${CMAKE_EXECUTABLE_SUFFIX})
  else()
    set(ZTQ_RC_FILE_TYPE VFT_DLL)
    set(ZTQ_RC_FILE_NAME ${CMAKE_SHARED_LIBRARY_PREFIX}${target}${CMAKE_SHARED_LIBRARY_SUFFIX})
  endif()
  set(ZTQ_RC_DESCRIPTION "${description}")
  set(ZTQ_RC_INTERNAL_NAME ${target})
  list(JOIN ztq_rc_version "," ZTQ_RC_VERSION_COMMAS)
  list(JOIN ztq_rc_version "." ZTQ_RC_VERSION_DOTS)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.version.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.version.rc)

  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${ZTQ_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_NAME:${target}>.debug
      COMMAND ${ZTQ_STRIP} --strip-all $<TARGET_FILE_NAME:${target}>
      COMMAND ${ZTQ_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug $<TARGET_FILE_NAME:${target}>
      WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
      COMMENT "Stripping ${target}, its debug information kept apart"
      VERBATIM)
  endif()
  # Signed last, once nothing changes the file any more (cmake/signing.cmake).
  ztq_sign_command(sign $<TARGET_FILE:${target}>)
  if(sign)
    add_custom_command(TARGET ${target} POST_BUILD COMMAND ${sign} COMMENT "Signing ${target}" VERBATIM)
  endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/message_table.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/signing.cmake)
