// Where the named objects of the machine live: files in the prefix's
// objects/ directory. Internal to the layer.
//
// A named object is a set of files sharing one stem, the object's name with
// every character other than A-Z, a-z, 0-9, '_' and '-' escaped as %XX (so a
// name is never a path and two names never share a stem). Its existence is
// tracked with flock: every handle keeps a shared lock on the object's main
// file for its life, and the kernel drops it when the handle is closed or its
// process dies. An object exists while its main file is locked by someone;
// creating and opening happen under one prefix-wide lock, so "is anybody
// holding it" and "now I hold it" are one step.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

#include "platform/unique_fd.h"
#include "platform/win32_types.h"

namespace ztq::platform {

// The longest object name accepted, in characters (Windows' MAX_PATH).
constexpr size_t kMaxObjectName = MAX_PATH;

// The file stem for object `name`; false with ERROR_FILENAME_EXCED_RANGE in
// *error when the name (or its escaped form with the longest suffix the layer
// adds) is too long. The session prefixes "Global\" and "Local\" name the same
// object as the bare name: the emulated machine has one namespace.
bool ObjectStem(const char* name, std::string* stem, DWORD* error);

// The objects/ directory of the current prefix, created when missing; empty
// when the prefix cannot be used.
std::string ObjectDirectory();

// The prefix-wide lock under which objects and sections are created and
// opened. Each instance is its own open file, so threads exclude each other too.
class PrefixLock {
 public:
  explicit PrefixLock(const std::string& objectDirectory);
  bool held() const { return fd_.valid(); }

 private:
  UniqueFd fd_;
};

enum class HoldState { kAbsent, kHeld, kFailed };

// Opens `path` with `flags` and tells whether some handle holds it. When held,
// `fd` is the opened file with a shared lock taken (the caller is now a holder
// too). When absent, `fd` is empty. When failed, errno says why. Call under
// PrefixLock.
HoldState OpenIfHeld(const std::string& path, int flags, UniqueFd* fd);

// Writes a new file for `path` (a fresh inode, so anybody still mapping the
// old one is not disturbed): created with exactly `mode`, `size` bytes long,
// filled by `fill`, shared-locked, then renamed over `path`. Call under
// PrefixLock. An empty result leaves errno set.
UniqueFd CreateFreshFile(const std::string& path, mode_t mode, size_t size, const std::function<bool(int)>& fill);

// A Win32 error code for an errno value.
DWORD ErrorFromErrno(int error);

}  // namespace ztq::platform
