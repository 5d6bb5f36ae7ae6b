// Events.
//
// The owner's processes share an event through a FIFO beside its main file:
// signalled means "the FIFO holds a byte". SetEvent writes a byte when it is
// empty, a wait on an auto-reset event takes every byte there in one read (so
// exactly one waiter is released per signal, and signals while signalled
// collapse into one), a wait on a manual-reset event only polls for it,
// ResetEvent drains it. The FIFO and the main file are the owner's alone
// (0600): nobody else can open, lock, fill or drain them.
//
// Other accounts that the event's security lets in (the producers' group for
// the default security, everyone for a world access list) get a door that can
// only signal: a datagram socket beside the main file, bound by one process
// of the owner, the event's receiver (the creator, or the next owner process
// to create it once the receiver has gone). A signal is one datagram; the
// receiver counts any pending datagram as the event signalled and takes them
// all at once, so repeated signals coalesce, a full queue means signalled
// already, and nobody but the receiver can read them. Descriptors cannot be
// passed through the socket where the kernel can refuse them.
//
// What another account's handle may not do, it is refused with
// ERROR_ACCESS_DENIED: waiting (it would take the service's wake-ups),
// resetting, and the host's descriptor. Such a handle does not keep the event
// alive; its signals after the receiver has gone reach nobody and succeed, as
// a signal nobody waits for does.
//
// The receiver's descriptor for the host is an epoll set of the FIFO and the
// socket; a wait through it takes either. After taking socket signals the
// receiver leaves the socket alone for 10 ms (a timer in the set ends the
// rest), so that an account signalling in a loop costs the service at most a
// hundred wake-ups a second.
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/objects/kernel_objects.h"
#include "platform/core/monotonic_clock.h"
#include "platform/objects/object_registry.h"
#include "platform/sharing/object_security.h"
#include "platform/sharing/object_store.h"
#include "platform/core/win32_api.h"

