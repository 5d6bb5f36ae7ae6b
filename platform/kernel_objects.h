// Events and mutexes behind the handles of kernel_objects.cpp. Internal to
// the layer.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/handles.h"
#include "platform/unique_fd.h"
#include "platform/win32_types.h"

namespace ztq::platform {

// Anything WaitForSingleObject can wait on.
class WaitableObject : public HandleObject {
 public:
  // WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT, or WAIT_FAILED with the last error set.
  virtual DWORD Wait(DWORD milliseconds) = 0;
};

// The first bytes of every named object's main file.
struct ObjectHeader {
  uint32_t magic;
  uint32_t kind;
  uint32_t flags;
  uint32_t reserved;
};
constexpr uint32_t kObjectMagic = 0x4f51545a;  // "ZTQO"
constexpr uint32_t kEventKind = 1;
constexpr uint32_t kMutexKind = 2;
constexpr uint32_t kManualResetFlag = 1;

// An event: signalled while its pipe holds a byte. A named event's pipe is a
// FIFO in the objects directory, open read-write by every handle (so it never
// sees end-of-file); an unnamed event's is an ordinary pipe.
class EventObject : public WaitableObject {
 public:
  EventObject(UniqueFd holder, UniqueFd readEnd, UniqueFd writeEnd, bool manualReset, bool shared);
  DWORD Wait(DWORD milliseconds) override;
  BOOL Set();
  BOOL Reset();
  int Descriptor() const { return read_.get(); }

 private:
  int WriteFd() const { return write_.valid() ? write_.get() : read_.get(); }
  UniqueFd holder_;  // shared lock on the main file: this handle holds the object
  UniqueFd read_;
  UniqueFd write_;  // only for an unnamed event
  bool manualReset_;
  bool shared_;  // other processes reach the pipe: serialise setters with flock
  std::mutex setLock_;
};

struct MutexMapping;

// A mutex: a robust, recursive, process-shared pthread mutex in a mapped
// file of the objects directory (or in private memory when unnamed).
class MutexObject : public WaitableObject {
 public:
  MutexObject(UniqueFd holder, std::shared_ptr<MutexMapping> mapping);
  DWORD Wait(DWORD milliseconds) override;
  BOOL Release();

 private:
  UniqueFd holder_;
  std::shared_ptr<MutexMapping> mapping_;
};

// Creation and opening (object_store.h explains the files).
HANDLE CreateNamedEvent(const char* name, const SECURITY_ATTRIBUTES* attributes, bool manualReset, bool initialState);
HANDLE OpenNamedEvent(const char* name);
HANDLE CreateUnnamedEvent(bool manualReset, bool initialState);
HANDLE CreateNamedMutex(const char* name, const SECURITY_ATTRIBUTES* attributes, bool initialOwner);
HANDLE OpenNamedMutex(const char* name);
HANDLE CreateUnnamedMutex(bool initialOwner);

// The monotonic clock in milliseconds, for wait deadlines.
int64_t MonotonicMilliseconds();

}  // namespace ztq::platform
