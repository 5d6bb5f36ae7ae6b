// Not built yet: every call fails with ERROR_NOT_SUPPORTED until this part of
// the layer lands.
#include "platform/win32_api.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" {

BOOL DeleteFileA(LPCSTR name) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

intptr_t _findfirst(const char* pattern, struct _finddata_t* data) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return -1;
}

int _findnext(intptr_t search, struct _finddata_t* data) {
  return -1;
}

int _findclose(intptr_t search) {
  return -1;
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD size, LPCSTR fileName) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

}  // extern "C"
