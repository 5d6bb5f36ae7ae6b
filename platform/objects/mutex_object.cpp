// Mutexes.
//
// Between processes, owning a named mutex is holding the write lock on the
// first byte of its lock file ("<stem>.mutex"), an open-file-description lock
// that the kernel drops when the owner's process dies. Another process that
// may use the mutex may hold that lock for as long as it likes, and that is
// all it can do: the lock cannot be broken or faked, no memory of the owner
// is shared, and every wait is bounded by its own timeout (the kernel's lock
// is only ever tried, never waited on). A small shared segment beside it
// (object_segment.h, named in the main file) holds the owned mark, set while
// an owner has the mutex: a process that died owning it leaves it set, and
// the next owner gets WAIT_ABANDONED. A process that writes the mark itself
// can only make an owner think the last one was abandoned.
//
// Within a process the instance (shared by all its handles) tracks the owning
// thread and the recursion depth; threads of the process queue on it, and a
// thread that ends while owning abandons it.
#include <fcntl.h>
#include <pthread.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/objects/kernel_objects.h"
#include "platform/objects/object_registry.h"
#include "platform/sharing/object_security.h"
#include "platform/sharing/object_segment.h"
#include "platform/sharing/object_store.h"
#include "platform/core/win32_api.h"

namespace ztq::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kTooManyPosts = 298;  // ERROR_TOO_MANY_POSTS: the recursion count is exhausted
constexpr uint32_t kMostRecursion = 0x7FFFFFFF;
// The longest pause between two tries of another process's lock.
constexpr auto kLongestPause = std::chrono::milliseconds(1);

HANDLE Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

class LockedMutex;

// The mutexes the calling thread owns, abandoned when it ends.
struct OwnedByThread {
  std::vector<std::weak_ptr<LockedMutex>> mutexes;
  ~OwnedByThread();
};

OwnedByThread& ThreadOwnership() {
  thread_local OwnedByThread owned;
  return owned;
}

class LockedMutex : public MutexObject, public std::enable_shared_from_this<LockedMutex> {
 public:
  // A named mutex: its main file (held), its lock file and its attached owned
  // mark; none of them for an unnamed one.
  LockedMutex(UniqueFd holder, UniqueFd lockFile, uint32_t* mark)
      : holder_(std::move(holder)), lock_(std::move(lockFile)), mark_(mark) {}
  ~LockedMutex() override {
    if (mark_ != nullptr) shmdt(mark_);
  }
  void Hold(UniqueFd holder) { holder_ = std::move(holder); }

  DWORD Wait(DWORD milliseconds) override {
    const pthread_t self = pthread_self();
    std::unique_lock<std::mutex> guard(local_);
    if (owned_ && pthread_equal(owner_, self)) {
      if (depth_ >= kMostRecursion) {
        SetLastError(kTooManyPosts);
        return WAIT_FAILED;
      }
      ++depth_;
      return WAIT_OBJECT_0;
    }
    const bool forever = milliseconds == INFINITE;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
    auto pause = std::chrono::microseconds(20);
    for (;;) {
      if (!owned_) {
        bool abandoned = false;
        switch (TakeAcrossProcesses(&abandoned)) {
          case Take::kTaken:
            owned_ = true;
            owner_ = self;
            depth_ = 1;
            abandoned = abandoned || abandonedHere_;
            abandonedHere_ = false;
            ThreadOwnership().mutexes.push_back(weak_from_this());
            return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
          case Take::kFailed:
            return WAIT_FAILED;
          case Take::kBusy:  // another process owns it: try again shortly
            break;
        }
        Clock::time_point now = Clock::now();
        if (!forever && now >= deadline) return WAIT_TIMEOUT;
        Clock::time_point next = now + pause;
        released_.wait_until(guard, forever ? next : std::min(next, deadline));
        pause = std::min<std::chrono::microseconds>(pause * 2, kLongestPause);
      } else {  // another thread of this process owns it
        if (!forever && Clock::now() >= deadline) return WAIT_TIMEOUT;
        if (forever)
          released_.wait(guard);
        else
          released_.wait_until(guard, deadline);
      }
    }
  }

  BOOL Release() override {
    std::lock_guard<std::mutex> guard(local_);
    if (!owned_ || !pthread_equal(owner_, pthread_self()) || depth_ == 0) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    if (--depth_ > 0) return TRUE;
    owned_ = false;
    auto& owned = ThreadOwnership().mutexes;
    owned.erase(std::remove_if(owned.begin(), owned.end(),
                               [this](const std::weak_ptr<LockedMutex>& m) {
                                 auto alive = m.lock();
                                 return !alive || alive.get() == this;
                               }),
                owned.end());
    GiveAcrossProcesses(false);
    released_.notify_one();
    return TRUE;
  }

