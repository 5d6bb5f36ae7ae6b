// The named objects this process holds, by machine and name. Internal to the
// layer.
//
// A process has one instance of each named object it holds, shared by all
// its handles to it: the recursion of a mutex and the signal of an event are
// the object's, not the handle's. Opening an object that the process already
// holds is a lookup and no file system work, since the handle already open
// keeps the object alive. An instance made before a fork is the parent's: a
// child that opens the object again gets one of its own (its own open files,
// and so its own locks).
#pragma once

#include <memory>
#include <string>

#include "platform/core/handles.h"
#include "platform/core/win32_api.h"

namespace ztq::platform {

// The key of the object with file stem `stem` on the current machine
// (ZTQ_PREFIX as it stands), in a buffer of the calling thread.
const std::string& ObjectKey(const std::string& stem);

// The instance kept under `key`, or null.
std::shared_ptr<HandleObject> FindHeldObject(const std::string& key);

// Keeps `object` under `key` unless a live instance is there already; the
// instance kept is returned.
std::shared_ptr<HandleObject> KeepHeldObject(const std::string& key, std::shared_ptr<HandleObject> object);

// A new handle to the instance kept for `key` (`object` unless another
// thread kept one first).
inline HANDLE EnterHeldObject(const std::string& key, std::shared_ptr<HandleObject> object) {
  return InsertHandle(KeepHeldObject(key, std::move(object)));
}

// A new handle to the instance this process holds under `key` when it holds
// one (*found); null with ERROR_INVALID_HANDLE when that one is no Kind (the
// name is another kind of object's).
template <typename Kind>
HANDLE EnterIfHeld(const std::string& key, bool* found) {
  auto held = FindHeldObject(key);
  *found = held != nullptr;
  if (!held) return nullptr;
  if (!std::dynamic_pointer_cast<Kind>(held)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return InsertHandle(std::move(held));
}

}  // namespace ztq::platform
