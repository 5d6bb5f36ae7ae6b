#include "platform/files/folder_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace ztq::platform {

UniqueFd OpenInItsFolder(const std::string& hostPath, int flags) {
  std::string::size_type slash = hostPath.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
  std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    errno = EISDIR;
    return UniqueFd();
  }
  UniqueFd directory(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid()) return UniqueFd();
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd = syscall(SYS_openat2, directory.get(), name.c_str(), &how, sizeof how);
  if (fd < 0 && (errno == ENOSYS || errno == EPERM)) {
    // A kernel before 5.6 (or a filter that forbids the call): no link at all.
    fd = openat(directory.get(), name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW);
  }
  return UniqueFd(static_cast<int>(fd));
}

}  // namespace ztq::platform