  // `thread` ends: what it still owns is abandoned.
  void AbandonFor(pthread_t thread) {
    std::lock_guard<std::mutex> guard(local_);
    if (!owned_ || !pthread_equal(owner_, thread)) return;
    owned_ = false;
    depth_ = 0;
    abandonedHere_ = true;
    GiveAcrossProcesses(true);
    released_.notify_one();
  }

 private:
  enum class Take { kTaken, kBusy, kFailed };

  Take TakeAcrossProcesses(bool* abandoned) {
    if (!lock_.valid()) return Take::kTaken;
    struct flock range = FirstByteLock(F_WRLCK);
    if (fcntl(lock_.get(), F_OFD_SETLK, &range) != 0) {
      if (errno == EAGAIN || errno == EACCES || errno == EINTR) return Take::kBusy;
      SetLastError(ErrorFromErrno(errno));
      return Take::kFailed;
    }
    if (__atomic_load_n(mark_, __ATOMIC_ACQUIRE) != 0)
      *abandoned = true;  // its last owner died owning it; the mark stays for this owner
    else
      __atomic_store_n(mark_, 1u, __ATOMIC_RELEASE);
    return Take::kTaken;
  }

  // An abandoning thread leaves the mark, so the next owner is told.
  void GiveAcrossProcesses(bool abandoning) {
    if (!lock_.valid()) return;
    if (!abandoning) __atomic_store_n(mark_, 0u, __ATOMIC_RELEASE);
    struct flock range = FirstByteLock(F_UNLCK);
    fcntl(lock_.get(), F_OFD_SETLK, &range);
  }

  std::mutex local_;
  std::condition_variable released_;
  bool owned_ = false;  // by a thread of this process
  pthread_t owner_{};
  uint32_t depth_ = 0;
  bool abandonedHere_ = false;  // its owner here ended owning it
  UniqueFd holder_;
  UniqueFd lock_;
  uint32_t* mark_;
};

OwnedByThread::~OwnedByThread() {
  pthread_t self = pthread_self();
  for (auto& owned : mutexes)
    if (auto mutex = owned.lock()) mutex->AbandonFor(self);
}

struct MutexPaths {
  ObjectDirectory directory;
  std::string node, lock;
};

bool ResolveMutexPaths(const std::string& stem, bool create, MutexPaths* paths) {
  DWORD error = ERROR_SUCCESS;
  if (!FindObjectDirectory(create, &paths->directory, &error)) {
    SetLastError(error);
    return false;
  }
  paths->node = paths->directory.path + "/" + stem + ".obj";
  paths->lock = paths->directory.path + "/" + stem + ".mutex";
  return true;
}

