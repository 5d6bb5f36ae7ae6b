// Not built yet: every call fails with ERROR_NOT_SUPPORTED until this part of
// the layer lands.
#include "platform/win32_api.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" {

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return nullptr;
}

HANDLE OpenEventA(DWORD access, BOOL inheritHandle, LPCSTR name) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return nullptr;
}

BOOL SetEvent(HANDLE event) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

BOOL ResetEvent(HANDLE event) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return nullptr;
}

HANDLE OpenMutexA(DWORD access, BOOL inheritHandle, LPCSTR name) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return nullptr;
}

BOOL ReleaseMutex(HANDLE mutex) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

BOOL CloseHandle(HANDLE object) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

}  // extern "C"

#include "platform/host.h"
extern "C" int ZtqEventDescriptor(HANDLE) { return -1; }
