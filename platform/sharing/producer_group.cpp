// The producers' group: which group, beside the objects' owner, may use the
// machine's objects of the default security (object_store.h).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/sharing/host.h"
#include "platform/sharing/object_store.h"
#include "platform/sharing/object_segment.h"
#include "platform/core/unique_fd.h"
#include "platform/core/win32_api.h"

namespace {

using ztq::platform::FileModeFor;
using ztq::platform::FileRole;
using ztq::platform::ObjectAccess;
using ztq::platform::ObjectDirectory;

bool EndsWith(const std::string& text, const char* end) {
  size_t n = std::strlen(end);
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// Gives an existing file of the directory its mode under the new setting.
// Only files of the directory's owner (and root's) are touched.
void Readopt(const ObjectDirectory& directory, const std::string& name, ObjectAccess access, FileRole role) {
  std::string path = directory.path + "/" + name;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || (st.st_uid != directory.owner && st.st_uid != 0))
    return;
  ztq::platform::AdoptPath(path, FileModeFor(access, role, directory), directory);
}

// The segment a ".section" file names, given to the group too.
void ReadoptSection(const ObjectDirectory& directory, const std::string& path) {
  ztq::platform::SectionRecord record{};
  if (ztq::platform::ReadSectionRecord(path, directory, &record))
    ztq::platform::ReadoptObjectSegment(record.segment, FileModeFor(ObjectAccess::kDefault, FileRole::kUsable, directory),
                                        directory);
}

void ReadoptObjects(const ObjectDirectory& directory) {
  DIR* listing = opendir(directory.path.c_str());
  if (listing == nullptr) return;
  while (dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (EndsWith(name, ".section")) {
      Readopt(directory, name, ObjectAccess::kDefault, FileRole::kReadable);
      ReadoptSection(directory, directory.path + "/" + name);
      continue;
    }
    if (!EndsWith(name, ".obj")) continue;
    ztq::platform::UniqueFd node(
        open((directory.path + "/" + name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    ztq::platform::ObjectHeader header{};
    if (!node.valid() || pread(node.get(), &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
        header.magic != ztq::platform::kObjectMagic || header.access > static_cast<uint32_t>(ObjectAccess::kWorld))
      continue;
    std::string stem = name.substr(0, name.size() - 4);
    auto access = static_cast<ObjectAccess>(header.access);
    if (header.kind == ztq::platform::kMutexKind) {
      Readopt(directory, name, access, FileRole::kReadable);
      Readopt(directory, stem + ".mutex", access, FileRole::kUsable);
      ztq::platform::MutexRecord record{};
      if (pread(node.get(), &record, sizeof record, sizeof header) == static_cast<ssize_t>(sizeof record))
        ztq::platform::ReadoptObjectSegment(record.markSegment, FileModeFor(access, FileRole::kUsable, directory),
                                            directory);
    } else if (header.kind == ztq::platform::kEventKind) {
      Readopt(directory, ztq::platform::SignalSocketName(stem), access, FileRole::kUsable);
    }
  }
  closedir(listing);
}

}  // namespace

extern "C" BOOL ZtqSetProducerGroup(unsigned int group) {
  ObjectDirectory directory;
  DWORD error = ERROR_SUCCESS;
  if (!ztq::platform::FindObjectDirectory(true, &directory, &error)) {
    SetLastError(error);
    return FALSE;
  }
  if (geteuid() != 0 && geteuid() != directory.owner) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (chown(directory.path.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(group)) != 0 ||
      chmod(directory.path.c_str(), ztq::platform::kSharedDirectoryMode) != 0) {
    SetLastError(ztq::platform::ErrorFromErrno(errno));
    return FALSE;
  }
  directory.group = static_cast<gid_t>(group);
  directory.groupShares = true;
  ReadoptObjects(directory);
  return TRUE;
}
