// The fresh installation every new prefix starts as (machine_seed.h).
//
// When the registry database of a prefix is created, the layer writes in the
// same transaction what the operating system and the installer of ztqagent
// would have written, so that a new machine answers every variable; values
// that an administrator later removes stay removed. docs/installation.md
// lists the values. The operating-system values describe the running Linux
// system: the product name is PRETTY_NAME of /etc/os-release, the version
// "major.minor" of the kernel release and the build number its third number,
// as GetVersionExA reports them.
#include "platform/registry/machine_seed.h"

#include <dlfcn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/prefix/prefix.h"

namespace ztq::platform {
namespace {

using registry::Database;
using registry::KeyId;
using registry::Sql;
using registry::Statement;

constexpr char kAgentLibrary[] = "libztqagent.so";
constexpr DWORD kDefaultDrivePollFrequency = 60;

struct KernelRelease {
  unsigned major = 0, minor = 0, build = 0;
  std::string sysname = "Linux";
};

KernelRelease RunningKernel() {
  KernelRelease release;
  utsname uts {};
  if (uname(&uts) == 0) {
    std::sscanf(uts.release, "%u.%u.%u", &release.major, &release.minor, &release.build);
    release.sysname = uts.sysname;
  }
  return release;
}

// PRETTY_NAME of /etc/os-release, unquoted; the kernel's name without one.
std::string OperatingSystemName(const KernelRelease& kernel) {
  std::ifstream file("/etc/os-release");
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    std::string value = line.substr(12);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (!value.empty()) return value;
  }
  return kernel.sysname;
}

// The agent library beside this library (the layer), if it is there.
std::string AgentLibraryPath() {
  Dl_info info {};
  if (dladdr(reinterpret_cast<void*>(&AgentLibraryPath), &info) == 0 || info.dli_fname == nullptr) return {};
  std::string self = info.dli_fname;
  size_t slash = self.find_last_of('/');
  std::string candidate = (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/" + kAgentLibrary;
  char resolved[PATH_MAX];
  if (realpath(candidate.c_str(), resolved) == nullptr) return {};
  return resolved;
}

// prefix/drive_c/WINDOWS/System32/libztqagent.so -> the real library, so that
// "Pathname" names a file of the machine with the library's version and date.
void LinkAgentLibrary(const std::string& prefix) {
  std::string library = AgentLibraryPath();
  if (library.empty()) return;
  std::string system32 = prefix + "/drive_c/WINDOWS/System32";
  if (!MakeDirectories(system32)) return;
  std::string link = system32 + "/" + kAgentLibrary;
  struct stat st {};
  if (lstat(link.c_str(), &st) == 0) return;  // something is there already: keep it
  if (symlink(library.c_str(), link.c_str()) != 0)
    std::fprintf(stderr, "ztqagent: cannot link %s to %s\n", link.c_str(), library.c_str());
}

LSTATUS FindOrCreateKey(Database& db, const std::string& path, KeyId* key) {
  KeyId current = registry::kLocalMachineId;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    Statement find = db.Use(Sql::kFindChild);
    int rc = find.Bind(1, current).Bind(2, part).Step();
    if (rc == SQLITE_ROW) {
      current = find.Integer(0);
      continue;
    }
    if (rc != SQLITE_DONE) return db.Status(rc);
    Statement insert = db.Use(Sql::kInsertKey);
    insert.Bind(1, current).Bind(2, part).BindNull(3).Bind(4, registry::FileTimeNow());
    LSTATUS status = db.Status(insert.Step());
    if (status != ERROR_SUCCESS) return status;
    current = db.LastInsertId();
  }
  *key = current;
  return ERROR_SUCCESS;
}

LSTATUS WriteValue(Database& db, const SeedValue& value) {
  KeyId key = 0;
  LSTATUS status = FindOrCreateKey(db, value.key, &key);
  if (status != ERROR_SUCCESS) return status;
  Statement upsert = db.Use(Sql::kUpsertValue);
  upsert.Bind(1, key).Bind(2, value.name).Bind(3, static_cast<int64_t>(value.type));
  if (value.type == REG_DWORD)
    upsert.BindBlob(4, &value.number, sizeof value.number);
  else
    upsert.BindBlob(4, value.text.c_str(), value.text.size() + 1);
  return db.Status(upsert.Step());
}

}  // namespace

std::vector<SeedValue> FreshMachineValues() {
  KernelRelease kernel = RunningKernel();
  std::string product = OperatingSystemName(kernel);
  std::string version = std::to_string(kernel.major) + "." + std::to_string(kernel.minor);
  std::string build = std::to_string(kernel.build);
  const std::string nt = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  const std::string windows = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  const std::string agent = "SOFTWARE\\Zentiq\\KEXAgent\\CurrentVersion";
  return {
      // The operating system's own.
      {nt, "ProductName", REG_SZ, product, 0},
      {nt, "CurrentVersion", REG_SZ, version, 0},
      {nt, "CurrentBuildNumber", REG_SZ, build, 0},
      {windows, "ProductName", REG_SZ, product, 0},
      {windows, "Version", REG_SZ, version, 0},
      {windows, "VersionNumber", REG_SZ, version + "." + build, 0},
      {"SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "ProductType", REG_SZ, "WinNT", 0},
      // The installer's: the registration with the SNMP service, the agent's file, the alert service's setting.
      {"SYSTEM\\CurrentControlSet\\Services\\SNMP\\Parameters\\ExtensionAgents", "1", REG_SZ, agent, 0},
      {agent, "Pathname", REG_SZ, std::string("%SystemRoot%\\System32\\") + kAgentLibrary, 0},
      {"System\\CurrentControlSet\\Services\\ZTQALERT", "DrivePollFreq", REG_DWORD, "", kDefaultDrivePollFrequency},
  };
}

bool SeedNewMachines() {
  const char* bare = std::getenv("ZTQ_BARE_MACHINE");
  return bare == nullptr || *bare == '\0' || std::strcmp(bare, "0") == 0;
}

LSTATUS SeedNewMachine(Database& db, const std::string& prefix) {
  for (const SeedValue& value : FreshMachineValues()) {
    LSTATUS status = WriteValue(db, value);
    if (status != ERROR_SUCCESS) return status;
  }
  LinkAgentLibrary(prefix);
  return ERROR_SUCCESS;
}

}  // namespace ztq::platform
