#include "platform/object_store.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/prefix.h"
#include "platform/win32_api.h"

namespace ztq::platform {
namespace {

// The longest suffix any object file gets (".section").
constexpr size_t kLongestSuffix = 8;

// Spelled out instead of using isalnum, whose answer follows the locale: two processes must get
// the same stem for one name.
bool KeptRaw(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool StartsWith(const char* text, const char* start) { return std::strncmp(text, start, std::strlen(start)) == 0; }

}  // namespace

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
  std::string escaped;
  escaped.reserve(length * 3);
  for (size_t i = 0; i < length; ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (KeptRaw(c)) {
      escaped.push_back(static_cast<char>(c));
    } else {
      escaped.push_back('%');
      escaped.push_back(kHex[c >> 4]);
      escaped.push_back(kHex[c & 15]);
    }
  }
  if (escaped.size() + kLongestSuffix > NAME_MAX) {
    *error = ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  *stem = std::move(escaped);
  return true;
}

std::string ObjectDirectory() { return PrefixSubdirectory("objects"); }

PrefixLock::PrefixLock(const std::string& objectDirectory) {
  std::string path = objectDirectory + "/.lock";
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644));
  if (!fd.valid()) return;
  while (flock(fd.get(), LOCK_EX) != 0)
    if (errno != EINTR) return;
  fd_ = std::move(fd);
}

HoldState OpenIfHeld(const std::string& path, int flags, UniqueFd* fd) {
  fd->reset();
  UniqueFd file(open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (!file.valid()) return errno == ENOENT ? HoldState::kAbsent : HoldState::kFailed;
  struct stat st {};
  if (fstat(file.get(), &st) != 0) return HoldState::kFailed;
  if (!S_ISREG(st.st_mode)) {  // not a file the layer made: never wait on it or map it
    errno = EINVAL;
    return HoldState::kFailed;
  }
  if (flock(file.get(), LOCK_EX | LOCK_NB) == 0) return HoldState::kAbsent;  // nobody holds it
  if (errno != EWOULDBLOCK) return HoldState::kFailed;
  // Held by others, who only ever hold it shared; under the prefix lock
  // nobody else tests it exclusively now, so the shared lock is granted.
  if (flock(file.get(), LOCK_SH) != 0) return HoldState::kFailed;
  *fd = std::move(file);
  return HoldState::kHeld;
}

UniqueFd CreateFreshFile(const std::string& path, mode_t mode, size_t size, const std::function<bool(int)>& fill) {
  static std::atomic<unsigned> counter{0};
  std::string directory = path.substr(0, path.find_last_of('/'));
  std::string temporary =
      directory + "/.tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
  unlink(temporary.c_str());  // a leftover of a process that died with this pid
  UniqueFd fd(open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd.valid()) return {};
  bool ok = fchmod(fd.get(), mode) == 0 && ftruncate(fd.get(), static_cast<off_t>(size)) == 0 && fill(fd.get()) &&
            flock(fd.get(), LOCK_SH) == 0 && rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    int error = errno;
    unlink(temporary.c_str());
    errno = error;
    return {};
  }
  return fd;
}

// Values without a case of their own, such as EAGAIN, become the general failure code, so callers
// cannot tell them apart afterwards.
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
