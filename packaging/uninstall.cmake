# Removes what `cmake --install` of a build puts down for a prefix, and the
# folders that leaves empty: the list is worked out afresh by installing the
# build into a scratch folder, so it holds whatever the install rules are
# now, whatever was installed last, and honours DESTDIR.
#
#   cmake -DZTQ_BUILD_DIR=build -DZTQ_PREFIX=/usr/local [-DZTQ_PURGE=ON] -P packaging/uninstall.cmake
#
# Files under the configuration folder (ztq-snmpd.conf, default/ztq-snmpd)
# are an administrator's and stay, unless ZTQ_PURGE is ON. The service's
# state (/var/lib/ztqagent) is not the install's and stays too.
if(NOT ZTQ_BUILD_DIR OR NOT ZTQ_PREFIX)
  message(FATAL_ERROR "usage: cmake -DZTQ_BUILD_DIR=BUILD -DZTQ_PREFIX=PREFIX [-DZTQ_PURGE=ON] -P uninstall.cmake")
endif()
get_filename_component(ztq_build "${ZTQ_BUILD_DIR}" ABSOLUTE)
set(ztq_target_root "$ENV{DESTDIR}")
string(RANDOM LENGTH 12 ztq_random)
set(ztq_scratch "${ztq_build}/uninstall-scratch-${ztq_random}")
file(REMOVE_RECURSE "${ztq_scratch}")

# The scratch install: with DESTDIR, every path (the prefix's and the
# absolute ones, /etc, the unit folder) lands below the scratch folder.
set(ENV{DESTDIR} "${ztq_scratch}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${ztq_build}" --prefix "${ZTQ_PREFIX}"
                OUTPUT_QUIET RESULT_VARIABLE ztq_installed)
set(ENV{DESTDIR} "${ztq_target_root}")
if(NOT ztq_installed EQUAL 0)
  file(REMOVE_RECURSE "${ztq_scratch}")
  message(FATAL_ERROR "cannot work out what the install puts down (cmake --install ${ztq_build} failed)")
endif()

# Folders that are the system's, and the prefix's standard ones, stay even
# empty; the others the install made go once nothing is left in them.
set(ztq_kept_folders / /etc /etc/default /etc/init.d /usr /usr/local /lib /lib/systemd /lib/systemd/system
    "${ZTQ_PREFIX}")
foreach(folder bin sbin lib etc include share share/doc share/man)
  list(APPEND ztq_kept_folders "${ZTQ_PREFIX}/${folder}")
endforeach()

file(GLOB_RECURSE ztq_files LIST_DIRECTORIES false RELATIVE "${ztq_scratch}" "${ztq_scratch}/*")
file(GLOB_RECURSE ztq_folders LIST_DIRECTORIES true RELATIVE "${ztq_scratch}" "${ztq_scratch}/*")
set(ztq_removed 0)
set(ztq_kept "")
foreach(relative IN LISTS ztq_files)
  set(installed "/${relative}")
  if(NOT ZTQ_PURGE AND installed MATCHES "/etc/(ztq-snmpd\\.conf|default/ztq-snmpd)$")
    if(EXISTS "${ztq_target_root}${installed}")
      list(APPEND ztq_kept "${ztq_target_root}${installed}")
    endif()
    continue()
  endif()
  if(EXISTS "${ztq_target_root}${installed}" OR IS_SYMLINK "${ztq_target_root}${installed}")
    file(REMOVE "${ztq_target_root}${installed}")
    math(EXPR ztq_removed "${ztq_removed} + 1")
  endif()
endforeach()

# The install's folders, deepest first, when nothing else is in them now.
list(REMOVE_ITEM ztq_folders ${ztq_files})
list(SORT ztq_folders)
list(REVERSE ztq_folders)
foreach(relative IN LISTS ztq_folders)
  set(installed "/${relative}")
  list(FIND ztq_kept_folders "${installed}" kept)
  if(NOT kept EQUAL -1 OR NOT IS_DIRECTORY "${ztq_target_root}${installed}")
    continue()
  endif()
  file(GLOB left "${ztq_target_root}${installed}/*" "${ztq_target_root}${installed}/.*")
  if(NOT left)
    file(REMOVE_RECURSE "${ztq_target_root}${installed}")
  endif()
endforeach()

file(REMOVE_RECURSE "${ztq_scratch}")
message(STATUS "Removed ${ztq_removed} files installed to ${ztq_target_root}${ZTQ_PREFIX}")
foreach(file IN LISTS ztq_kept)
  message(STATUS "Kept: ${file} (-DZTQ_PURGE=ON removes it)")
endforeach()
