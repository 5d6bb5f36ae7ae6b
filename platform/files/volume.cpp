#include "platform/files/volume.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/files/change_watch.h"
#include "platform/core/process_generation.h"
#include "platform/core/win32_types.h"

namespace ztq::platform {
namespace {

// Mountinfo escapes blanks, tabs, newlines and backslashes as \ooo.
std::string UnescapeOctal(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && text.size() >= i + 4 && text[i + 1] >= '0' && text[i + 1] <= '3' && text[i + 2] >= '0' && text[i + 2] <= '7' &&
        text[i + 3] >= '0' && text[i + 3] <= '7') {
      out += static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// udev escapes label bytes outside a safe set as \xHH.
std::string UnescapeHex(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && text.size() >= i + 4 && text[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool ReadFlag(const std::string& path) {
  std::ifstream file(path);
  int value = 0;
  return file >> value && value == 1;
}

std::string Resolved(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

unsigned DeclaredType(const std::string& type) {
  if (type == "fixed") return DRIVE_FIXED;
  if (type == "removable") return DRIVE_REMOVABLE;
  if (type == "cdrom") return DRIVE_CDROM;
  if (type == "remote") return DRIVE_REMOTE;
  if (type == "ramdisk") return DRIVE_RAMDISK;
  return DRIVE_UNKNOWN;
}

std::string ReadAll(const char* path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The mount that holds a resolved path, and whether its device is removable
// (asked only when `removable` is given), from the kept mount table.
std::optional<MountEntry> MountHoldingNow(const std::string& resolvedPath, bool* removable);
// The resolved path of a drive's directory, whose identity is `st`.
std::string ResolvedDirectory(const std::string& directory, const struct stat& st);

}  // namespace

std::vector<MountEntry> ParseMountInfo(const std::string& text) {
  std::vector<MountEntry> mounts;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::istringstream words(line);
    std::string id, parent, device, root, mountPoint, options, word;
    if (!(words >> id >> parent >> device >> root >> mountPoint >> options)) continue;
    while (words >> word && word != "-") {
    }
    if (word != "-") continue;
    MountEntry entry;
    std::string source;
    if (!(words >> entry.fsType)) continue;
    words >> source;
    unsigned major = 0, minor = 0;
    char colon = 0;
    std::istringstream numbers(device);
    if (!(numbers >> major >> colon >> minor) || colon != ':') continue;
    entry.major = major;
    entry.minor = minor;
    entry.mountPoint = UnescapeOctal(mountPoint);
    entry.source = UnescapeOctal(source);
    mounts.push_back(entry);
  }
  return mounts;
}

std::optional<MountEntry> MountHolding(const std::string& resolvedPath, const std::vector<MountEntry>& mounts) {
  std::optional<MountEntry> best;
  for (const MountEntry& mount : mounts) {
    const std::string& point = mount.mountPoint;
    bool holds = point == "/" || resolvedPath == point ||
                 (resolvedPath.size() > point.size() && resolvedPath.compare(0, point.size(), point) == 0 &&
                  resolvedPath[point.size()] == '/');
    if (holds && (!best || point.size() >= best->mountPoint.size())) best = mount;
  }
  return best;
}

unsigned DriveTypeOfFilesystem(const std::string& fsType, bool removableDevice) {
  static const char* const kOptical[] = {"iso9660", "udf"};
  static const char* const kNetwork[] = {"nfs",  "nfs4",   "cifs",      "smb3",    "smbfs",    "ncpfs",
                                         "afs",  "9p",     "ceph",      "glusterfs", "lustre", "gfs2",
                                         "ocfs2", "coda",  "davfs",     "fuse.sshfs", "fuse.rclone",
                                         "fuse.davfs2", "fuse.s3fs", "fuse.glusterfs", "fuse.ceph"};
  static const char* const kMemory[] = {"tmpfs", "ramfs"};
  for (const char* type : kOptical)
    if (fsType == type) return DRIVE_CDROM;
  for (const char* type : kNetwork)
    if (fsType == type) return DRIVE_REMOTE;
  for (const char* type : kMemory)
    if (fsType == type) return DRIVE_RAMDISK;
  return removableDevice ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

bool RemovableDevice(unsigned major, unsigned minor, const std::string& sysRoot) {
  if (major == 0) return false;  // no block device behind the filesystem
  // The kernel follows the device's link itself (and ".." from where it
  // leads): resolving the deep sysfs path here first would cost a system
  // call per component, on every drive-type query.
  std::string device = sysRoot + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
  struct stat st {};
  if (stat(device.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (stat((device + "/removable").c_str(), &st) == 0) return ReadFlag(device + "/removable");
  // A partition: the flag is the disk's, one level up.
  return ReadFlag(device + "/../removable");
}

std::string LabelOfDevice(unsigned major, unsigned minor, const std::string& source, const std::string& labelDirectory) {
  DIR* dir = opendir(labelDirectory.c_str());
  if (dir == nullptr) return {};
  std::string sourceNode = source.rfind("/dev/", 0) == 0 ? Resolved(source) : std::string();
  std::string label;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string link = labelDirectory + "/" + name;
    struct stat st {};
    bool sameDevice = major != 0 && stat(link.c_str(), &st) == 0 && S_ISBLK(st.st_mode) &&
                      ::major(st.st_rdev) == major && ::minor(st.st_rdev) == minor;
    bool sameNode = !sourceNode.empty() && Resolved(link) == sourceNode;
    if (sameDevice || sameNode) {
      label = UnescapeHex(name);
      break;
    }
  }
  closedir(dir);
  return label;
}

VolumeFacts DescribeVolume(const DriveMapping& drive, bool withLabel) {
  VolumeFacts facts;
  struct stat st {};
  facts.present = stat(drive.directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  std::string resolved = facts.present ? ResolvedDirectory(drive.directory, st) : std::string();
  facts.present = !resolved.empty();
  facts.driveType = drive.type.empty() ? DRIVE_NO_ROOT_DIR : DeclaredType(drive.type);
  facts.fileSystem = drive.fileSystem;
  facts.label = drive.label;
  if (!facts.present) return facts;
  bool removable = false;
  std::optional<MountEntry> mount = MountHoldingNow(resolved, drive.type.empty() ? &removable : nullptr);
  if (drive.type.empty()) facts.driveType = mount ? DriveTypeOfFilesystem(mount->fsType, removable) : DRIVE_FIXED;
  if (drive.fileSystem.empty() && mount) facts.fileSystem = Upper(mount->fsType);
  if (withLabel && !drive.labelDeclared && mount) facts.label = LabelOfDevice(mount->major, mount->minor, mount->source);
  if (facts.label.size() > kMaxLabelLength) facts.label.resize(kMaxLabelLength);
  return facts;
}

namespace {

// The mount table is read and parsed again only when it has changed: the
// change watch (change_watch.h) tells, from the kernel's mark on
// /proc/self/mountinfo after every mount or unmount in the process's
// namespace. Every drive-type and volume query needs the table, and a walk of
// the drive table makes many. Each process keeps its own descriptor (a child
// made by fork opens a new one). The removable flags of the mounted devices
// are kept with the table: a device number names another device only after
// its filesystems were unmounted.
struct MountTableCache {
  std::mutex lock;
  unsigned long owner = 0;  // ProcessGeneration()
  int fd = -1;
  bool loaded = false;
  unsigned long seen = 0;  // the watch's count when the table was read
  std::vector<MountEntry> mounts;
  std::map<std::pair<unsigned, unsigned>, bool> removable;
};

MountTableCache& TheMountTable() {
  static auto* cache = new MountTableCache;  // never destroyed: queries may run during exit
  return *cache;
}

bool ReadMountTable(int fd, std::string* text) {
  if (lseek(fd, 0, SEEK_SET) != 0) return false;
  text->clear();
  char buffer[16384];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    text->append(buffer, static_cast<size_t>(got));
  }
}

// Whether the cached table is current; false when there is no descriptor to
// read it from. Called with the lock held.
bool RefreshMountTable(MountTableCache& cache) {
  if (cache.owner != ProcessGeneration()) {
    if (cache.fd >= 0) close(cache.fd);  // the parent's description; this process opens its own
    cache.owner = ProcessGeneration();
    cache.fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    cache.loaded = false;
  }
  if (cache.fd < 0) return false;
  // Looked at before the table is read: a change after it moves the count on.
  unsigned long changes = LookForChanges(nullptr).mounts;
  if (!cache.loaded || changes != cache.seen) {
    cache.loaded = false;
    cache.removable.clear();
    std::string text;
    if (!ReadMountTable(cache.fd, &text)) return false;
    cache.mounts = ParseMountInfo(text);
    cache.loaded = true;
    cache.seen = changes;
  }
  return true;
}

std::optional<MountEntry> MountHoldingNow(const std::string& resolvedPath, bool* removable) {
  MountTableCache& cache = TheMountTable();
  std::lock_guard<std::mutex> guard(cache.lock);
  if (!RefreshMountTable(cache)) {
    std::optional<MountEntry> mount = MountHolding(resolvedPath, ParseMountInfo(ReadAll("/proc/self/mountinfo")));
    if (removable != nullptr && mount) *removable = RemovableDevice(mount->major, mount->minor);
    return mount;
  }
  std::optional<MountEntry> mount = MountHolding(resolvedPath, cache.mounts);
  if (removable != nullptr && mount) {
    auto key = std::make_pair(mount->major, mount->minor);
    auto found = cache.removable.find(key);
    if (found == cache.removable.end())
      found = cache.removable.emplace(key, RemovableDevice(mount->major, mount->minor)).first;
    *removable = found->second;
  }
  return mount;
}

// The resolved paths of drive directories, each with the identity of the
// directory it led to: while the directory found at the path is the same
// one, resolving the path again (a system call per component) would lead to
// the same place.
struct ResolvedDirectories {
  std::mutex lock;
  struct Entry {
    dev_t device;
    ino_t inode;
    std::string resolved;
  };
  std::map<std::string, Entry> byDirectory;
};

std::string ResolvedDirectory(const std::string& directory, const struct stat& st) {
  static auto* cache = new ResolvedDirectories();
  {
    std::lock_guard<std::mutex> guard(cache->lock);
    auto found = cache->byDirectory.find(directory);
    if (found != cache->byDirectory.end() && found->second.device == st.st_dev && found->second.inode == st.st_ino)
      return found->second.resolved;
  }
  std::string resolved = Resolved(directory);
  struct stat there {};
  // Kept only when the resolution leads to that same directory.
  if (resolved.empty() || stat(resolved.c_str(), &there) != 0 || there.st_dev != st.st_dev || there.st_ino != st.st_ino)
    return resolved;
  std::lock_guard<std::mutex> guard(cache->lock);
  if (cache->byDirectory.size() >= 64) cache->byDirectory.clear();
  cache->byDirectory[directory] = {st.st_dev, st.st_ino, resolved};
  return resolved;
}

}  // namespace

}  // namespace ztq::platform
