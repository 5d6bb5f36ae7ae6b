// Not built yet: every call fails with ERROR_NOT_SUPPORTED until this part of
// the layer lands.
#include "platform/win32_api.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" {

HANDLE RegisterEventSourceA(LPCSTR server, LPCSTR source) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return nullptr;
}

BOOL ReportEventA(HANDLE eventLog, WORD type, WORD category, DWORD eventId, PSID user, WORD stringCount, DWORD dataSize, LPCSTR* strings, LPVOID data) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

BOOL DeregisterEventSource(HANDLE eventLog) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

}  // extern "C"
