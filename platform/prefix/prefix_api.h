// The prefix (the emulated machine's directory) for code outside the layer
// that keeps a file of its own there: the hardware profile of the maker
// stand-ins. Everything else reaches the prefix through the Win32 functions.
#pragma once

#include "platform/core/win32_types.h"

#ifdef __cplusplus
extern "C" {
#endif
// Copies the prefix directory and its terminating zero into `buffer` and
// answers the path's length without the zero. When `size` is too small it
// writes nothing and answers the size needed, zero included. 0 when there is
// no usable prefix.
DWORD ZtqGetPrefixDirectoryA(LPSTR buffer, DWORD size);
#ifdef __cplusplus
}
#endif
