// platform/objects/: the named kernel objects, events and mutexes: their
// handles, their per-process instances and the waits on them.
//
// Events and mutexes behind the handles of kernel_objects.cpp. Internal to
// the layer.
#pragma once

#include <cstdint>

#include "platform/core/handles.h"
#include "platform/core/win32_types.h"

namespace ztq::platform {

// Anything WaitForSingleObject can wait on.
class WaitableObject : public HandleObject {
 public:
  // WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT, or WAIT_FAILED with the last error set.
  virtual DWORD Wait(DWORD milliseconds) = 0;
};

// An event (event_object.cpp). A process of the objects' owner holds the
// whole event; a process of another account that may use it holds a door
// that only signals it, and its Wait, Reset and Descriptor are refused.
class EventObject : public WaitableObject {
 public:
  virtual BOOL Set() = 0;
  virtual BOOL Reset() = 0;
  // A descriptor that polls readable while the event is signalled; -1 when
  // this process may not wait on it.
  virtual int Descriptor() const = 0;
};

// A mutex (mutex_object.cpp): recursive for its owning thread, abandoned when
// that thread ends or its process dies while owning it.
class MutexObject : public WaitableObject {
 public:
  virtual BOOL Release() = 0;
};

// Creation and opening (object_store.h explains the files).
HANDLE CreateNamedEvent(const char* name, const SECURITY_ATTRIBUTES* attributes, bool manualReset, bool initialState);
HANDLE OpenNamedEvent(const char* name);
HANDLE CreateUnnamedEvent(bool manualReset, bool initialState);
HANDLE CreateNamedMutex(const char* name, const SECURITY_ATTRIBUTES* attributes, bool initialOwner);
HANDLE OpenNamedMutex(const char* name);
HANDLE CreateUnnamedMutex(bool initialOwner);

}  // namespace ztq::platform
