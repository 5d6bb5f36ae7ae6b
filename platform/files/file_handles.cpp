// Files opened by DOS path: CreateFileA and GetFileTime. The handle is an
// entry of the layer's handle table (handles.h), so CloseHandle closes it.
//
// Behaviour of note:
// - The name is a DOS path of the emulated machine (dos_path.h); a name that
//   maps to no drive is ERROR_PATH_NOT_FOUND.
// - GENERIC_READ and GENERIC_WRITE choose the open mode (neither: the file is
//   opened for reading, which the times need). The sharing mode, the
//   attributes and the flags are accepted and not enforced: Linux files have
//   no share locks.
// - A directory cannot be opened (ERROR_ACCESS_DENIED).
// - The times are the file's status times: last write = modification time,
//   last access = access time, creation = birth time where the filesystem
//   keeps one, else the status-change time.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/files/dos_path.h"
#include "platform/core/handles.h"
#include "platform/core/unique_fd.h"
#include "platform/core/win32_api.h"

namespace {

using ztq::platform::HandleObject;
using ztq::platform::UniqueFd;

constexpr uint64_t kFileTimeEpochOffset = 116444736000000000ull;  // 1601 to 1970 in 100 ns

class FileObject : public HandleObject {
 public:
  explicit FileObject(UniqueFd fd) : fd_(std::move(fd)) {}
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

DWORD ErrorOfErrno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_FUNCTION;
  }
}

// The open(2) flags of a disposition, or -1 when the disposition is unknown.
int DispositionFlags(DWORD disposition) {
  switch (disposition) {
    case CREATE_NEW: return O_CREAT | O_EXCL;
    case CREATE_ALWAYS: return O_CREAT | O_TRUNC;
    case OPEN_EXISTING: return 0;
    case OPEN_ALWAYS: return O_CREAT;
    case TRUNCATE_EXISTING: return O_TRUNC;
    default: return -1;
  }
}

void StoreFileTime(const timespec& time, LPFILETIME out) {
  if (out == nullptr) return;
  int64_t ticks = static_cast<int64_t>(time.tv_sec) * 10000000 + time.tv_nsec / 100 +
                  static_cast<int64_t>(kFileTimeEpochOffset);
  if (ticks < 0) ticks = 0;  // before 1601: the earliest time a FILETIME holds
  out->dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
  out->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
}

}  // namespace

extern "C" {

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD, HANDLE) {
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  int flags = DispositionFlags(disposition);
  if (flags < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string path = ztq::platform::HostPathOf(name);
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  bool reads = (access & GENERIC_READ) != 0 || (access & GENERIC_WRITE) == 0;
  bool writes = (access & GENERIC_WRITE) != 0;
  flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  if ((flags & O_TRUNC) != 0 && !writes) {  // truncating needs write access
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  struct stat before {};
  bool existed = (flags & O_CREAT) != 0 && (flags & O_EXCL) == 0 && stat(path.c_str(), &before) == 0;
  UniqueFd fd(open(path.c_str(), flags | O_CLOEXEC, 0644));
  if (!fd.valid()) {
    SetLastError(ErrorOfErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = ztq::platform::InsertHandle(std::make_shared<FileObject>(std::move(fd)));
  if (handle == nullptr) return INVALID_HANDLE_VALUE;  // the table set the error
  // CREATE_ALWAYS and OPEN_ALWAYS report a file that was there already.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
  auto object = ztq::platform::LookupHandleAs<FileObject>(file);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  struct statx sx {};
  if (statx(object->fd(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    SetLastError(ErrorOfErrno(errno));
    return FALSE;
  }
  auto toTimespec = [](const statx_timestamp& t) { return timespec{static_cast<time_t>(t.tv_sec), t.tv_nsec}; };
  StoreFileTime(toTimespec((sx.stx_mask & STATX_BTIME) != 0 ? sx.stx_btime : sx.stx_ctime), creation);
  StoreFileTime(toTimespec(sx.stx_atime), lastAccess);
  StoreFileTime(toTimespec(sx.stx_mtime), lastWrite);
  return TRUE;
}

}  // extern "C"
