// Not built yet: every call fails with ERROR_NOT_SUPPORTED until this part of
// the layer lands.
#include "platform/win32_api.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" {

DWORD GetLogicalDriveStringsA(DWORD size, LPSTR buffer) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

UINT GetDriveTypeA(LPCSTR root) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

BOOL GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, LPDWORD serialNumber, LPDWORD maxComponentLength, LPDWORD fileSystemFlags, LPSTR fileSystemName, DWORD fileSystemNameSize) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

BOOL GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters, LPDWORD totalClusters) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

BOOL GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER freeBytesAvailable, PULARGE_INTEGER totalBytes, PULARGE_INTEGER totalFreeBytes) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

}  // extern "C"
