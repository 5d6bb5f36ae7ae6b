# Cross-compiling a Windows build with Debian's mingw-w64 toolchain for
# ${ZTQ_MINGW_TRIPLET} (i686 or x86_64), which mingw-i686.cmake and
# mingw-x86_64.cmake set before including this file.
#
# The posix thread flavour of the compilers is taken where it is installed:
# it gives the C++ library its std::mutex and std::thread, and with static
# linking (below) nothing of it is left to ship.
set(CMAKE_SYSTEM_NAME Windows)

find_program(CMAKE_C_COMPILER NAMES ${ZTQ_MINGW_TRIPLET}-gcc-posix ${ZTQ_MINGW_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${ZTQ_MINGW_TRIPLET}-g++-posix ${ZTQ_MINGW_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${ZTQ_MINGW_TRIPLET}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${ZTQ_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# nlohmann-json is header-only: the host's package serves the Windows build.
set(nlohmann_json_DIR /usr/share/cmake/nlohmann_json CACHE PATH "nlohmann-json's package configuration")

# The C and C++ run-times (and winpthreads) go into every module, so the
# DLLs and programs need nothing beyond the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
