// Not built yet: every call fails with ERROR_NOT_SUPPORTED until this part of
// the layer lands.
#include "platform/win32_api.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" {

HMODULE LoadLibraryA(LPCSTR name) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

}  // extern "C"
