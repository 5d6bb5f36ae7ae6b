#include "host/daemon/prefix_setup.h"

#include <dirent.h>
#include <pwd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/prefix/prefix.h"

namespace ztq::host {

namespace {

constexpr const char* kStateDirectory = "snmp";
constexpr const char* kStateFile = "ztq-snmpd.conf";

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Makes `path` (its parents as the platform makes them) unless it is there;
// records it when made.
bool MakeDirectory(const std::string& path, unsigned mode, const char* what, ServicePrefix& prefix, std::string& why) {
  if (Exists(path)) {
    if (IsDirectory(path)) return true;
    why = std::string(what) + " " + path + " is not a directory";
    return false;
  }
  errno = 0;
  if (!platform::MakeDirectories(path, mode)) {
    why = std::string(what) + " " + path + " cannot be made: " + std::strerror(errno != 0 ? errno : ENOTDIR);
    return false;
  }
  prefix.created.push_back(path);
  return true;
}

bool Usable(const std::string& path, const char* what, std::string& why) {
  if (!IsDirectory(path)) {
    why = std::string(what) + " " + path + " is not a directory";
    return false;
  }
  if (access(path.c_str(), R_OK | W_OK | X_OK) != 0) {
    why = std::string(what) + " " + path + " is not usable by uid " + std::to_string(geteuid()) + ": " +
          std::strerror(errno) + " (it must be readable, writable and searchable by the service's account)";
    return false;
  }
  return true;
}

// The entries below `directory`, links not followed.
std::set<std::string> EntriesBelow(const std::string& directory) {
  std::set<std::string> entries;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(directory, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    entries.insert(it->path().string());
  return entries;
}

bool GiveAway(const std::string& path, const Account& account, bool directory, std::string& why) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (directory ? O_DIRECTORY : 0));
  uid_t owner = account.changeUser ? account.uid : static_cast<uid_t>(-1);
  if (fd < 0 || fchown(fd, owner, account.gid) != 0) {
    why = "cannot give " + path + " to " + AccountText(account) + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  close(fd);
  return true;
}

}  // namespace

bool PreparePrefix(ServicePrefix& prefix, std::string& why) {
  prefix.path = platform::PrefixPath();
  prefix.stateDir = prefix.path + "/" + kStateDirectory;
  if (!MakeDirectory(prefix.path, 0755, "the prefix", prefix, why) ||
      !MakeDirectory(prefix.stateDir, 0700, "the state directory", prefix, why))
    return false;
  prefix.stateBefore = EntriesBelow(prefix.stateDir);
  std::string state = prefix.stateDir + "/" + kStateFile;
  if (Exists(state) && access(state.c_str(), R_OK | W_OK) != 0) {
    why = "the SNMP state " + state + " cannot be read and written by uid " + std::to_string(geteuid()) + ": " +
          std::strerror(errno) + " (give it to the service's account)";
    return false;
  }
  return true;
}

namespace {

// The first uid of people's accounts: login.defs' UID_MIN, else 1000.
uid_t FirstPersonUid() {
  std::ifstream defs("/etc/login.defs");
  std::string line;
  while (std::getline(defs, line)) {
    std::istringstream words(line);
    std::string key;
    unsigned long value = 0;
    if (words >> key && key == "UID_MIN" && words >> value && value > 0) return static_cast<uid_t>(value);
  }
  return 1000;
}

}  // namespace

Account PrefixOwner(const ServicePrefix& prefix) {
  Account owner;
  struct stat st {};
  if (stat(prefix.path.c_str(), &st) != 0 || st.st_uid == 0 || st.st_uid >= FirstPersonUid()) return owner;
  // Its name, for its supplementary groups; an owner without one is left
  // as it is.
  const passwd* entry = getpwuid(st.st_uid);
  if (entry == nullptr) return owner;
  owner.uid = st.st_uid;
  owner.gid = entry->pw_gid;
  owner.name = entry->pw_name;
  owner.changeUser = true;
  owner.changeGroup = true;
  return owner;
}

bool HandOverPrefix(const ServicePrefix& prefix, const Account& account, std::string& why) {
  if (!account.changes() || geteuid() != 0) return true;
  for (const std::string& path : prefix.created)
    if (!GiveAway(path, account, true, why)) return false;
  // What net-snmp made in the state directory while it read the state as
  // root (its certificate indexes, say): new, root's, and no link.
  for (const std::string& path : EntriesBelow(prefix.stateDir)) {
    struct stat st {};
    if (prefix.stateBefore.count(path) != 0 || lstat(path.c_str(), &st) != 0 || st.st_uid != 0) continue;
    if (!S_ISDIR(st.st_mode) && !(S_ISREG(st.st_mode) && st.st_nlink == 1)) continue;
    if (!GiveAway(path, account, S_ISDIR(st.st_mode), why)) return false;
  }
  return true;
}

bool CheckPrefixUsable(const ServicePrefix& prefix, std::string& why) {
  return Usable(prefix.path, "the prefix", why) && Usable(prefix.stateDir, "the state directory", why);
}

std::vector<std::string> EntriesNotWritable(const ServicePrefix& prefix) {
  std::vector<std::string> entries;
  DIR* directory = opendir(prefix.path.c_str());
  if (directory == nullptr) return entries;
  while (const dirent* entry = readdir(directory)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = prefix.path + "/" + name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
    if (access(path.c_str(), W_OK) != 0) entries.push_back(path);
  }
  closedir(directory);
  return entries;
}

}  // namespace ztq::host
