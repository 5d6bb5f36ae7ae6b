# Checks the Windows modules with objdump: ztqagent.dll is a DLL of the
# build's width (BITS 32: PE32, i386; BITS 64: PE32+, x86-64) exporting exactly
# the five entry points by their undecorated names, importing the hardware
# read call from ztqhci.dll by ordinal 3 and no name and the ztqinit entries by
# name, with no shared section; ztqhci.dll exports the read call at
# ordinal 3; every module we ship carries a version resource and, when
# STRIPPED, no debug sections of its own but a debug link to the file beside it
# that holds them.
# ztqprofile.dll and ztqinit.dll export their interfaces and nothing else;
# the test hooks are there exactly when HOOKS.
# Usage: cmake -DOBJDUMP=... -DBITS=32|64 -DSTRIPPED=ON|OFF -DHOOKS=ON|OFF -DAGENT=...
#              -DHCI=... -DINIT=... -DPROFILE=... -DNOTIFY=... -P check_modules.cmake
set(failures "")
macro(fail what)
  string(APPEND failures "  ${what}\n")
endmacro()

function(dump file option out)
  execute_process(COMMAND ${OBJDUMP} ${option} ${file} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} ${option} ${file} failed")
  endif()
  # Square brackets would group CMake list elements: objdump's "[  3]" is
  # read as "<  3>".
  string(REPLACE "[" "<" text "${text}")
  string(REPLACE "]" ">" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The names of the export table (the lines of "[Ordinal/Name Pointer] Table").
function(exported_names headers out)
  string(REGEX MATCH "<Ordinal/Name Pointer> Table\n([^\n]+\n)*" table "${headers}")
  string(REGEX MATCHALL "\n[ \t]*<[ 0-9]+> [^\n]+" entries "${table}")
  set(names "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\n[ \t]*<[ 0-9]+> " "" entry "${entry}")
    list(APPEND names "${entry}")
  endforeach()
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The import lines of one DLL ("vma  Hint/Ord  Member-Name") up to the blank line.
function(imports_from headers dll out)
  string(REGEX MATCH "DLL Name: ${dll}\n[^\n]*\n([^\n]+\n)*" block "${headers}")
  set(${out} "${block}" PARENT_SCOPE)
endfunction()

if(BITS EQUAL 64)
  set(format "pei-x86-64")
  set(architecture "i386:x86-64")
  set(magic "020b[ \t]+\\(PE32\\+\\)")
else()
  set(format "pei-i386")
  set(architecture "i386")
  set(magic "010b[ \t]+\\(PE32\\)")
endif()

foreach(module AGENT HCI INIT PROFILE NOTIFY)
  get_filename_component(name ${${module}} NAME)
  dump(${${module}} -f header)
  if(NOT header MATCHES "file format ${format}\n" OR NOT header MATCHES "architecture: ${architecture},")
    fail("${name}: not a ${BITS}-bit ${format} module")
  endif()
  # The first level of the resource directory holds the types; 16 is RT_VERSION.
  dump(${${module}} -p private)
  if(NOT private MATCHES "Type Table[^\n]*\n([0-9a-f]+ [^\n]*\n)*[0-9a-f]+   Entry: ID: 0x000010,")
    fail("${name}: no version resource")
  endif()
  if(STRIPPED)
    dump(${${module}} -h module_sections)
    if(module_sections MATCHES "\\.debug_")
      fail("${name}: not stripped (it has .debug_ sections)")
    endif()
    dump(${${module}} -Wk links)
    if(NOT links MATCHES "Separate debug info file: ${name}\\.debug\n")
      fail("${name}: no debug link to ${name}.debug")
    endif()
    if(NOT EXISTS ${${module}}.debug)
      fail("${name}.debug is missing")
    endif()
  endif()
endforeach()

dump(${AGENT} -p agent)
if(NOT agent MATCHES "Magic[ \t]+${magic}")
  fail("ztqagent.dll: optional header is not the ${BITS}-bit one")
endif()
if(NOT agent MATCHES "Characteristics[^\n]*\n([ \t]+[^\n]+\n)*[ \t]+DLL")
  fail("ztqagent.dll: not marked as a DLL")
endif()
exported_names("${agent}" names)
set(expected SnmpExtensionInit SnmpExtensionNotify SnmpExtensionQuery SnmpExtensionTrap ZtqGenericTrap ZtqNotifyWait)
if(NOT names STREQUAL expected)
  fail("ztqagent.dll exports [${names}], not exactly [${expected}]")
endif()

imports_from("${agent}" ztqhci.dll hci_imports)
if(hci_imports STREQUAL "")
  fail("ztqagent.dll imports nothing from ztqhci.dll")
elseif(NOT hci_imports MATCHES "\n[ \t]*[0-9a-f]+[ \t]+0*3[ \t]+<none>")
  fail("ztqagent.dll does not import ordinal 3 of ztqhci.dll without a name:\n${hci_imports}")
elseif(hci_imports MATCHES "ZTQReadRecord")
  fail("ztqagent.dll imports ZTQReadRecord by name")
endif()
imports_from("${agent}" ztqinit.dll init_imports)
foreach(entry ZTQInitializeTables ZTQTearDownTables ZTQInit ZTQInitIF)
  if(NOT init_imports MATCHES "[ \t]${entry}\n")
    fail("ztqagent.dll does not import ${entry} from ztqinit.dll by name")
  endif()
endforeach()

dump(${AGENT} -h sections)
# The shared data is a named file mapping, which either width's DLL maps: no
# section of the DLL is shared (one would be only among the processes of that
# one file, and writable by every process that loads it).
if(sections MATCHES "SHARED")
  fail("ztqagent.dll has a section marked SHARED")
endif()
if(NOT sections MATCHES "\\.rsrc")
  fail("ztqagent.dll has no resources (.rsrc)")
endif()

# A name's ordinal is the export table's base plus the name's index there.
dump(${HCI} -p hci)
string(REGEX MATCH "Ordinal Base ([0-9]+)" ignored "${hci}")
set(base "${CMAKE_MATCH_1}")
string(REGEX MATCH "<Ordinal/Name Pointer> Table\n([^\n]+\n)*" table "${hci}")
string(REGEX MATCH "<[ ]*([0-9]+)> ZTQReadRecord\n" ignored "${table}")
set(index "${CMAKE_MATCH_1}")
if(base STREQUAL "" OR index STREQUAL "")
  fail("ztqhci.dll does not export ZTQReadRecord")
else()
  math(EXPR ordinal "${base} + ${index}")
  if(NOT ordinal EQUAL 3)
    fail("ztqhci.dll exports ZTQReadRecord at ordinal ${ordinal}, not 3")
  endif()
endif()

# Every export of the stand-ins and the profile reader.
set(hci_expected ZTQReadRecord)
set(init_expected ZTQInit ZTQInitIF ZTQInitializeTables ZTQTearDownTables)
set(profile_expected
    _ZN3ztq5maker11ProfilePathB5cxx11Ev
    _ZN3ztq5maker11ReadProfileESt17basic_string_viewIcSt11char_traitsIcEERKNSt7__cxx1112basic_stringIcS3_SaIcEEEPS8_
    _ZN3ztq5maker12KeyByteCountENS0_7KeyFormE _ZN3ztq5maker12KeyFromBytesENS0_7KeyFormEPKv
    _ZN3ztq5maker13ForgetMachineEv _ZN3ztq5maker13RecordKeyFormEi _ZN3ztq5maker14CurrentMachineEv
    _ZN3ztq5maker18DefaultProfilePathB5cxx11Ev _ZNK3ztq5maker7Machine4ReadEiiiPKvPv
    _ZNK3ztq5maker7Machine4TreeEi _ZNK3ztq5maker7Machine6Table4Ei)
if(HOOKS)
  list(APPEND hci_expected ZtqTestHciReadCount)
  list(APPEND profile_expected ZtqTestExpireHardwareProbe ZtqTestReloadHardware)
endif()
foreach(module HCI INIT PROFILE)
  get_filename_component(name ${${module}} NAME)
  string(TOLOWER ${module} lower)
  dump(${${module}} -p headers)
  exported_names("${headers}" names)
  list(SORT ${lower}_expected)
  if(NOT names STREQUAL ${lower}_expected)
    list(LENGTH names count)
    fail("${name} exports ${count} names [${names}], not exactly [${${lower}_expected}]")
  endif()
endforeach()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "Windows modules:\n${failures}")
endif()
message(STATUS "${BITS}-bit ztqagent.dll, ztqhci.dll, ztqinit.dll, ztqprofile.dll, ztq-notify.exe: as expected")
