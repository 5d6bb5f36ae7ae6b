// The process's table of kernel-object handles. Every object that a HANDLE of
// the layer stands for (event, mutex, event source, and any other kind a part
// of the layer adds) derives from HandleObject and is entered here; the HANDLE
// value is an index and a generation, so a closed handle is never taken for a
// later one, and no value is ever null or INVALID_HANDLE_VALUE.
#pragma once

#include <memory>

#include "platform/core/win32_types.h"

namespace ztq::platform {

class HandleObject {
 public:
  virtual ~HandleObject() = default;
  // False for handles that CloseHandle must refuse (an event source is closed
  // by DeregisterEventSource only).
  virtual bool ClosableByCloseHandle() const { return true; }
};

// Enters `object`; null with ERROR_NOT_ENOUGH_MEMORY when the table is full.
HANDLE InsertHandle(std::shared_ptr<HandleObject> object);

// The object behind `handle`, or null (no error set) when the handle is not open.
std::shared_ptr<HandleObject> LookupHandle(HANDLE handle);

template <typename T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

// Removes `handle` from the table and hands back its object (null when the
// handle was not open). The object lives on while a caller still uses it.
std::shared_ptr<HandleObject> RemoveHandle(HANDLE handle);

}  // namespace ztq::platform