// The instance for a held main file. Fails with ERROR_INVALID_HANDLE when the
// name is another kind of object's; with `damaged` set when the object's
// other parts are gone or not the layer's (its holders then hold a dead
// object: a process holding the main file alone keeps nothing usable alive).
std::shared_ptr<LockedMutex> JoinMutex(UniqueFd& holder, const MutexPaths& paths, DWORD* error, bool* damaged) {
  *damaged = false;
  ObjectHeader header{};
  MutexRecord record{};
  if (!ReadHeader(holder.get(), kMutexKind, &header)) {
    *error = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  *damaged = true;
  *error = ERROR_INVALID_HANDLE;
  if (pread(holder.get(), &record, sizeof record, sizeof header) != static_cast<ssize_t>(sizeof record))
    return nullptr;
  UniqueFd lockFile = OpenCompanion(paths.lock, O_RDWR);
  if (!lockFile.valid()) {
    *damaged = errno != EACCES;
    *error = ErrorFromErrno(errno);
    return nullptr;
  }
  struct stat st {};
  if (fstat(lockFile.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      (st.st_uid != paths.directory.owner && st.st_uid != 0))
    return nullptr;
  void* mark = AttachObjectSegment(record.markSegment, sizeof(uint32_t), paths.directory);
  if (mark == nullptr) {
    if (errno == EACCES) {
      *damaged = false;
      *error = ERROR_ACCESS_DENIED;
    }
    return nullptr;
  }
  *damaged = false;
  *error = ERROR_SUCCESS;
  return std::make_shared<LockedMutex>(std::move(holder), std::move(lockFile), static_cast<uint32_t*>(mark));
}

HANDLE OpenWithPaths(const std::string& key, const MutexPaths& paths) {
  UniqueFd holder;
  switch (OpenIfHeld(paths.node, paths.directory, &holder)) {
    case HoldState::kFailed:
      return Fail(ErrorFromErrno(errno));
    case HoldState::kAbsent:
      return Fail(ERROR_FILE_NOT_FOUND);
    case HoldState::kHeld:
      break;
  }
  DWORD error = ERROR_SUCCESS;
  bool damaged = false;
  auto mutex = JoinMutex(holder, paths, &error, &damaged);
  if (!mutex) return Fail(error);
  return EnterHeldObject(key, std::move(mutex));
}

}  // namespace

HANDLE CreateNamedMutex(const char* name, const SECURITY_ATTRIBUTES* attributes, bool initialOwner) {
  ObjectAccess access;
  DWORD error = ERROR_SUCCESS;
  if (!ObjectAccessFor(attributes, &access, &error)) return Fail(error);
  thread_local std::string stem;
  if (!ObjectStem(name, &stem, &error)) return Fail(error);
  const std::string key = ObjectKey(stem);
  bool found = false;
  if (HANDLE held = EnterIfHeld<MutexObject>(key, &found); found) {  // an existing mutex: the initial owner flag does not apply
    if (held != nullptr) SetLastError(ERROR_ALREADY_EXISTS);
    return held;
  }
  MutexPaths paths;
  if (!ResolveMutexPaths(stem, true, &paths)) return nullptr;
  CreationLock lock(paths.directory);
  if (!lock.held()) {
    if (lock.error() != ERROR_ACCESS_DENIED) return Fail(lock.error());
    HANDLE opened = OpenWithPaths(key, paths);  // not the owner: it may still open one that exists
    if (opened != nullptr) SetLastError(ERROR_ALREADY_EXISTS);
    else if (GetLastError() == ERROR_FILE_NOT_FOUND) SetLastError(ERROR_ACCESS_DENIED);
    return opened;
  }
  UniqueFd holder;
  switch (OpenIfHeld(paths.node, paths.directory, &holder)) {
    case HoldState::kFailed:
      return Fail(ErrorFromErrno(errno));
    case HoldState::kHeld: {
      bool damaged = false;
      auto mutex = JoinMutex(holder, paths, &error, &damaged);
      if (!mutex && !damaged) return Fail(error);
      if (mutex) {
        HANDLE handle = EnterHeldObject(key, std::move(mutex));
        if (handle != nullptr) SetLastError(ERROR_ALREADY_EXISTS);
        return handle;
      }
      holder.reset();  // held, but nothing of it is usable: a fresh one replaces it
      break;
    }
    case HoldState::kAbsent:
      break;
  }
  const mode_t usable = FileModeFor(access, FileRole::kUsable, paths.directory);
  UniqueFd lockFile = CreateFreshFile(paths.lock, usable, 0, paths.directory, false, [](int) { return true; });
  if (!lockFile.valid()) return Fail(ErrorFromErrno(errno));
  void* mark = nullptr;
  int markSegment = MakeObjectSegment(sizeof(uint32_t), usable, paths.directory, &mark);
  if (markSegment < 0) return Fail(ErrorFromErrno(errno));
  auto mutex = std::make_shared<LockedMutex>(UniqueFd(), std::move(lockFile), static_cast<uint32_t*>(mark));
  ObjectHeader header{kObjectMagic, kMutexKind, 0, static_cast<uint32_t>(access)};
  MutexRecord record{markSegment, 0};
  holder = CreateFreshFile(paths.node, FileModeFor(access, FileRole::kReadable, paths.directory),
                           sizeof header + sizeof record, paths.directory, true, [&](int fd) {
                             return pwrite(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
                                    pwrite(fd, &record, sizeof record, sizeof header) ==
                                        static_cast<ssize_t>(sizeof record);
                           });
  if (!holder.valid()) return Fail(ErrorFromErrno(errno));
  mutex->Hold(std::move(holder));
  if (initialOwner && mutex->Wait(0) != WAIT_OBJECT_0) return Fail(ERROR_BUSY);
  HANDLE handle = EnterHeldObject(key, std::move(mutex));
  if (handle != nullptr) SetLastError(ERROR_SUCCESS);
  return handle;
}

HANDLE OpenNamedMutex(const char* name) {
  thread_local std::string stem;
  DWORD error = ERROR_SUCCESS;
  if (!ObjectStem(name, &stem, &error)) return Fail(error);
  const std::string& key = ObjectKey(stem);
  bool found = false;
  if (HANDLE held = EnterIfHeld<MutexObject>(key, &found); found) return held;
  MutexPaths paths;
  if (!ResolveMutexPaths(stem, false, &paths)) return nullptr;
  return OpenWithPaths(std::string(key), paths);
}

HANDLE CreateUnnamedMutex(bool initialOwner) {
  auto mutex = std::make_shared<LockedMutex>(UniqueFd(), UniqueFd(), nullptr);
  if (initialOwner && mutex->Wait(0) != WAIT_OBJECT_0) return Fail(ERROR_BUSY);
  HANDLE handle = InsertHandle(std::move(mutex));
  if (handle != nullptr) SetLastError(ERROR_SUCCESS);
  return handle;
}

}  // namespace ztq::platform
