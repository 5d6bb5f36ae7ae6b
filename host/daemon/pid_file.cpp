#include "host/daemon/pid_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/snmp/netsnmp.h"

namespace ztq::host {

namespace {

std::string configured;

void ParsePidFileLine(const char*, char* line) {
  std::string text = line != nullptr ? line : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
  if (text.empty()) {
    config_perror("pidfile needs a file name");
    return;
  }
  configured = text;
}

}  // namespace

void PidFile::InstallConfigHandler() {
  register_app_config_handler("pidfile", ParsePidFileLine, nullptr, "FILE");
}

const std::string& PidFile::Configured() { return configured; }

PidFile::~PidFile() {
  if (fd_ >= 0) close(fd_);
}

bool PidFile::Open(const std::string& path, std::string& why) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  std::string file = error ? path : absolute.string();
  unlink(file.c_str());
  fd_ = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    why = "cannot create the pid file " + file + ": " + std::strerror(errno);
    return false;
  }
  path_ = file;  // only a file made here is removed
  return true;
}

bool PidFile::WriteProcessId(std::string& why) {
  if (fd_ < 0) return true;
  std::string text = std::to_string(getpid()) + "\n";
  bool written = write(fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd_);
  fd_ = -1;
  if (!written) why = "cannot write the pid file " + path_ + ": " + std::strerror(errno);
  return written;
}

void PidFile::Remove() {
  if (!path_.empty()) unlink(path_.c_str());
  path_.clear();
}

}  // namespace ztq::host
