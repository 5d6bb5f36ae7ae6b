#include "platform/sharing/object_store.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/prefix/prefix.h"
#include "platform/core/win32_api.h"

namespace ztq::platform {
namespace {

// The longest suffix any object file gets (".section").
constexpr size_t kLongestSuffix = 8;
constexpr DWORD kErrorTimeout = 1460;  // ERROR_TIMEOUT

bool KeptRaw(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool StartsWith(const char* text, const char* start) { return std::strncmp(text, start, std::strlen(start)) == 0; }

bool TakeHolderLock(int fd) {
  struct flock range = FirstByteLock(F_RDLCK);
  return fcntl(fd, F_OFD_SETLK, &range) == 0;
}

// True when a lock other than this open file's own is on the first byte.
bool OthersHold(int fd) {
  struct flock range = FirstByteLock(F_WRLCK);
  return fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

bool LockWithin(int fd, int milliseconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  auto pause = std::chrono::microseconds(50);
  for (;;) {
    struct flock range = FirstByteLock(F_WRLCK);
    if (fcntl(fd, F_OFD_SETLK, &range) == 0) return true;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(2)) pause *= 2;
  }
}

bool MayCreateIn(const ObjectDirectory& directory) { return geteuid() == 0 || geteuid() == directory.owner; }

}  // namespace

struct flock FirstByteLock(short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  return range;
}

void DiscardTemporary(const std::string& temporary) {
  int error = errno;
  unlink(temporary.c_str());
  errno = error;
}

bool ObjectStem(const char* name, std::string* stem, DWORD* error) {
  if (StartsWith(name, "Global\\"))
    name += 7;
  else if (StartsWith(name, "Local\\"))
    name += 6;
  size_t length = strnlen(name, kMaxObjectName + 1);
  if (length > kMaxObjectName) {
    *error = ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  static const char kHex[] = "0123456789ABCDEF";
  stem->clear();
  for (size_t i = 0; i < length; ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (KeptRaw(c)) {
      stem->push_back(static_cast<char>(c));
    } else {
      stem->push_back('%');
      stem->push_back(kHex[c >> 4]);
      stem->push_back(kHex[c & 15]);
    }
  }
  if (stem->size() + kLongestSuffix > NAME_MAX) {
    stem->clear();
    *error = ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  return true;
}

bool FindObjectDirectory(bool create, ObjectDirectory* directory, DWORD* error) {
  auto fail = [error](DWORD code) {
    *error = code;
    return false;
  };
  std::string prefix = create ? PrefixDirectory() : PrefixPath();
  if (prefix.empty()) return fail(ERROR_PATH_NOT_FOUND);
  std::string path = prefix + "/objects";
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return fail(errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    if (!create) return fail(ERROR_FILE_NOT_FOUND);
    if (mkdir(path.c_str(), kPrivateDirectoryMode) != 0 && errno != EEXIST) return fail(ErrorFromErrno(errno));
    if (stat(path.c_str(), &st) != 0) return fail(ErrorFromErrno(errno));
    // Exactly the private mode, whatever the umask or the parent left.
    if (S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 07777) != kPrivateDirectoryMode &&
        chmod(path.c_str(), kPrivateDirectoryMode) == 0)
      st.st_mode = (st.st_mode & ~07777) | kPrivateDirectoryMode;
  }
  if (!S_ISDIR(st.st_mode)) return fail(ERROR_PATH_NOT_FOUND);
  // Group may list, others may not: shared (an older layout's 0755 is not).
  bool shares = (st.st_mode & S_IRGRP) != 0 && (st.st_mode & S_IROTH) == 0;
  if (create && st.st_uid == geteuid()) {
    // A directory of an older layout, or modes changed by hand: back to the
    // mode of its sharing setting, so that nobody else may add files.
    mode_t wanted = shares ? kSharedDirectoryMode : kPrivateDirectoryMode;
    if ((st.st_mode & 07777) != wanted) chmod(path.c_str(), wanted);
  }
  directory->path = std::move(path);
  directory->owner = st.st_uid;
  directory->group = st.st_gid;
  directory->groupShares = shares;
  return true;
}

mode_t FileModeFor(ObjectAccess access, FileRole role, const ObjectDirectory& directory) {
  if (role == FileRole::kPrivate) return 0600;
  switch (access) {
    case ObjectAccess::kWorld:
      return role == FileRole::kReadable ? 0644 : 0666;
    case ObjectAccess::kDefault:
      if (directory.groupShares) return role == FileRole::kReadable ? 0640 : 0660;
      return 0600;
    case ObjectAccess::kOwner:
      break;
  }
  return 0600;
}

bool AdoptFile(int fd, mode_t mode, const ObjectDirectory& directory) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  uid_t owner = geteuid() == 0 ? directory.owner : st.st_uid;
  gid_t group = directory.groupShares ? directory.group : st.st_gid;
  if ((st.st_uid != owner || st.st_gid != group) && fchown(fd, owner, group) != 0) return false;
  return fchmod(fd, mode) == 0;
}

bool AdoptPath(const std::string& path, mode_t mode, const ObjectDirectory& directory) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
  uid_t owner = geteuid() == 0 ? directory.owner : st.st_uid;
  gid_t group = directory.groupShares ? directory.group : st.st_gid;
  if ((st.st_uid != owner || st.st_gid != group) && lchown(path.c_str(), owner, group) != 0) return false;
  return chmod(path.c_str(), mode) == 0;
}

CreationLock::CreationLock(const ObjectDirectory& directory) {
  if (!MayCreateIn(directory)) {
    error_ = ERROR_ACCESS_DENIED;
    return;
  }
  std::string path = directory.path + "/.lock";
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool last = attempt == 1;
    UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (!fd.valid()) {
      int error = errno;
      if (!last && (error == EACCES || error == ELOOP || error == ENXIO || error == EISDIR)) {
        unlink(path.c_str());  // not a lock file of this account's: it goes
        continue;
      }
      error_ = ErrorFromErrno(error);
      return;
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) {
      error_ = ErrorFromErrno(errno);
      return;
    }
    if (geteuid() == 0 && st.st_uid != directory.owner) fchown(fd.get(), directory.owner, st.st_gid);
    // A file that others may have opened (an older layout's 0644) can be held
    // by them for ever: a fresh one replaces it.
    bool sound = S_ISREG(st.st_mode) && (st.st_mode & 077) == 0 && st.st_nlink == 1;
    if (!sound && !last) {
      unlink(path.c_str());
      continue;
    }
    if (LockWithin(fd.get(), kCreationWaitMs)) {
      fd_ = std::move(fd);
      return;
    }
    if (!last) unlink(path.c_str());  // kept locked far longer than any creation takes
  }
  error_ = kErrorTimeout;
}

