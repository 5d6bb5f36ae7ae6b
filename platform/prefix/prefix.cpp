#include "platform/prefix/prefix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/prefix/prefix_variable.h"
#include "platform/core/test_state.h"

namespace ztq::platform {
namespace {

std::string SystemPrefix() {
  std::lock_guard<std::mutex> guard(Test().controlLock);
  return Test().systemPrefix.empty() ? std::string(kSystemPrefix) : Test().systemPrefix;
}

// The last resort, for an account with no home: a folder in the temporary
// folder ($TMPDIR, else /tmp), where every account may make files, so a name
// another account took first (a link, a folder of its own) is never used.
std::string TemporaryPrefix() {
  const char* folder = std::getenv("TMPDIR");
  std::string base = folder != nullptr && *folder == '/' ? folder : "/tmp";
  return base + "/ztqagent-" + std::to_string(geteuid());
}

// A producer of events under another account finds the service's machine
// without being told: the system prefix wins as soon as it exists.
std::string DefaultPrefix() {
  std::string system = SystemPrefix();
  struct stat st {};
  if (geteuid() == 0 || (stat(system.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return system;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state != '\0')
    return std::string(state) + "/ztqagent";
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return std::string(home) + "/.local/state/ztqagent";
  return TemporaryPrefix();
}

bool OwnedByThisAccountAlone(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

void ReportOnce(const std::string& path, int error) {
  static std::mutex lock;
  static std::set<std::string> reported;
  std::lock_guard<std::mutex> guard(lock);
  if (reported.insert(path).second)
    std::fprintf(stderr, "ztqagent: cannot use prefix directory %s: %s\n", path.c_str(), std::strerror(error));
}

}  // namespace

bool MakeDirectories(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::string::size_type slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(path.substr(0, slash), mode)) return false;
  if (mkdir(path.c_str(), mode) == 0 || errno == EEXIST) return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  return false;
}

void PrefixPathInto(std::string* path) {
  const char* configured = PrefixVariable();
  if (configured != nullptr && *configured != '\0')
    path->assign(configured);
  else
    *path = DefaultPrefix();
  while (path->size() > 1 && path->back() == '/') path->pop_back();
}

std::string PrefixPath() {
  std::string path;
  PrefixPathInto(&path);
  return path;
}

std::string PrefixDirectory() {
  std::string path = PrefixPath();
  // Made (or found) once per process and path: the layer asks on nearly every
  // call, and what lies in the prefix is checked where it is used.
  static std::mutex lock;
  static std::string* made = new std::string();
  {
    std::lock_guard<std::mutex> guard(lock);
    if (!made->empty() && *made == path) return path;
  }
  bool temporary = path == TemporaryPrefix();
  if (!MakeDirectories(path, temporary ? 0700 : 0755)) {
    ReportOnce(path, errno != 0 ? errno : ENOTDIR);
    return {};
  }
  if (temporary && !OwnedByThisAccountAlone(path)) {
    ReportOnce(path, EPERM);
    return {};
  }
  std::lock_guard<std::mutex> guard(lock);
  *made = path;
  return path;
}

std::string PrefixSubdirectory(const char* name) {
  std::string prefix = PrefixDirectory();
  if (prefix.empty()) return {};
  std::string path = prefix + "/" + name;
  if (!MakeDirectories(path)) {
    ReportOnce(path, errno != 0 ? errno : ENOTDIR);
    return {};
  }
  return path;
}

}  // namespace ztq::platform
