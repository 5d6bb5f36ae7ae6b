#include "platform/files/dos_path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "platform/files/change_watch.h"
#include "platform/prefix/prefix.h"

namespace ztq::platform {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `directory` named `component` without regard to case.
std::string MatchComponent(const std::string& directory, const std::string& component) {
  if (Exists(directory + "/" + component)) return component;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return component;
  std::string found = component;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, component.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

const char* const kDriveTypeNames[] = {"fixed", "removable", "cdrom", "remote", "ramdisk"};

bool KnownDriveType(const std::string& type) {
  for (const char* name : kDriveTypeNames)
    if (type == name) return true;
  return false;
}

// \040 (any three octal digits) and \\ in a directory or declared text.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && IsOctal(text[i + 1]) &&
               IsOctal(text[i + 2]) && IsOctal(text[i + 3])) {
      out += static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// One line of the drives file; false when it is malformed.
bool ParseDriveLine(const std::string& letter, std::istringstream& words, DriveMapping* mapping) {
  char l = letter.size() == 2 && letter[1] == ':' ? static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0]))) : 0;
  std::string directory;
  words >> directory;
  directory = Unescape(directory);
  if (l < 'A' || l > 'Z' || directory.empty() || directory[0] != '/') return false;
  *mapping = DriveMapping{l, directory, "", "", "", false};
  std::string word;
  while (words >> word) {
    if (word.rfind("label=", 0) == 0) {
      mapping->label = Unescape(word.substr(6));
      mapping->labelDeclared = true;
    } else if (word.rfind("filesystem=", 0) == 0) {
      mapping->fileSystem = Unescape(word.substr(11));
      if (mapping->fileSystem.empty()) return false;
    } else if (mapping->type.empty() && KnownDriveType(word)) {
      mapping->type = word;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

namespace {

// The drives file as it was last read: which prefix, and the file's identity
// (absent, or device, inode, size and modification time), so that the file is
// read again only when an administrator changed it.
struct DriveMapCache {
  std::mutex lock;
  std::string prefix;
  bool present = false;
  struct stat identity {};
  std::shared_ptr<const DriveMap> map;
  unsigned long generations = 0;
  unsigned long seen = 0;  // the watch's count when the file was last checked
};

// A file changed within the last two seconds may change again within the
// filesystem's time granularity without its identity moving, so it is not
// trusted to be unchanged (the same rule git uses for its index).
bool RecentlyChanged(const struct stat& file) {
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - file.st_mtim.tv_sec < 2 || now.tv_sec - file.st_ctim.tv_sec < 2;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  if (RecentlyChanged(b)) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::vector<DriveMapping> ReadDriveMap(const std::string& prefix, const std::string& driveC) {
  std::vector<DriveMapping> drives;
  drives.push_back({'C', driveC, "", "", "", false});
  std::ifstream map(prefix + "/drives");
  std::string line;
  int lineNumber = 0;
  while (std::getline(map, line)) {
    ++lineNumber;
    std::istringstream words(line);
    std::string letter;
    words >> letter;
    if (letter.empty() || letter[0] == '#') continue;
    DriveMapping mapping;
    if (!ParseDriveLine(letter, words, &mapping)) {
      std::fprintf(stderr,
                   "ztqagent: %s/drives line %d: expected \"X: /directory [type] [label=TEXT] [filesystem=TEXT]\", "
                   "skipped\n",
                   prefix.c_str(), lineNumber);
      continue;
    }
    bool replaced = false;
    for (DriveMapping& d : drives)
      if (d.letter == mapping.letter) {
        d = mapping;
        replaced = true;
      }
    if (!replaced) drives.push_back(mapping);
  }
  std::sort(drives.begin(), drives.end(), [](const DriveMapping& a, const DriveMapping& b) { return a.letter < b.letter; });
  return drives;
}


}  // namespace

std::shared_ptr<const DriveMap> CurrentDriveMap() {
  std::string prefix = PrefixDirectory();
  if (prefix.empty()) return nullptr;
  static DriveMapCache cache;
  // While the watch saw nothing of the file, the file is as it was read.
  ChangeCounts changes = LookForChanges(&prefix);
  {
    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache.map != nullptr && cache.prefix == prefix && changes.driveMapWatched && changes.driveMap == cache.seen)
      return cache.map;
  }
  std::string mapFile = prefix + "/drives";
  struct stat identity {};
  bool present = stat(mapFile.c_str(), &identity) == 0;
  std::lock_guard<std::mutex> guard(cache.lock);
  cache.seen = changes.driveMap;
  if (cache.map == nullptr || cache.prefix != prefix || cache.present != present ||
      (present && !SameFile(cache.identity, identity))) {
    std::string driveC = prefix + "/drive_c";
    MakeDirectories(driveC);
    auto map = std::make_shared<DriveMap>();
    map->drives = ReadDriveMap(prefix, driveC);
    map->generation = ++cache.generations;
    cache.map = std::move(map);
    cache.prefix = prefix;
    cache.present = present;
    cache.identity = identity;
  }
  return cache.map;
}

const DriveMapping* FindDriveIn(const DriveMap& map, char letter) {
  char l = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (const DriveMapping& d : map.drives)
    if (d.letter == l) return &d;
  return nullptr;
}

std::optional<DriveMapping> FindDrive(char letter) {
  std::shared_ptr<const DriveMap> map = CurrentDriveMap();
  const DriveMapping* drive = map != nullptr ? FindDriveIn(*map, letter) : nullptr;
  if (drive == nullptr) return std::nullopt;
  return *drive;
}

bool IsDriveRoot(const char* root) {
  if (root == nullptr) return true;
  size_t length = std::strlen(root);
  if (length < 2 || length > 3 || root[1] != ':') return false;
  if (length == 3 && root[2] != '\\' && root[2] != '/') return false;
  return std::isalpha(static_cast<unsigned char>(root[0])) != 0;
}

const DriveMapping* DriveOfRootIn(const DriveMap* map, const char* root) {
  if (map == nullptr || !IsDriveRoot(root)) return nullptr;
  return FindDriveIn(*map, root == nullptr ? 'C' : root[0]);
}

namespace {

// Resolutions of DOS paths that named existing files, for the drive map they
// were made with: most calls name the same few files again and again, and
// matching each component without regard to case costs a system call or a
// directory scan per component.
struct ResolutionCache {
  std::mutex lock;
  unsigned long generation = 0;
  std::unordered_map<std::string, std::string> hostPaths;
};

ResolutionCache& Resolutions() {
  static auto* cache = new ResolutionCache();
  return *cache;
}

// The host path of a DOS path, worked out afresh; `exists` tells whether it
// names something that exists (false for a drive's root, never looked at).
std::string Resolve(const DriveMap& map, const char* dosPath, bool* exists) {
  *exists = false;
  std::string path(dosPath);
  for (char& c : path)
    if (c == '/') c = '\\';
  static const char kSystemRoot[] = "%SystemRoot%";
  if (path.size() >= 12 && strncasecmp(path.c_str(), kSystemRoot, 12) == 0) path = "C:\\WINDOWS" + path.substr(12);
  if (path.rfind("\\\\", 0) == 0) return {};  // UNC and device paths
  char letter = 'C';
  size_t at = 0;
  if (path.size() >= 2 && path[1] == ':') {
    letter = path[0];
    at = 2;
  }
  const DriveMapping* drive = FindDriveIn(map, letter);
  if (drive == nullptr) return {};
  std::vector<std::string_view> parts;
  std::string_view rest(path);
  while (at <= rest.size()) {
    size_t end = rest.find('\\', at);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view component = rest.substr(at, end - at);
    at = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (parts.empty()) return {};
      parts.pop_back();
      continue;
    }
    parts.push_back(component);
  }
  std::string host = drive->directory;
  if (parts.empty()) return host;  // a drive's root costs no lookup: nothing to remember
  for (std::string_view part : parts) host += "/" + MatchComponent(host, std::string(part));
  *exists = Exists(host);
  return host;
}

}  // namespace

std::string HostPathOf(const char* dosPath, bool* remembered) {
  if (remembered != nullptr) *remembered = false;
  if (dosPath == nullptr) return {};
  std::shared_ptr<const DriveMap> map = CurrentDriveMap();
  if (map == nullptr) return {};
  ResolutionCache& cache = Resolutions();
  {
    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache.generation != map->generation) {
      cache.hostPaths.clear();
      cache.generation = map->generation;
    }
    auto found = cache.hostPaths.find(dosPath);
    if (found != cache.hostPaths.end()) {
      // Still there: a fresh resolution would find the same file.
      if (remembered != nullptr) {
        *remembered = true;
        return found->second;
      }
      if (Exists(found->second)) return found->second;
      cache.hostPaths.erase(found);
    }
  }
  bool exists = false;
  std::string host = Resolve(*map, dosPath, &exists);
  if (exists) {
    constexpr size_t kMaxResolutions = 256;
    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache.generation == map->generation) {
      if (cache.hostPaths.size() >= kMaxResolutions) cache.hostPaths.clear();
      cache.hostPaths[dosPath] = host;
    }
  }
  return host;
}

std::string HostPathOf(const char* dosPath) { return HostPathOf(dosPath, nullptr); }

void ForgetHostPath(const char* dosPath) {
  if (dosPath == nullptr) return;
  ResolutionCache& cache = Resolutions();
  std::lock_guard<std::mutex> guard(cache.lock);
  cache.hostPaths.erase(dosPath);
}

}  // namespace ztq::platform
