# Includes between the subsystems of platform/ and host/ run one way: a file
# may include headers of its own folder and of folders of a lower layer, and
# nothing else of its part of the tree. Run as
#   cmake -DSOURCE_DIR=<tree> -P include_layers.cmake
# It prints every include that goes up or sideways and fails when there is one.

# The layers, bottom first; folders on one line are one layer and may not
# include each other. "." is the part's own top folder.
set(platform_layers "core" "prefix" "files;registry;sharing" "objects;system" ".")
set(host_layers "agents" "snmp;fairness" "systemd" "network;daemon;state;trust" "service" "control" ".")

set(violations 0)
foreach(part platform host)
  set(rank_index 0)
  foreach(layer IN LISTS ${part}_layers)
    foreach(folder IN LISTS layer)
      set(rank_${part}_${folder} ${rank_index})
    endforeach()
    math(EXPR rank_index "${rank_index} + 1")
  endforeach()

  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}/${part}
       ${SOURCE_DIR}/${part}/*.h ${SOURCE_DIR}/${part}/*.cpp)
  foreach(source IN LISTS sources)
    get_filename_component(folder ${source} DIRECTORY)
    if(folder STREQUAL "")
      set(folder ".")
    endif()
    if(NOT DEFINED rank_${part}_${folder})
      message(SEND_ERROR "${part}/${source}: folder ${folder} is in no layer of ${part}/")
      math(EXPR violations "${violations} + 1")
      continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${part}/${source} includes REGEX "^#include \"${part}/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"${part}/([^\"]*)\".*" "\\1" header "${line}")
      get_filename_component(target ${header} DIRECTORY)
      if(target STREQUAL "")
        set(target ".")
      endif()
      if(target STREQUAL folder)
        continue()
      endif()
      if(NOT DEFINED rank_${part}_${target})
        message(SEND_ERROR "${part}/${source}: includes ${part}/${header}, a folder in no layer")
        math(EXPR violations "${violations} + 1")
      elseif(NOT rank_${part}_${target} LESS rank_${part}_${folder})
        message(SEND_ERROR "${part}/${source} (${folder}/) includes ${part}/${header} (${target}/), not a lower layer")
        math(EXPR violations "${violations} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) against the layers")
endif()
message(STATUS "platform/ and host/: every include goes to a lower layer")
