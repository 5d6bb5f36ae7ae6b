// Test-only control of the platform layer: forces the failures and machine
// facts that tests need. Production code never calls it.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <snmp.h>
#else
#include "platform/core/win32_types.h"
#endif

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
// GetTickCount64 answers `ticks` (and GetTickCount its low 32 bits) from now on
// (TRUE) or the real clock (FALSE).
void ZtqTestSetTickCount64(BOOL fixed, ULONGLONG ticks);
// GetComputerNameA answers `name` (null: the host name again).
void ZtqTestSetComputerName(const char* name);
// GetSystemMetrics(SM_MOUSEPRESENT): 1 present, 0 absent, -1 the machine's devices.
void ZtqTestSetMousePresent(int present);
// LoadLibraryA of module `name` (compared as the loader does: case-insensitive,
// ".dll" implied) fails with ERROR_MOD_NOT_FOUND while hidden.
void ZtqTestHideModule(const char* name, BOOL hidden);
// GetProcAddress of `procedure` in module `module` fails with
// ERROR_PROC_NOT_FOUND while hidden.
void ZtqTestHideProcedure(const char* module, const char* procedure, BOOL hidden);
// UuidCreate returns `status` while forced: with RPC_S_OK or
// RPC_S_UUID_LOCAL_ONLY it still makes a GUID; any other status is a failure
// that leaves the GUID untouched. FALSE: UuidCreate works normally again.
void ZtqTestSetUuidCreateResult(BOOL forced, LONG status);
// The filesystem under drive `letter` reports these figures (in blocks of
// `blockSize` bytes; free counts the super-user's reserve, available does
// not) to GetDiskFreeSpaceA and GetDiskFreeSpaceExA while its directory
// exists. A block size of 0 gives the real figures again.
void ZtqTestSetDriveSpace(char letter, DWORD blockSize, ULONGLONG totalBlocks, ULONGLONG freeBlocks,
                          ULONGLONG availableBlocks);
// The syslog socket the event log writes to (null: /dev/log again).
void ZtqTestSetSyslogSocket(const char* path);
// The system prefix the default prefix rule looks for (null: /var/lib/ztqagent again).
void ZtqTestSetSystemPrefix(const char* path);
// The registry's work so far in this process: the steps its database engine
// made for the registry calls' statements. The same calls on the same
// registry count the same on every run, so tests compare costs with it.
unsigned long long ZtqTestRegistryWork(void);
#ifdef __cplusplus
}
#endif
