#include "tests/security/local_accounts.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "tests/host/snmpd_harness.h"

namespace ztq::test {
namespace {

// The system tool `name`, from the administrator's directories too; empty when missing.
std::string Tool(const char* name) {
  for (const char* directory : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
    std::string path = std::string(directory) + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// The account database may be locked by another test's useradd for a moment.
bool RunWithRetries(const std::vector<std::string>& argv, std::string* problem) {
  CommandResult result;
  for (int attempt = 0; attempt < 20; ++attempt) {
    result = RunCommand(argv, 30);
    if (result.status == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  *problem = argv[0] + " failed: " + result.errors;
  return false;
}

}  // namespace

std::string LocalAccounts::Unavailable() {
  if (geteuid() != 0) return "needs root to create a second local account";
  for (const char* tool : {"useradd", "userdel", "groupadd", "groupdel", "setpriv"})
    if (Tool(tool).empty()) return std::string("needs ") + tool;
  return "";
}

LocalAccounts::LocalAccounts() {
  std::random_device random;
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
  stem_ = "ztq";
  for (int i = 0; i < 6; ++i) stem_ += kLetters[random() % 26];
}

LocalAccounts::~LocalAccounts() {
  std::string ignored;
  for (auto it = accounts_.rbegin(); it != accounts_.rend(); ++it) RunWithRetries({Tool("userdel"), *it}, &ignored);
  for (auto it = groups_.rbegin(); it != groups_.rend(); ++it) RunWithRetries({Tool("groupdel"), *it}, &ignored);
}

std::string LocalAccounts::AddGroup(const std::string& suffix) {
  std::string name = stem_ + "-" + suffix;
  if (!RunWithRetries({Tool("groupadd"), name}, &problem_)) return "";
  groups_.push_back(name);
  return name;
}

std::string LocalAccounts::AddAccount(const std::string& suffix, const std::string& group) {
  std::string name = stem_ + "-" + suffix;
  if (!RunWithRetries({Tool("useradd"), "-M", "-N", "-g", group, "-d", "/nonexistent", "-s", "/usr/sbin/nologin", name},
                      &problem_))
    return "";
  accounts_.push_back(name);
  return name;
}

std::vector<std::string> LocalAccounts::As(const std::string& account, std::vector<std::string> argv) {
  passwd* entry = getpwnam(account.c_str());
  std::string group = entry != nullptr ? std::to_string(entry->pw_gid) : account;
  std::vector<std::string> command = {Tool("setpriv"), "--reuid=" + account, "--regid=" + group, "--init-groups", "--"};
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv) {
  int pipe[2];
  if (pipe2(pipe, O_CLOEXEC) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(pipe[1], 1);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    std::vector<char*> args;
    for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(pipe[1]);
  output_ = pipe[0];
}

BackgroundProcess::~BackgroundProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (output_ >= 0) close(output_);
}

bool BackgroundProcess::ReadAvailable(int timeoutMilliseconds) {
  pollfd entry{output_, POLLIN, 0};
  if (output_ < 0 || poll(&entry, 1, timeoutMilliseconds) <= 0) return false;
  char buffer[512];
  ssize_t got = read(output_, buffer, sizeof buffer);
  if (got <= 0) {  // it closed its output: nothing more will come
    close(output_);
    output_ = -1;
    return false;
  }
  seen_.append(buffer, static_cast<size_t>(got));
  return true;
}

std::string BackgroundProcess::WaitForLine(const std::string& text, int timeoutMilliseconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  for (;;) {
    size_t at = seen_.find(text);
    if (at != std::string::npos) {
      size_t start = seen_.rfind('\n', at);
      size_t end = seen_.find('\n', at);
      return seen_.substr(start == std::string::npos ? 0 : start + 1,
                          end == std::string::npos ? std::string::npos : end - (start == std::string::npos ? 0 : start + 1));
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || output_ < 0) return "";
    ReadAvailable(static_cast<int>(left.count()));
  }
}

bool BackgroundProcess::HasSaid(const std::string& text) {
  while (ReadAvailable(0)) {
  }
  return seen_.find(text) != std::string::npos;
}

int BackgroundProcess::Wait(int timeoutMilliseconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  while (pid_ > 0) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    if (output_ < 0 || !ReadAvailable(50)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

}  // namespace ztq::test
