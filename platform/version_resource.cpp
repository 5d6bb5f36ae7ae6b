// Not built yet: every call fails with ERROR_NOT_SUPPORTED until this part of
// the layer lands.
#include "platform/win32_api.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" {

DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD size, LPVOID data) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT length) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

}  // extern "C"
