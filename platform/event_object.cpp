// Events. Signalled means "the event's pipe holds one byte": SetEvent writes
// the byte when the pipe is empty (so signals while signalled collapse into
// one), a wait on an auto-reset event takes it (a read of one byte is atomic,
// so exactly one waiter is released per signal), a wait on a manual-reset
// event only polls for it, ResetEvent drains it. The pipe's read end polls
// readable exactly while the event is signalled, which is what the service
// host waits on together with its sockets.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>

#include "platform/kernel_objects.h"
#include "platform/object_security.h"
#include "platform/object_store.h"
#include "platform/win32_api.h"

namespace ztq::platform {
namespace {

// Holds the cross-process setter lock (flock on the FIFO) of a shared event.
class SetterLock {
 public:
  SetterLock(int fd, bool shared) : fd_(shared ? fd : -1) {
    if (fd_ >= 0)
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~SetterLock() {
    if (fd_ >= 0) flock(fd_, LOCK_UN);
  }

 private:
  int fd_;
};

void Drain(int fd) {
  char buffer[64];
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
}

bool Signal(int readFd, int writeFd) {
  int pending = 0;
  if (ioctl(readFd, FIONREAD, &pending) != 0) return false;
  if (pending > 0) return true;
  const char byte = 1;
  ssize_t written;
  do written = write(writeFd, &byte, 1);
  while (written < 0 && errno == EINTR);
  return written == 1;
}

HANDLE Enter(std::shared_ptr<EventObject> event) { return InsertHandle(std::move(event)); }

HANDLE Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

// The FIFO of a new event: made under a temporary name with the object's
// mode, then renamed into place, so an opener never meets a half-made one and
// a process still holding the old FIFO open keeps its own.
bool MakeFifo(const std::string& directory, const std::string& path, mode_t mode) {
  static std::atomic<unsigned> counter{0};
  std::string temporary =
      directory + "/.tmp-fifo-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
  unlink(temporary.c_str());
  if (mkfifo(temporary.c_str(), mode) != 0) return false;
  if (chmod(temporary.c_str(), mode) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
    int error = errno;
    unlink(temporary.c_str());
    errno = error;
    return false;
  }
  return true;
}

HANDLE OpenExistingEvent(UniqueFd holder, const std::string& fifoPath) {
  ObjectHeader header{};
  if (pread(holder.get(), &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
      header.magic != kObjectMagic || header.kind != kEventKind)
    return Fail(ERROR_INVALID_HANDLE);  // the name belongs to another kind of object
  UniqueFd fifo(open(fifoPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  if (!fifo.valid()) return Fail(ErrorFromErrno(errno));
  struct stat st {};
  if (fstat(fifo.get(), &st) != 0 || !S_ISFIFO(st.st_mode)) return Fail(ERROR_INVALID_HANDLE);
  bool manual = (header.flags & kManualResetFlag) != 0;
  return Enter(std::make_shared<EventObject>(std::move(holder), std::move(fifo), UniqueFd(), manual, true));
}

struct EventPaths {
  std::string directory, node, fifo;
};

bool ResolveEventPaths(const char* name, EventPaths* paths) {
  std::string stem;
  DWORD error = ERROR_SUCCESS;
  if (!ObjectStem(name, &stem, &error)) {
    SetLastError(error);
    return false;
  }
  paths->directory = ObjectDirectory();
  if (paths->directory.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  paths->node = paths->directory + "/" + stem + ".obj";
  paths->fifo = paths->directory + "/" + stem + ".fifo";
  return true;
}

}  // namespace

int64_t MonotonicMilliseconds() {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

EventObject::EventObject(UniqueFd holder, UniqueFd readEnd, UniqueFd writeEnd, bool manualReset, bool shared)
    : holder_(std::move(holder)),
      read_(std::move(readEnd)),
      write_(std::move(writeEnd)),
      manualReset_(manualReset),
      shared_(shared) {}

BOOL EventObject::Set() {
  std::lock_guard<std::mutex> guard(setLock_);
  SetterLock lock(read_.get(), shared_);
  if (!Signal(read_.get(), WriteFd())) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL EventObject::Reset() {
  std::lock_guard<std::mutex> guard(setLock_);
  SetterLock lock(read_.get(), shared_);
  Drain(read_.get());
  return TRUE;
}

DWORD EventObject::Wait(DWORD milliseconds) {
  const bool forever = milliseconds == INFINITE;
  const int64_t deadline = MonotonicMilliseconds() + milliseconds;
  for (;;) {
    int64_t left = forever ? -1 : deadline - MonotonicMilliseconds();
    if (!forever && left < 0) left = 0;
    pollfd entry{read_.get(), POLLIN, 0};
    int ready = poll(&entry, 1, left > INT_MAX ? INT_MAX : static_cast<int>(left));
    if (ready < 0) {
      if (errno == EINTR) continue;
      SetLastError(ErrorFromErrno(errno));
      return WAIT_FAILED;
    }
    if (ready > 0 && (entry.revents & POLLIN) != 0) {
      if (manualReset_) return WAIT_OBJECT_0;
      char byte;
      if (read(read_.get(), &byte, 1) == 1) return WAIT_OBJECT_0;
      // Another waiter took this signal: wait on for the next one.
    } else if (ready > 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    if (!forever && deadline - MonotonicMilliseconds() <= 0 && ready == 0) return WAIT_TIMEOUT;
  }
}

HANDLE CreateNamedEvent(const char* name, const SECURITY_ATTRIBUTES* attributes, bool manualReset, bool initialState) {
  mode_t mode;
  DWORD error = ERROR_SUCCESS;
  if (!ObjectModeFor(attributes, &mode, &error)) return Fail(error);
  EventPaths paths;
  if (!ResolveEventPaths(name, &paths)) return nullptr;
  PrefixLock lock(paths.directory);
  if (!lock.held()) return Fail(ErrorFromErrno(errno));
  UniqueFd holder;
  switch (OpenIfHeld(paths.node, O_RDONLY, &holder)) {
    case HoldState::kFailed:
      return Fail(ErrorFromErrno(errno));
    case HoldState::kHeld: {
      HANDLE handle = OpenExistingEvent(std::move(holder), paths.fifo);
      if (handle != nullptr) SetLastError(ERROR_ALREADY_EXISTS);
      return handle;
    }
    case HoldState::kAbsent:
      break;
  }
  if (!MakeFifo(paths.directory, paths.fifo, mode)) return Fail(ErrorFromErrno(errno));
  UniqueFd fifo(open(paths.fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  if (!fifo.valid()) return Fail(ErrorFromErrno(errno));
  if (initialState && !Signal(fifo.get(), fifo.get())) return Fail(ErrorFromErrno(errno));
  ObjectHeader header{kObjectMagic, kEventKind, manualReset ? kManualResetFlag : 0u, 0};
  holder = CreateFreshFile(paths.node, mode, sizeof header, [&](int fd) {
    return pwrite(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
  });
  if (!holder.valid()) return Fail(ErrorFromErrno(errno));
  HANDLE handle = Enter(std::make_shared<EventObject>(std::move(holder), std::move(fifo), UniqueFd(), manualReset, true));
  if (handle != nullptr) SetLastError(ERROR_SUCCESS);
  return handle;
}

HANDLE OpenNamedEvent(const char* name) {
  EventPaths paths;
  if (!ResolveEventPaths(name, &paths)) return nullptr;
  PrefixLock lock(paths.directory);
  if (!lock.held()) return Fail(ErrorFromErrno(errno));
  UniqueFd holder;
  switch (OpenIfHeld(paths.node, O_RDONLY, &holder)) {
    case HoldState::kFailed:
      return Fail(ErrorFromErrno(errno));
    case HoldState::kAbsent:
      return Fail(ERROR_FILE_NOT_FOUND);
    case HoldState::kHeld:
      break;
  }
  return OpenExistingEvent(std::move(holder), paths.fifo);
}

HANDLE CreateUnnamedEvent(bool manualReset, bool initialState) {
  int ends[2];
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return Fail(ErrorFromErrno(errno));
  UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
  if (initialState && !Signal(readEnd.get(), writeEnd.get())) return Fail(ErrorFromErrno(errno));
  auto event = std::make_shared<EventObject>(UniqueFd(), std::move(readEnd), std::move(writeEnd), manualReset, false);
  HANDLE handle = Enter(std::move(event));
  if (handle != nullptr) SetLastError(ERROR_SUCCESS);
  return handle;
}

}  // namespace ztq::platform
