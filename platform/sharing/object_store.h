// platform/sharing/: what processes and accounts share: the objects directory,
// System V segments, the security that decides who may use an object, the
// shared data sections and the producers' group.
//
// Where the named objects of the machine live: files in the prefix's
// objects/ directory. Internal to the layer.
//
// The directory belongs to one account, the owner of the machine's objects
// (the service's account on an installed machine): only it (and root, whose
// files are given to it) creates files there. Its modes say who else gets in:
// 0711 when objects are the owner's alone, 0751 with the producers' group as
// the directory's group when that group shares them (ZtqSetProducerGroup; no
// set-group-id bit, which sandboxed services may not set).
// Other accounts only ever open files by name, with the access their modes
// give: nothing they do in the directory can block, replace or pre-empt what
// the owner creates.
//
// A named object is a set of files sharing one stem, the object's name with
// every character other than A-Z, a-z, 0-9, '_' and '-' escaped as %XX (so a
// name is never a path and two names never share a stem). Its main file
// (".obj") starts with an ObjectHeader, and its existence is tracked with
// open-file-description locks on the main file's first byte: every holder
// keeps a read lock there for the life of its handles, and the kernel drops it
// when they are closed or the process dies. The main file is never writable
// by other accounts, so nobody can take the write lock that would hide or
// block the holders; an object exists while some holder's read lock is on
// its main file. Creators (the owner) serialise on a bounded lock of their
// own (".lock", 0600); openers need no lock at all.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/sharing/object_security.h"
#include "platform/core/unique_fd.h"
#include "platform/core/win32_types.h"

namespace ztq::platform {

// The longest object name accepted, in characters (Windows' MAX_PATH).
constexpr size_t kMaxObjectName = MAX_PATH;

// The file stem for object `name`; false with ERROR_FILENAME_EXCED_RANGE in
// *error when the name (or its escaped form with the longest suffix the layer
// adds) is too long. The session prefixes "Global\" and "Local\" name the same
// object as the bare name: the emulated machine has one namespace.
bool ObjectStem(const char* name, std::string* stem, DWORD* error);

// The first bytes of every named object's main file.
struct ObjectHeader {
  uint32_t magic;
  uint32_t kind;
  uint32_t flags;
  uint32_t access;  // ObjectAccess
};
constexpr uint32_t kObjectMagic = 0x4f51545a;  // "ZTQO"
constexpr uint32_t kEventKind = 1;
constexpr uint32_t kMutexKind = 2;
constexpr uint32_t kManualResetFlag = 1;

// The objects/ directory of the current prefix.
struct ObjectDirectory {
  std::string path;
  uid_t owner = 0;
  gid_t group = 0;
  bool groupShares = false;  // the directory's group may use objects of the default security (its mode says)
};

// Finds the objects directory. With `create`, makes it (and the prefix) when
// missing, and gives a directory of this account the modes above. False with
// the reason in *error: ERROR_FILE_NOT_FOUND (missing, and not to be created),
// ERROR_ACCESS_DENIED (this account may not enter it), ERROR_PATH_NOT_FOUND
// (no usable prefix), ...
bool FindObjectDirectory(bool create, ObjectDirectory* directory, DWORD* error);

// The directory mode for the two sharing settings.
constexpr mode_t kPrivateDirectoryMode = 0711;
constexpr mode_t kSharedDirectoryMode = 0751;

// What other accounts do with a file of an object.
enum class FileRole {
  kPrivate,   // nothing: only the owner's processes open it (an event's pipe and main file)
  kReadable,  // open it for reading, so as to hold the object (a mutex's main file)
  kUsable,    // read and write it or connect to it (a mutex's lock, an event's signal socket)
};

// The mode of a file with `role` of an object of `access`.
mode_t FileModeFor(ObjectAccess access, FileRole role, const ObjectDirectory& directory);

// Sets mode and ownership of a file the layer just made in `directory`: the
// group of the directory, and, when root makes it, the directory's owner, so
// that every file of the directory is its owner's.
bool AdoptFile(int fd, mode_t mode, const ObjectDirectory& directory);
// The same for a file that has no descriptor to it (a pipe or a socket just
// made under a temporary name), by path, never following a link.
bool AdoptPath(const std::string& path, mode_t mode, const ObjectDirectory& directory);

// The owners' creation lock. Each instance is its own open file, so threads
// exclude each other too. Waits at most kCreationWaitMs; a lock file that is
// not this account's, or that stays locked that long, is replaced.
constexpr int kCreationWaitMs = 2000;
class CreationLock {
 public:
  explicit CreationLock(const ObjectDirectory& directory);
  bool held() const { return fd_.valid(); }
  // ERROR_ACCESS_DENIED when this account may not create objects here.
  DWORD error() const { return error_; }

 private:
  UniqueFd fd_;
  DWORD error_ = ERROR_SUCCESS;
};

enum class HoldState { kAbsent, kHeld, kFailed };

// Opens the main file `path` for reading and tells whether some handle holds
// the object. When held, `fd` is the opened file with this process's holder
// lock taken (the caller is now a holder too). When absent, `fd` is empty.
// When failed, errno says why. Never waits.
HoldState OpenIfHeld(const std::string& path, const ObjectDirectory& directory, UniqueFd* fd);

// Reads and checks the header of a held main file: false when the file is no
// object of `kind` (another kind of object has the name, or it is not the
// layer's).
bool ReadHeader(int fd, uint32_t kind, ObjectHeader* header);

// Writes a new file for `path` (a fresh inode, so anybody still using the old
// one is not disturbed): created with exactly `mode` and the directory's
// ownership, `size` bytes long, filled by `fill`, with this process's holder
// lock taken when `hold` (a main file), then renamed over `path`. Call under
// CreationLock. An empty result leaves errno set.
UniqueFd CreateFreshFile(const std::string& path, mode_t mode, size_t size, const ObjectDirectory& directory,
                         bool hold, const std::function<bool(int)>& fill);

// A name no other process uses for a file being made in `directory`, to be
// renamed into place.
std::string TemporaryName(const std::string& directory, const char* what);
// Removes a temporary file that did not make it into place, keeping errno.
void DiscardTemporary(const std::string& temporary);

// A lock of the first byte of a file, as an open-file-description lock (owned
// by the open file, not the process, so threads with descriptors of their own
// exclude each other, and never mixed up with the locks a library of the
// process takes on the same file): the holders' lock, the creators' lock, a
// mutex's ownership.
struct flock FirstByteLock(short type);

// Opens a companion file of an object (the pipe or lock file beside its main
// file), never following a link and never blocking. Empty with errno set.
UniqueFd OpenCompanion(const std::string& path, int flags);

// The file name of an event's signal socket: the stem's own, or a digest of
// it when the stem would not fit a socket address.
std::string SignalSocketName(const std::string& stem);

// A Win32 error code for an errno value.
DWORD ErrorFromErrno(int error);

}  // namespace ztq::platform
