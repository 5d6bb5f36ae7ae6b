// Mutexes: a robust, recursive, process-shared pthread mutex in a small file
// of the objects directory, mapped by every process that has a handle to it.
// Robustness gives the documented abandonment: when the owning thread or its
// process dies, the next wait gets ownership and WAIT_ABANDONED. The file also
// records the owner (process, thread, depth), written only by the owner, so
// ReleaseMutex can refuse a non-owner without touching the lock.
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <utility>

#include "platform/kernel_objects.h"
#include "platform/object_security.h"
#include "platform/object_store.h"
#include "platform/win32_api.h"

namespace ztq::platform {

struct MutexNode {
  ObjectHeader header;
  pthread_mutex_t mutex;
  int32_t ownerPid;
  int32_t ownerTid;
  uint32_t depth;
};

// One mapping of a mutex file per process, shared by all its handles: the
// thread's list of robust mutexes records the address through which it was
// taken, so that address must stay mapped while the mutex may be owned here.
struct MutexMapping {
  MutexNode* node = nullptr;
  bool anonymous = false;
  std::pair<dev_t, ino_t> key{};
  ~MutexMapping();
};

namespace {

std::mutex mappingsLock;
std::map<std::pair<dev_t, ino_t>, std::weak_ptr<MutexMapping>>& Mappings() {
  static auto* mappings = new std::map<std::pair<dev_t, ino_t>, std::weak_ptr<MutexMapping>>;
  return *mappings;
}

HANDLE Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

bool InitialiseNode(MutexNode* node) {
  node->header = ObjectHeader{kObjectMagic, kMutexKind, 0, 0};
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0) return false;
  bool ok = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
            pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
            pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
            pthread_mutex_init(&node->mutex, &attributes) == 0;
  pthread_mutexattr_destroy(&attributes);
  node->ownerPid = 0;
  node->ownerTid = 0;
  node->depth = 0;
  return ok;
}

// The process's mapping of the mutex file open as `fd`, made on first use.
std::shared_ptr<MutexMapping> MapNode(int fd, DWORD* error) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    *error = ErrorFromErrno(errno);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(sizeof(MutexNode))) {
    *error = ERROR_INVALID_HANDLE;  // not one of ours
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(mappingsLock);
  auto key = std::make_pair(st.st_dev, st.st_ino);
  if (auto existing = Mappings()[key].lock()) return existing;
  void* address = mmap(nullptr, sizeof(MutexNode), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (address == MAP_FAILED) {
    *error = ErrorFromErrno(errno);
    return nullptr;
  }
  auto mapping = std::make_shared<MutexMapping>();
  mapping->node = static_cast<MutexNode*>(address);
  mapping->key = key;
  Mappings()[key] = mapping;
  return mapping;
}

void RecordOwnership(MutexNode* node, bool abandoned) {
  int32_t pid = getpid(), tid = gettid();
  if (!abandoned && node->depth > 0 && node->ownerPid == pid && node->ownerTid == tid) {
    ++node->depth;
    return;
  }
  node->ownerPid = pid;
  node->ownerTid = tid;
  node->depth = 1;
}

bool OwnedByThisThread(const MutexNode* node) {
  return node->depth > 0 && node->ownerPid == getpid() && node->ownerTid == gettid();
}

HANDLE Enter(UniqueFd holder, std::shared_ptr<MutexMapping> mapping, bool takeOwnership) {
  auto mutex = std::make_shared<MutexObject>(std::move(holder), std::move(mapping));
  if (takeOwnership && mutex->Wait(INFINITE) == WAIT_FAILED) return nullptr;
  return InsertHandle(std::move(mutex));
}

HANDLE OpenExistingMutex(UniqueFd holder) {
  ObjectHeader header{};
  if (pread(holder.get(), &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
      header.magic != kObjectMagic || header.kind != kMutexKind)
    return Fail(ERROR_INVALID_HANDLE);  // the name belongs to another kind of object
  DWORD error = ERROR_SUCCESS;
  auto mapping = MapNode(holder.get(), &error);
  if (!mapping) return Fail(error);
  return Enter(std::move(holder), std::move(mapping), false);
}

bool ResolveMutexPaths(const char* name, std::string* directory, std::string* node) {
  std::string stem;
  DWORD error = ERROR_SUCCESS;
  if (!ObjectStem(name, &stem, &error)) {
    SetLastError(error);
    return false;
  }
  *directory = ObjectDirectory();
  if (directory->empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  *node = *directory + "/" + stem + ".obj";
  return true;
}

}  // namespace

MutexMapping::~MutexMapping() {
  if (!anonymous) {
    std::lock_guard<std::mutex> guard(mappingsLock);
    auto found = Mappings().find(key);
    if (found != Mappings().end() && found->second.expired()) Mappings().erase(found);
  }
  // A thread of this process still owns it (all handles closed while owned):
  // its robust list points here, so the pages stay.
  if (node->depth > 0 && node->ownerPid == getpid()) return;
  munmap(node, sizeof(MutexNode));
}

MutexObject::MutexObject(UniqueFd holder, std::shared_ptr<MutexMapping> mapping)
    : holder_(std::move(holder)), mapping_(std::move(mapping)) {}

DWORD MutexObject::Wait(DWORD milliseconds) {
  MutexNode* node = mapping_->node;
  int result;
  if (milliseconds == 0) {
    result = pthread_mutex_trylock(&node->mutex);
  } else if (milliseconds == INFINITE) {
    result = pthread_mutex_lock(&node->mutex);
  } else {
    timespec deadline {};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000;
    if (deadline.tv_nsec >= 1000000000) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000;
    }
    do result = pthread_mutex_clocklock(&node->mutex, CLOCK_MONOTONIC, &deadline);
    while (result == EINTR);
  }
  switch (result) {
    case 0:
      RecordOwnership(node, false);
      return WAIT_OBJECT_0;
    case EOWNERDEAD:  // the owner died holding it: ours now, and consistent again
      pthread_mutex_consistent(&node->mutex);
      RecordOwnership(node, true);
      return WAIT_ABANDONED;
    case EBUSY:
    case ETIMEDOUT:
      return WAIT_TIMEOUT;
    case EAGAIN:
      SetLastError(298L);  // ERROR_TOO_MANY_POSTS: the recursion count is exhausted
      return WAIT_FAILED;
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
  }
}

BOOL MutexObject::Release() {
  MutexNode* node = mapping_->node;
  if (!OwnedByThisThread(node)) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  uint32_t depth = node->depth - 1;
  node->depth = depth;
  if (depth == 0) {
    node->ownerPid = 0;
    node->ownerTid = 0;
  }
  if (pthread_mutex_unlock(&node->mutex) != 0) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

HANDLE CreateNamedMutex(const char* name, const SECURITY_ATTRIBUTES* attributes, bool initialOwner) {
  mode_t mode;
  DWORD error = ERROR_SUCCESS;
  if (!ObjectModeFor(attributes, &mode, &error)) return Fail(error);
  std::string directory, path;
  if (!ResolveMutexPaths(name, &directory, &path)) return nullptr;
  PrefixLock lock(directory);
  if (!lock.held()) return Fail(ErrorFromErrno(errno));
  UniqueFd holder;
  switch (OpenIfHeld(path, O_RDWR, &holder)) {
    case HoldState::kFailed:
      return Fail(ErrorFromErrno(errno));
    case HoldState::kHeld: {  // an existing mutex: the initial owner flag does not apply
      HANDLE handle = OpenExistingMutex(std::move(holder));
      if (handle != nullptr) SetLastError(ERROR_ALREADY_EXISTS);
      return handle;
    }
    case HoldState::kAbsent:
      break;
  }
  holder = CreateFreshFile(path, mode, sizeof(MutexNode), [](int fd) {
    void* address = mmap(nullptr, sizeof(MutexNode), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) return false;
    bool ok = InitialiseNode(static_cast<MutexNode*>(address));
    munmap(address, sizeof(MutexNode));
    return ok;
  });
  if (!holder.valid()) return Fail(ErrorFromErrno(errno));
  auto mapping = MapNode(holder.get(), &error);
  if (!mapping) return Fail(error);
  HANDLE handle = Enter(std::move(holder), std::move(mapping), initialOwner);
  if (handle != nullptr) SetLastError(ERROR_SUCCESS);
  return handle;
}

HANDLE OpenNamedMutex(const char* name) {
  std::string directory, path;
  if (!ResolveMutexPaths(name, &directory, &path)) return nullptr;
  PrefixLock lock(directory);
  if (!lock.held()) return Fail(ErrorFromErrno(errno));
  UniqueFd holder;
  switch (OpenIfHeld(path, O_RDWR, &holder)) {
    case HoldState::kFailed:
      return Fail(ErrorFromErrno(errno));
    case HoldState::kAbsent:
      return Fail(ERROR_FILE_NOT_FOUND);
    case HoldState::kHeld:
      break;
  }
  return OpenExistingMutex(std::move(holder));
}

HANDLE CreateUnnamedMutex(bool initialOwner) {
  void* address = mmap(nullptr, sizeof(MutexNode), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (address == MAP_FAILED) return Fail(ErrorFromErrno(errno));
  auto mapping = std::make_shared<MutexMapping>();
  mapping->node = static_cast<MutexNode*>(address);
  mapping->anonymous = true;
  if (!InitialiseNode(mapping->node)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  HANDLE handle = Enter(UniqueFd(), std::move(mapping), initialOwner);
  if (handle != nullptr) SetLastError(ERROR_SUCCESS);
  return handle;
}

}  // namespace ztq::platform