namespace ztq::platform {
namespace {

// SO_PASSRIGHTS (Linux 6.16): refuse descriptors sent with a signal. Older
// kernels do not know it; nothing else has the number.
constexpr int kSoPassRights = 83;
// Datagrams taken in one wait; a sender that keeps refilling the queue keeps
// the event signalled, as one that signals in a loop does.
constexpr int kMostSignalsPerWait = 64;
// After the receiver took signals from the socket, the socket rests this
// long: other accounts' signals wake it at most that often, however fast they
// come. Those sent meanwhile wait in the socket and count at the end of the
// rest; none is lost.
constexpr long kSocketRestMs = 10;

HANDLE Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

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
  return written == 1 || (written < 0 && errno == EAGAIN);  // a full pipe is signalled
}

// A socket address for `name` in `directory`: the path itself when it fits,
// else through the directory's descriptor (/proc/self/fd/N/name).
class SocketAddress {
 public:
  SocketAddress(const std::string& directory, const std::string& name) {
    address_.sun_family = AF_UNIX;
    std::string path = directory + "/" + name;
    if (path.size() >= sizeof address_.sun_path) {
      directoryFd_.reset(open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!directoryFd_.valid()) return;
      path = "/proc/self/fd/" + std::to_string(directoryFd_.get()) + "/" + name;
      if (path.size() >= sizeof address_.sun_path) return;
    }
    std::memcpy(address_.sun_path, path.c_str(), path.size() + 1);
    length_ = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  }
  bool valid() const { return length_ != 0; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
  socklen_t length() const { return length_; }

 private:
  UniqueFd directoryFd_;
  sockaddr_un address_{};
  socklen_t length_ = 0;
};

// A signalling door to the receiver's socket: ERROR_SUCCESS with the
// connected socket, ERROR_FILE_NOT_FOUND when nobody receives there,
// ERROR_ACCESS_DENIED when this account may not signal.
DWORD ConnectToReceiver(const std::string& directory, const std::string& stem, UniqueFd* socketFd) {
  SocketAddress address(directory, SignalSocketName(stem));
  if (!address.valid()) return ERROR_FILENAME_EXCED_RANGE;
  UniqueFd fd(socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return ErrorFromErrno(errno);
  int result;
  do result = connect(fd.get(), address.get(), address.length());
  while (result != 0 && errno == EINTR);
  if (result != 0) return errno == ECONNREFUSED || errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno);
  *socketFd = std::move(fd);
  return ERROR_SUCCESS;
}

// Binds a new receiving socket for `stem` under a temporary name, gives it
// its mode, then renames it into place over any dead one.
UniqueFd BindReceiver(const ObjectDirectory& directory, const std::string& stem, mode_t mode) {
  UniqueFd fd(socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return {};
  int refuse = 0;
  setsockopt(fd.get(), SOL_SOCKET, kSoPassRights, &refuse, sizeof refuse);
  std::string temporary = TemporaryName(directory.path, "sock");
  unlink(temporary.c_str());
  SocketAddress address(directory.path, temporary.substr(directory.path.size() + 1));
  bool ok = address.valid() && bind(fd.get(), address.get(), address.length()) == 0 &&
            AdoptPath(temporary, mode, directory) &&
            rename(temporary.c_str(), (directory.path + "/" + SignalSocketName(stem)).c_str()) == 0;
  if (!ok) {
    DiscardTemporary(temporary);
    return {};
  }
  return fd;
}

// The FIFO of a new event, made under a temporary name with the owner's mode,
// then renamed into place, so an opener never meets a half-made one and a
// process still holding the old FIFO open keeps its own.
bool MakeFifo(const ObjectDirectory& directory, const std::string& path) {
  std::string temporary = TemporaryName(directory.path, "fifo");
  unlink(temporary.c_str());
  if (mkfifo(temporary.c_str(), 0600) != 0) return false;
  if (!AdoptPath(temporary, 0600, directory) || rename(temporary.c_str(), path.c_str()) != 0) {
    DiscardTemporary(temporary);
    return false;
  }
  return true;
}

// The event of the owner's processes: a FIFO (named) or a pipe (unnamed),
// and, in the receiver, the signal socket.
class PipeEvent : public EventObject {
 public:
  PipeEvent(UniqueFd holder, UniqueFd readEnd, UniqueFd writeEnd, bool manualReset)
      : holder_(std::move(holder)), read_(std::move(readEnd)), write_(std::move(writeEnd)), manual_(manualReset) {}

  // Takes the signals of other accounts from now on.
  bool Receive(UniqueFd socketFd) {
    UniqueFd poller(epoll_create1(EPOLL_CLOEXEC));
    UniqueFd rest(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    if (!poller.valid() || !rest.valid()) return false;
    for (int fd : {read_.get(), socketFd.get(), rest.get()})
      if (!Watch(poller.get(), EPOLL_CTL_ADD, fd)) return false;
    socket_ = std::move(socketFd);
    rest_ = std::move(rest);
    poller_ = std::move(poller);
    return true;
  }

  BOOL Set() override {
    if (!Signal(read_.get(), WriteFd())) {
      SetLastError(ErrorFromErrno(errno));
      return FALSE;
    }
    return TRUE;
  }

  BOOL Reset() override {
    Drain(read_.get());
    TakeSocketSignals();
    return TRUE;
  }

  int Descriptor() const override { return poller_.valid() ? poller_.get() : read_.get(); }

  DWORD Wait(DWORD milliseconds) override {
    const bool forever = milliseconds == INFINITE;
    const int64_t deadline = MonotonicMilliseconds() + milliseconds;
    for (;;) {
      int64_t left = forever ? -1 : deadline - MonotonicMilliseconds();
      if (!forever && left < 0) left = 0;
      bool resting = Resting();
      pollfd entries[2] = {{read_.get(), POLLIN, 0}, {resting ? rest_.get() : socket_.get(), POLLIN, 0}};
      int ready = poll(entries, socket_.valid() ? 2 : 1, left > INT_MAX ? INT_MAX : static_cast<int>(left));
      if (ready < 0) {
        if (errno == EINTR) continue;
        SetLastError(ErrorFromErrno(errno));
        return WAIT_FAILED;
      }
      if (resting && (entries[1].revents & POLLIN) != 0) {
        EndRest();
        continue;  // look at the socket again at once
      }
      if (!resting && socket_.valid() && (entries[1].revents & POLLIN) != 0 && TakeSocketSignals()) {
        Rest();
        if (!manual_) {
          Drain(read_.get());  // one signalled state, whichever way it came
          return WAIT_OBJECT_0;
        }
        Signal(read_.get(), WriteFd());  // a manual-reset event stays signalled for every waiter
        return WAIT_OBJECT_0;
      }
      if ((entries[0].revents & (POLLERR | POLLNVAL)) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
      }
      if ((entries[0].revents & POLLIN) != 0) {
        if (manual_) return WAIT_OBJECT_0;
        char bytes[64];
        if (read(read_.get(), bytes, sizeof bytes) > 0) return WAIT_OBJECT_0;
        // Another waiter took this signal: wait on for the next one.
      }
      if (!forever && deadline - MonotonicMilliseconds() <= 0) return WAIT_TIMEOUT;
    }
  }

 private:
  int WriteFd() const { return write_.valid() ? write_.get() : read_.get(); }

  static bool Watch(int poller, int operation, int fd) {
    epoll_event interest{};
    interest.events = EPOLLIN;
    interest.data.fd = fd;
    return epoll_ctl(poller, operation, fd, &interest) == 0;
  }

  bool Resting() {
    std::lock_guard<std::mutex> guard(restLock_);
    return resting_;
  }

  // The socket leaves the host's set for a while; the timer brings it back.
  void Rest() {
    std::lock_guard<std::mutex> guard(restLock_);
    if (resting_) return;
    itimerspec rest{};
    rest.it_value.tv_nsec = kSocketRestMs * 1000000;
    if (timerfd_settime(rest_.get(), 0, &rest, nullptr) != 0) return;
    Watch(poller_.get(), EPOLL_CTL_DEL, socket_.get());
    resting_ = true;
  }

  void EndRest() {
    std::lock_guard<std::mutex> guard(restLock_);
    uint64_t expirations;
    if (!resting_ || read(rest_.get(), &expirations, sizeof expirations) != sizeof expirations) return;
    Watch(poller_.get(), EPOLL_CTL_ADD, socket_.get());
    resting_ = false;
  }

  // Takes the pending datagrams: true when there was any.
  bool TakeSocketSignals() {
    if (!socket_.valid()) return false;
    int taken = 0;
    char byte;
    while (taken < kMostSignalsPerWait && recv(socket_.get(), &byte, 1, MSG_DONTWAIT | MSG_TRUNC) >= 0) ++taken;
    return taken > 0;
  }

  UniqueFd holder_;  // the holder lock on the main file: this process holds the object
  UniqueFd read_;
  UniqueFd write_;  // only for an unnamed event
  UniqueFd socket_;
  UniqueFd rest_;  // a timer: the end of the socket's rest
  UniqueFd poller_;
  bool manual_;
  std::mutex restLock_;
  bool resting_ = false;
};

// Another account's handle: it signals, and does nothing else.
class SignalOnlyEvent : public EventObject {
 public:
  explicit SignalOnlyEvent(UniqueFd socketFd) : socket_(std::move(socketFd)) {}

  BOOL Set() override {
    const char byte = 1;
    ssize_t sent;
    do sent = send(socket_.get(), &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    // A full queue: signalled already. A receiver gone: nobody waits.
    if (sent == 1 || errno == EAGAIN || errno == ECONNREFUSED || errno == ENOTCONN) return TRUE;
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  BOOL Reset() override {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  DWORD Wait(DWORD) override {
    SetLastError(ERROR_ACCESS_DENIED);
    return WAIT_FAILED;
  }
  int Descriptor() const override { return -1; }

 private:
  UniqueFd socket_;
};

struct EventPaths {
  ObjectDirectory directory;
  std::string node, fifo;
};

// The whole event, for a process of the owner holding its main file. Fails
// with ERROR_INVALID_HANDLE when the name is another kind of object's; with
// `damaged` set when its FIFO is gone or not the layer's.
std::shared_ptr<PipeEvent> JoinEvent(UniqueFd& holder, const std::string& fifoPath, DWORD* error, bool* damaged) {
  *damaged = false;
  ObjectHeader header{};
  if (!ReadHeader(holder.get(), kEventKind, &header)) {
    *error = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  UniqueFd fifo = OpenCompanion(fifoPath, O_RDWR);
  struct stat st {};
  if (!fifo.valid() || fstat(fifo.get(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
    *error = fifo.valid() ? ERROR_INVALID_HANDLE : ErrorFromErrno(errno);
    *damaged = !fifo.valid() ? errno != EACCES : true;
    return nullptr;
  }
  bool manual = (header.flags & kManualResetFlag) != 0;
  return std::make_shared<PipeEvent>(std::move(holder), std::move(fifo), UniqueFd(), manual);
}

HANDLE OpenWithPaths(const std::string& key, const std::string& stem, const EventPaths& paths) {
  UniqueFd holder;
  switch (OpenIfHeld(paths.node, paths.directory, &holder)) {
    case HoldState::kHeld:
      break;
    case HoldState::kAbsent:
      return Fail(ERROR_FILE_NOT_FOUND);
    case HoldState::kFailed: {
      if (errno != EACCES) return Fail(ErrorFromErrno(errno));
      // Not the owner: a door to signal it, if the event lets this account in.
      UniqueFd door;
      if (DWORD error = ConnectToReceiver(paths.directory.path, stem, &door); error != ERROR_SUCCESS) return Fail(error);
      return EnterHeldObject(key, std::make_shared<SignalOnlyEvent>(std::move(door)));
    }
  }
  DWORD error = ERROR_SUCCESS;
  bool damaged = false;
  auto event = JoinEvent(holder, paths.fifo, &error, &damaged);
  if (!event) return Fail(error);
  return EnterHeldObject(key, std::move(event));
}

bool ResolveEventPaths(const std::string& stem, bool create, EventPaths* paths) {
  DWORD error = ERROR_SUCCESS;
  if (!FindObjectDirectory(create, &paths->directory, &error)) {
    SetLastError(error);
    return false;
  }
  paths->node = paths->directory.path + "/" + stem + ".obj";
  paths->fifo = paths->directory.path + "/" + stem + ".fifo";
  return true;
}

bool ReceiverGone(const std::string& directory, const std::string& stem) {
  UniqueFd probe;
  return ConnectToReceiver(directory, stem, &probe) == ERROR_FILE_NOT_FOUND;
}

}  // namespace

HANDLE CreateNamedEvent(const char* name, const SECURITY_ATTRIBUTES* attributes, bool manualReset, bool initialState) {
  ObjectAccess access;
  DWORD error = ERROR_SUCCESS;
  if (!ObjectAccessFor(attributes, &access, &error)) return Fail(error);
  thread_local std::string stem;
  if (!ObjectStem(name, &stem, &error)) return Fail(error);
  const std::string key = ObjectKey(stem);
  bool found = false;
  if (HANDLE held = EnterIfHeld<EventObject>(key, &found); found) {
    if (held != nullptr) SetLastError(ERROR_ALREADY_EXISTS);
    return held;
  }
  EventPaths paths;
  if (!ResolveEventPaths(stem, true, &paths)) return nullptr;
  CreationLock lock(paths.directory);
  if (!lock.held()) {
    if (lock.error() != ERROR_ACCESS_DENIED) return Fail(lock.error());
    // Another account's process may not create here, but it may open an
    // event that exists.
    HANDLE opened = OpenWithPaths(key, stem, paths);
    if (opened != nullptr) SetLastError(ERROR_ALREADY_EXISTS);
    else if (GetLastError() == ERROR_FILE_NOT_FOUND) SetLastError(ERROR_ACCESS_DENIED);
    return opened;
  }
  const mode_t socketMode = FileModeFor(access, FileRole::kUsable, paths.directory);
  UniqueFd holder;
  switch (OpenIfHeld(paths.node, paths.directory, &holder)) {
    case HoldState::kFailed:
      return Fail(ErrorFromErrno(errno));
    case HoldState::kHeld: {
      bool damaged = false;
      auto event = JoinEvent(holder, paths.fifo, &error, &damaged);
      if (!event && !damaged) return Fail(error);
      if (!event) {
        holder.reset();  // held, but nothing of it is usable: a fresh one replaces it
        break;
      }
      // Its receiver has gone while others still hold it: this process receives now.
      if (ReceiverGone(paths.directory.path, stem)) {
        UniqueFd receiver = BindReceiver(paths.directory, stem, socketMode);
        if (!receiver.valid() || !event->Receive(std::move(receiver))) return Fail(ErrorFromErrno(errno));
      }
      HANDLE handle = EnterHeldObject(key, std::move(event));
      if (handle != nullptr) SetLastError(ERROR_ALREADY_EXISTS);
      return handle;
    }
    case HoldState::kAbsent:
      break;
  }
  if (!MakeFifo(paths.directory, paths.fifo)) return Fail(ErrorFromErrno(errno));
  UniqueFd fifo = OpenCompanion(paths.fifo, O_RDWR);
  if (!fifo.valid()) return Fail(ErrorFromErrno(errno));
  if (initialState && !Signal(fifo.get(), fifo.get())) return Fail(ErrorFromErrno(errno));
  UniqueFd receiver = BindReceiver(paths.directory, stem, socketMode);
  if (!receiver.valid()) return Fail(ErrorFromErrno(errno));
  ObjectHeader header{kObjectMagic, kEventKind, manualReset ? kManualResetFlag : 0u, static_cast<uint32_t>(access)};
  holder = CreateFreshFile(paths.node, FileModeFor(access, FileRole::kPrivate, paths.directory), sizeof header,
                           paths.directory, true, [&](int fd) {
                             return pwrite(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
                           });
  if (!holder.valid()) return Fail(ErrorFromErrno(errno));
  auto event = std::make_shared<PipeEvent>(std::move(holder), std::move(fifo), UniqueFd(), manualReset);
  if (!event->Receive(std::move(receiver))) return Fail(ErrorFromErrno(errno));
  HANDLE handle = EnterHeldObject(key, std::move(event));
  if (handle != nullptr) SetLastError(ERROR_SUCCESS);
  return handle;
}

HANDLE OpenNamedEvent(const char* name) {
  thread_local std::string stem;
  DWORD error = ERROR_SUCCESS;
  if (!ObjectStem(name, &stem, &error)) return Fail(error);
  const std::string& key = ObjectKey(stem);
  bool found = false;
  if (HANDLE held = EnterIfHeld<EventObject>(key, &found); found) return held;
  EventPaths paths;
  if (!ResolveEventPaths(stem, false, &paths)) return nullptr;
  return OpenWithPaths(std::string(key), stem, paths);
}

HANDLE CreateUnnamedEvent(bool manualReset, bool initialState) {
  int ends[2];
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return Fail(ErrorFromErrno(errno));
  UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
  if (initialState && !Signal(readEnd.get(), writeEnd.get())) return Fail(ErrorFromErrno(errno));
  HANDLE handle =
      InsertHandle(std::make_shared<PipeEvent>(UniqueFd(), std::move(readEnd), std::move(writeEnd), manualReset));
  if (handle != nullptr) SetLastError(ERROR_SUCCESS);
  return handle;
}

}  // namespace ztq::platform
