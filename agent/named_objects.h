// How a producer reaches the SNMP service's trap event and ring mutex: the
// global name first (the service's, from any session), then the plain name.
// Header-only, so that programs linking only the DLL (ztq-notify) open the
// objects exactly as the DLL's own calls do.
#pragma once

#include "agent/ztqagent.h"

namespace ztq::agent {

// Opens `globalName`, else `plainName`, with `open` (OpenEventA or
// OpenMutexA). When neither opens, the last error is the plain name's, unless
// that name merely does not exist: then the global name's (an access refused
// there says more than a name missing here).
template <typename Open>
HANDLE OpenGlobalThenPlain(Open open, DWORD access, const char* globalName, const char* plainName) {
  HANDLE handle = open(access, FALSE, globalName);
  if (handle != nullptr) return handle;
  DWORD globalError = GetLastError();
  handle = open(access, FALSE, plainName);
  if (handle == nullptr && GetLastError() == ERROR_FILE_NOT_FOUND) SetLastError(globalError);
  return handle;
}

inline HANDLE OpenTrapEvent(DWORD access) {
  return OpenGlobalThenPlain(OpenEventA, access, kGlobalTrapEventName, kTrapEventName);
}

inline HANDLE OpenRingMutex(DWORD access) {
  return OpenGlobalThenPlain(OpenMutexA, access, kGlobalRingMutexName, kRingMutexName);
}

}  // namespace ztq::agent
