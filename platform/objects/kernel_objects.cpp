// Named events and mutexes of the machine, and the handles that reach them.
//
// Named objects live in the prefix's objects/ directory (object_store.h): two
// prefixes are two machines. An object exists while some process holds a
// handle to it; a closed handle or a dead process no longer counts. The
// security attributes decide which accounts may open it (object_security.h).
// All handles of a process to one named object share one instance
// (object_registry.h), so opening an object the process holds already is
// cheap. Handles are not inherited by programs started from the process (the
// descriptors are close-on-exec); a child made by fork alone shares the
// parent's handles' descriptors and so also keeps the objects alive.
#include "platform/sharing/host.h"
#include "platform/objects/kernel_objects.h"
#include "platform/core/win32_api.h"

using ztq::platform::EventObject;
using ztq::platform::LookupHandle;
using ztq::platform::LookupHandleAs;
using ztq::platform::MutexObject;
using ztq::platform::WaitableObject;

namespace {

bool Named(LPCSTR name) { return name != nullptr && *name != '\0'; }

}  // namespace

extern "C" {

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name) {
  if (!Named(name)) return ztq::platform::CreateUnnamedEvent(manualReset != 0, initialState != 0);
  return ztq::platform::CreateNamedEvent(name, attributes, manualReset != 0, initialState != 0);
}

// The access asked for is not checked beyond what the object's files allow:
// the owner's processes may wait on and signal the event, other accounts it
// lets in may signal it only.
HANDLE OpenEventA(DWORD, BOOL, LPCSTR name) {
  if (!Named(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return ztq::platform::OpenNamedEvent(name);
}

BOOL SetEvent(HANDLE event) {
  auto object = LookupHandleAs<EventObject>(event);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return object->Set();
}

BOOL ResetEvent(HANDLE event) {
  auto object = LookupHandleAs<EventObject>(event);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return object->Reset();
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name) {
  if (!Named(name)) return ztq::platform::CreateUnnamedMutex(initialOwner != 0);
  return ztq::platform::CreateNamedMutex(name, attributes, initialOwner != 0);
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR name) {
  if (!Named(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return ztq::platform::OpenNamedMutex(name);
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto object = LookupHandleAs<MutexObject>(mutex);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return object->Release();
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  auto waitable = LookupHandleAs<WaitableObject>(object);
  if (!waitable) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return waitable->Wait(milliseconds);
}

BOOL CloseHandle(HANDLE object) {
  auto entry = LookupHandle(object);
  if (!entry || !entry->ClosableByCloseHandle() || !ztq::platform::RemoveHandle(object)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

int ZtqEventDescriptor(HANDLE event) {
  auto object = LookupHandleAs<EventObject>(event);
  return object ? object->Descriptor() : -1;
}

}  // extern "C"
