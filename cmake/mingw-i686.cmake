# The 32-bit Windows build: Debian's mingw-w64 i686 toolchain (packages
# g++-mingw-w64-i686, mingw-w64-i686-dev).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZTQ_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
