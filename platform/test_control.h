// Test-only control of the platform layer: forces the failures and machine
// facts that tests need. Production code never calls it.
#pragma once

#include "platform/win32_types.h"

#ifdef __cplusplus
extern "C" {
#endif
// The next `skip` heap allocations (GlobalAlloc, GlobalReAlloc, LocalAlloc)
// succeed, the `count` after them fail. ZtqTestFailAllocations(0, 0) ends it.
void ZtqTestFailAllocations(int skip, int count);
// Number of heap blocks currently allocated (GlobalAlloc and LocalAlloc).
long ZtqTestLiveAllocations(void);
// GetVersionExA fails (TRUE) or answers (FALSE).
void ZtqTestFailVersionQuery(BOOL fail);
// The platform family GetVersionExA reports: VER_PLATFORM_WIN32_WINDOWS or
// VER_PLATFORM_WIN32_NT; 0 restores the default (NT).
void ZtqTestSetPlatformFamily(DWORD platformId);
// GetTickCount answers `ticks` from now on (TRUE) or the real clock (FALSE).
void ZtqTestSetTickCount(BOOL fixed, DWORD ticks);
// GetComputerNameA answers `name` (null: the host name again).
void ZtqTestSetComputerName(const char* name);
// GetSystemMetrics(SM_MOUSEPRESENT): 1 present, 0 absent, -1 the machine's devices.
void ZtqTestSetMousePresent(int present);
#ifdef __cplusplus
}
#endif
