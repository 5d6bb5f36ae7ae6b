# The 64-bit Windows build: Debian's mingw-w64 x86_64 toolchain (packages
# g++-mingw-w64-x86-64, mingw-w64-x86-64-dev).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZTQ_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
