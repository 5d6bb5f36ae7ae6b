#include "host/state/persistent_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "host/snmp/netsnmp.h"

namespace ztq::host {

namespace {

// A store under way: the new file and whether every write reached it.
struct Store {
  std::string path;
  std::string next;
  int fd = -1;
  int error = 0;
  std::string pending;  // createUser lines still to take effect
};

std::map<std::string, Store> stores;  // by type
int failedStores = 0;

std::string PersistentPath(const char* type) {
  return std::string(get_persistent_directory()) + "/" + type + ".conf";
}

bool StoresDisabled() {
  return netsnmp_ds_get_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE) ||
         netsnmp_ds_get_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE);
}

bool WriteAll(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

std::string Line(const char* line) {
  std::string text = line != nullptr ? line : "";
  if (text.empty() || text.back() != '\n') text += '\n';
  return text;
}

// The owner the new file gets when the service runs as root: the state
// directory's.
void GiveToDirectoryOwner(int fd, const std::string& path) {
  if (geteuid() != 0) return;
  std::string directory = path.substr(0, path.rfind('/'));
  struct stat st {};
  if (stat(directory.c_str(), &st) == 0 && fchown(fd, st.st_uid, st.st_gid) != 0)
    snmp_log(LOG_WARNING, "cannot give %s to uid %d: %s\n", path.c_str(), static_cast<int>(st.st_uid),
             std::strerror(errno));
}

void SyncDirectory(const std::string& path) {
  std::string directory = path.substr(0, path.rfind('/'));
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The name a "createUser [-e ENGINEID] NAME ..." line creates, or "".
std::string CreatedUser(const std::string& line) {
  std::istringstream words(line);
  std::string word;
  words >> word;
  if (word != "createUser") return "";
  words >> word;
  if (word == "-e") words >> word >> word;
  return word;
}

bool UserKnown(const std::string& name) {
  for (usmUser* user = usm_get_userList(); user != nullptr; user = user->next)
    if (user->name != nullptr && name == user->name) return true;
  return false;
}

// "createUser" lines added to the file while the service ran (by
// --create-v3-user) are carried into the new file, to become users at the
// next start or reload; those of users that exist now have done so, and
// their pass phrases leave the file.
std::string PendingUsers(const std::string& path) {
  std::ifstream in(path);
  std::string pending;
  std::string line;
  while (std::getline(in, line)) {
    std::string name = CreatedUser(line);
    if (!name.empty() && !UserKnown(name)) pending += line + "\n";
  }
  return pending;
}

void Begin(const char* type) {
  Store store;
  store.path = PersistentPath(type);
  store.next = store.path + ".new";
  unlink(store.next.c_str());
  store.fd = open(store.next.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (store.fd < 0) store.error = errno;
  store.pending = PendingUsers(store.path);
  stores[type] = store;
}

void Commit(const char* type) {
  auto found = stores.find(type);
  if (found == stores.end()) return;
  Store store = found->second;
  stores.erase(found);
  if (store.fd >= 0) {
    if (store.error == 0 && fsync(store.fd) != 0) store.error = errno;
    if (store.error == 0) GiveToDirectoryOwner(store.fd, store.next);
    if (close(store.fd) != 0 && store.error == 0) store.error = errno;
  }
  if (store.error == 0 && rename(store.next.c_str(), store.path.c_str()) != 0) store.error = errno;
  if (store.error != 0) {
    ++failedStores;
    unlink(store.next.c_str());
    snmp_log(LOG_ERR, "cannot store the SNMP state in %s: %s; the state stored before stays\n", store.path.c_str(),
             std::strerror(store.error));
    return;
  }
  SyncDirectory(store.path);
}

// A line stored outside a whole store: appended, as net-snmp does.
void Append(const char* type, const char* line) {
  std::string path = PersistentPath(type);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) GiveToDirectoryOwner(fd, path);
  if (fd < 0 || !WriteAll(fd, Line(line)) || fsync(fd) != 0)
    snmp_log(LOG_ERR, "cannot store a line of the SNMP state in %s: %s\n", path.c_str(), std::strerror(errno));
  if (fd >= 0) close(fd);
}

const char kHeader[] =
    "#\n# ztq-snmpd's SNMP state: engine ID, boots, SNMPv3 users (their localized keys).\n"
    "# Written by the service at every store: do not edit it while the service runs.\n"
    "# A \"createUser\" line added here (ztq-snmpd --create-v3-user) becomes a\n"
    "# user with localized keys at the next start, and leaves the file then.\n#\n";

}  // namespace

int FailedStores() { return failedStores; }

}  // namespace ztq::host

using namespace ztq::host;

extern "C" {

void snmp_save_persistent(const char* type) {
  if (type == nullptr || StoresDisabled()) return;
  Begin(type);
  read_config_store(type, kHeader);
  const std::string pending = stores[type].pending;
  if (!pending.empty()) read_config_store(type, pending.c_str());
}

void read_config_store(const char* type, const char* line) {
  if (type == nullptr) return;
  auto found = stores.find(type);
  if (found == stores.end()) {
    Append(type, line);
    return;
  }
  Store& store = found->second;
  if (store.fd >= 0 && store.error == 0 && !WriteAll(store.fd, Line(line))) store.error = errno;
}

void snmp_clean_persistent(const char* type) {
  if (type == nullptr) return;
  Commit(type);
}

}  // extern "C"
