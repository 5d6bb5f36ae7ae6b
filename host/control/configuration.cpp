#include "host/control/configuration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/control/config_errors.h"
#include "host/snmp/netsnmp.h"

namespace ztq::host {

namespace {

// Writes `text` to a new file only the service may read (it may hold
// SNMPv3 secrets).
bool WritePrivateFile(const std::string& path, const std::string& text) {
  unlink(path.c_str());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t written = 0;
  while (written < text.size()) {
    ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n <= 0) {
      close(fd);
      unlink(path.c_str());
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return close(fd) == 0;
}

}  // namespace

Configuration::Configuration(std::string file, std::string stateDir, Hooks hooks)
    : file_(std::move(file)), stateDir_(std::move(stateDir)), hooks_(std::move(hooks)) {}

bool Configuration::ReadFile(std::string& text, std::string& why) const {
  std::ifstream in(file_, std::ios::binary);
  struct stat st {};
  if (!in || stat(file_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "cannot read the configuration " + file_ + (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
    return false;
  }
  std::ostringstream contents;
  contents << in.rdbuf();
  text = contents.str();
  return true;
}

bool Configuration::ReadAtStart(const char* service, std::string& why) {
  if (hooks_.beforeRead) hooks_.beforeRead();
  int errors = 0;
  std::string first;
  {
    ConfigErrorWatch watch(file_);
    init_snmp(service);
    errors = watch.errors();
    first = watch.first();
  }
  if (errors > 0) {
    why = "the configuration has " + std::to_string(errors) + (errors == 1 ? " error" : " errors") + ", the first: " +
          first;
    return false;
  }
  if (!file_.empty() && !ReadFile(inForce_, why)) return false;
  return true;
}

int Configuration::ReadAgain(const std::string& path, std::string& firstError) {
  netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_OPTIONALCONFIG, path.c_str());
  if (hooks_.beforeRead) hooks_.beforeRead();
  ConfigErrorWatch watch(path);
  update_config();
  firstError = watch.first();
  return watch.errors();
}

bool Configuration::Reload() {
  if (file_.empty()) {
    std::string ignored;
    ReadAgain("", ignored);
    if (hooks_.afterReload) hooks_.afterReload();
    snmp_log(LOG_INFO, "configuration reloaded (no configuration file: the defaults)\n");
    return true;
  }
  std::string text;
  std::string why;
  errno = 0;
  if (!ReadFile(text, why)) {
    snmp_log(LOG_ERR, "configuration not reloaded, the one in force is kept: %s\n", why.c_str());
    return false;
  }
  std::string firstError;
  int errors = ReadAgain(file_, firstError);
  if (errors > 0) {
    snmp_log(LOG_ERR, "configuration not reloaded, the one in force is kept: %s has %d %s, the first: %s\n",
             file_.c_str(), errors, errors == 1 ? "error" : "errors", firstError.c_str());
    Restore();
    return false;
  }
  inForce_ = text;
  if (hooks_.afterReload) hooks_.afterReload();
  snmp_log(LOG_INFO, "configuration reloaded from %s\n", file_.c_str());
  return true;
}

// The configuration in force, read again from a private copy of it (the
// file itself has changed).
void Configuration::Restore() {
  std::string copy = stateDir_ + "/configuration-in-force.conf";
  std::string ignored;
  if (WritePrivateFile(copy, inForce_)) {
    ReadAgain(copy, ignored);
    unlink(copy.c_str());
  } else {
    snmp_log(LOG_ERR, "cannot keep a copy of the configuration in force in %s: %s\n", stateDir_.c_str(),
             std::strerror(errno));
    ReadAgain("", ignored);
  }
  netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_OPTIONALCONFIG, file_.c_str());
  if (hooks_.afterReload) hooks_.afterReload();
}

}  // namespace ztq::host