HoldState OpenIfHeld(const std::string& path, const ObjectDirectory& directory, UniqueFd* fd) {
  fd->reset();
  UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (!file.valid()) return errno == ENOENT ? HoldState::kAbsent : HoldState::kFailed;
  struct stat st {};
  if (fstat(file.get(), &st) != 0) return HoldState::kFailed;
  if (!S_ISREG(st.st_mode) || (st.st_uid != directory.owner && st.st_uid != 0)) {
    errno = EINVAL;  // not a file the layer made: never used
    return HoldState::kFailed;
  }
  if (!OthersHold(file.get())) return HoldState::kAbsent;
  if (!TakeHolderLock(file.get())) return HoldState::kFailed;
  // The last holder may have gone between the look and the lock: then this
  // process would be the only one holding a dead object.
  if (!OthersHold(file.get())) return HoldState::kAbsent;
  *fd = std::move(file);
  return HoldState::kHeld;
}

bool ReadHeader(int fd, uint32_t kind, ObjectHeader* header) {
  return pread(fd, header, sizeof *header, 0) == static_cast<ssize_t>(sizeof *header) &&
         header->magic == kObjectMagic && header->kind == kind;
}

std::string TemporaryName(const std::string& directory, const char* what) {
  static std::atomic<unsigned> counter{0};
  return directory + "/.tmp-" + what + "-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

UniqueFd CreateFreshFile(const std::string& path, mode_t mode, size_t size, const ObjectDirectory& directory,
                         bool hold, const std::function<bool(int)>& fill) {
  std::string temporary = TemporaryName(directory.path, "file");
  unlink(temporary.c_str());  // a leftover of a process that died with this pid
  UniqueFd fd(open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
  if (!fd.valid()) return {};
  bool ok = AdoptFile(fd.get(), mode, directory) && ftruncate(fd.get(), static_cast<off_t>(size)) == 0 &&
            fill(fd.get()) && (!hold || TakeHolderLock(fd.get())) && rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    DiscardTemporary(temporary);
    return {};
  }
  return fd;
}

UniqueFd OpenCompanion(const std::string& path, int flags) {
  return UniqueFd(open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
}

std::string SignalSocketName(const std::string& stem) {
  constexpr size_t kLongestSocketStem = 80;
  if (stem.size() <= kLongestSocketStem) return stem + ".sock";
  uint64_t first = 14695981039346656037ull, second = 0x9e3779b97f4a7c15ull;
  for (unsigned char c : stem) {
    first = (first ^ c) * 1099511628211ull;
    second = (second ^ c) * 0x100000001b3ull + (second >> 29);
  }
  char digest[40];
  std::snprintf(digest, sizeof digest, "~%016llx%016llx.sock", static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(second));
  return digest;
}

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOSPC:
      return 112L;  // ERROR_DISK_FULL
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    default:
      return 31L;  // ERROR_GEN_FAILURE
  }
}

}  // namespace ztq::platform
