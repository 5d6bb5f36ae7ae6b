// Local accounts for the tests that play another account: uniquely named
// ones made with groupadd and useradd for one test and deleted afterwards.
// The test must run as root (Available() says so).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ztq::test {

class LocalAccounts {
 public:
  LocalAccounts();
  ~LocalAccounts();  // deletes every account and group it made
  LocalAccounts(const LocalAccounts&) = delete;
  LocalAccounts& operator=(const LocalAccounts&) = delete;

  // Empty when accounts can be made here; otherwise why not.
  static std::string Unavailable();

  // A new group named STEM-suffix; its name, or empty (problem() says why).
  std::string AddGroup(const std::string& suffix);
  // A new account named STEM-suffix whose group is `group`; its name, or empty.
  std::string AddAccount(const std::string& suffix, const std::string& group);
  const std::string& problem() const { return problem_; }

  // `argv` run as `account`, with its own groups (setpriv).
  static std::vector<std::string> As(const std::string& account, std::vector<std::string> argv);

 private:
  std::string stem_;
  std::vector<std::string> accounts_, groups_;
  std::string problem_;
};

// A program running in the background whose standard output is read line by line.
class BackgroundProcess {
 public:
  explicit BackgroundProcess(const std::vector<std::string>& argv);
  ~BackgroundProcess();  // kills it if it still runs
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  // Waits until a line containing `text` has arrived: that line, or empty.
  std::string WaitForLine(const std::string& text, int timeoutMilliseconds);
  // True when a line containing `text` has arrived already (no waiting).
  bool HasSaid(const std::string& text);
  // Waits for its exit: the exit status, or -1.
  int Wait(int timeoutMilliseconds);

 private:
  bool ReadAvailable(int timeoutMilliseconds);
  pid_t pid_ = -1;
  int output_ = -1;
  std::string seen_;
};

}  // namespace ztq::test
