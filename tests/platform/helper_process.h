// A running platform_helper (a second process on the same machine) driven
// line by line from a test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ztq::test {

// Another account to run a helper as (the test must run as root).
struct Account {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;  // its supplementary groups
};

class HelperProcess {
 public:
  // Starts `program` with the test's environment (so, the test's prefix), as
  // the test's own account or as `account`.
  explicit HelperProcess(const std::string& program, const Account* account = nullptr);
#ifdef ZTQ_PLATFORM_HELPER
  // The platform helper (platform_helper.cpp), for the targets that build it.
  explicit HelperProcess(const Account* account = nullptr) : HelperProcess(ZTQ_PLATFORM_HELPER, account) {}
#endif
  ~HelperProcess();  // asks it to quit, or kills it
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // Sends one command and returns its answer line.
  std::string Ask(const std::string& command);
  // Sends a command without waiting for its answer; Answer() collects it.
  void Send(const std::string& command);
  std::string Answer();
  // True when an answer arrives within `milliseconds`.
  bool AnswerReady(int milliseconds);
  // Kills it with SIGKILL and reaps it.
  void Kill();

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  std::string pending_;
};

}  // namespace ztq::test
