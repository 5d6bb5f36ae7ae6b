// The process's record of the operating-system version, filled at attach and
// refreshed by the start-up network check.
#pragma once

#include "platform/win32.h"

// dwPlatformId: 1 the 95 family, 2 the NT family, 0xFFFF when the query failed.
constexpr DWORD kPlatformUnknown = 0xFFFF;
extern OSVERSIONINFOA osVersionRecord;

// Sets the record's size field to 148 and queries the version; on failure
// dwPlatformId becomes 0xFFFF.
void RecordOsVersion();
