#include "tools/healthwatch/root_sources_publisher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "maker/live/rootsources/root_sources.h"
#include "platform/core/unique_fd.h"

namespace ztq::healthwatch {
namespace {

constexpr mode_t kFolderMode = 0750;
constexpr mode_t kFileMode = 0640;

using Descriptor = ztq::platform::UniqueFd;

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

bool WriteAll(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool PublishRootSources(const std::string& prefix, const std::string& text, std::string* error) {
  std::string relative = maker::live::kRootSourcesFile;
  std::string folderName = relative.substr(0, relative.find('/'));
  std::string fileName = relative.substr(relative.find('/') + 1);
  Descriptor machine(open(prefix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (machine.get() < 0) return Fail(error, prefix);
  struct stat st {};
  if (fstat(machine.get(), &st) != 0) return Fail(error, prefix);
  gid_t group = st.st_gid;
  std::string folderPath = prefix + "/" + folderName;
  if (mkdirat(machine.get(), folderName.c_str(), kFolderMode) != 0 && errno != EEXIST) return Fail(error, folderPath);
  // A link in its place is refused; a folder another account made is taken
  // over before anything is written in it.
  Descriptor folder(openat(machine.get(), folderName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.get() < 0) return Fail(error, folderPath + " (a folder, not a link)");
  if (fstat(folder.get(), &st) != 0) return Fail(error, folderPath);
  if ((st.st_uid != geteuid() || st.st_gid != group) && fchown(folder.get(), geteuid(), group) != 0)
    return Fail(error, folderPath + ": cannot be made this account's own");
  if ((st.st_mode & 07777) != kFolderMode && fchmod(folder.get(), kFolderMode) != 0)
    return Fail(error, folderPath);
  // A name of this process's own, made new (O_EXCL): nothing left there is written through.
  std::string temporary = fileName + "." + std::to_string(getpid()) + ".new";
  std::string temporaryPath = folderPath + "/" + temporary;
  unlinkat(folder.get(), temporary.c_str(), 0);
  Descriptor out(openat(folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) return Fail(error, temporaryPath);
  bool written = WriteAll(out.get(), text) && fchown(out.get(), geteuid(), group) == 0 &&
                 fchmod(out.get(), kFileMode) == 0 && fsync(out.get()) == 0;
  if (!written || renameat(folder.get(), temporary.c_str(), folder.get(), fileName.c_str()) != 0) {
    bool result = Fail(error, written ? folderPath + "/" + fileName : temporaryPath);
    unlinkat(folder.get(), temporary.c_str(), 0);
    return result;
  }
  return true;
}

}  // namespace ztq::healthwatch
