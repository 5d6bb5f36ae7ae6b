#include "platform/dos_path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/prefix.h"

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

}  // namespace

std::vector<DriveMapping> MappedDrives() {
  std::vector<DriveMapping> drives;
  std::string prefix = PrefixDirectory();
  if (prefix.empty()) return drives;
  std::string driveC = prefix + "/drive_c";
  MakeDirectories(driveC);
  drives.push_back({'C', driveC, ""});
  std::ifstream map(prefix + "/drives");
  std::string line;
  int lineNumber = 0;
  while (std::getline(map, line)) {
    ++lineNumber;
    std::istringstream words(line);
    std::string letter, directory, type;
    words >> letter;
    if (letter.empty() || letter[0] == '#') continue;
    words >> directory >> type;
    char l = letter.size() == 2 && letter[1] == ':' ? static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0]))) : 0;
    if (l < 'A' || l > 'Z' || directory.empty() || directory[0] != '/') {
      std::fprintf(stderr, "ztqagent: %s/drives line %d: expected \"X: /directory [type]\", skipped\n", prefix.c_str(),
                   lineNumber);
      continue;
    }
    DriveMapping mapping{l, directory, type};
    bool replaced = false;
    for (DriveMapping& d : drives)
      if (d.letter == l) {
        d = mapping;
        replaced = true;
      }
    if (!replaced) drives.push_back(mapping);
  }
  std::sort(drives.begin(), drives.end(), [](const DriveMapping& a, const DriveMapping& b) { return a.letter < b.letter; });
  return drives;
}

std::optional<DriveMapping> FindDrive(char letter) {
  char l = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (const DriveMapping& d : MappedDrives())
    if (d.letter == l) return d;
  return std::nullopt;
}

std::string HostPathOf(const char* dosPath) {
  if (dosPath == nullptr) return {};
  std::string path(dosPath);
  for (char& c : path)
    if (c == '/') c = '\\';
  static const char kSystemRoot[] = "%SystemRoot%";
  if (path.size() >= 12 && strncasecmp(path.c_str(), kSystemRoot, 12) == 0) path = "C:\\WINDOWS" + path.substr(12);
  if (path.rfind("\\\\", 0) == 0) return {};  // UNC and device paths
  char letter = 'C';
  if (path.size() >= 2 && path[1] == ':') {
    letter = path[0];
    path = path.substr(2);
  }
  std::optional<DriveMapping> drive = FindDrive(letter);
  if (!drive) return {};
  std::string host = drive->directory;
  std::stringstream components(path);
  std::string component;
  std::vector<std::string> parts;
  while (std::getline(components, component, '\\')) {
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (parts.empty()) return {};
      parts.pop_back();
      continue;
    }
    parts.push_back(component);
  }
  for (const std::string& part : parts) host += "/" + MatchComponent(host, part);
  return host;
}

}  // namespace ztq::platform
