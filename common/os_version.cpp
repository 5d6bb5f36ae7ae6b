/*
 * Keeps one process-wide version record, whose platform id is overwritten when the query fails.
 */
#include "common/os_version.h"

OSVERSIONINFOA osVersionRecord;

void RecordOsVersion() {
  osVersionRecord.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);  // 148
  if (!GetVersionExA(&osVersionRecord)) osVersionRecord.dwPlatformId = kPlatformUnknown;
}
