/*
 * Makes a system account with useradd and deletes it with userdel, each through RunCommand; a
 * constructor that cannot do so leaves the reason in unavailable_ instead of throwing.
 */
#include "tests/host/test_account.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "tests/host/snmpd_harness.h"

namespace ztq::test {

namespace {
std::string UserAdd() { return FindProgram({"/usr/sbin/useradd", "/sbin/useradd"}); }
std::string UserDel() { return FindProgram({"/usr/sbin/userdel", "/sbin/userdel"}); }
}  // namespace

TestAccount::TestAccount() {
  if (geteuid() != 0) {
    unavailable_ = "a second account is made only when the tests run as root";
    return;
  }
  if (UserAdd().empty() || UserDel().empty()) {
    unavailable_ = "useradd and userdel are not installed";
    return;
  }
  static std::atomic<int> serial{0};
  // The process id separates test processes running at once, the serial the accounts within one.
  name_ = "ztqt" + std::to_string(getpid()) + "x" + std::to_string(serial++);
  CommandResult made =
      RunCommand({UserAdd(), "--system", "--user-group", "--no-create-home", "--shell", "/usr/sbin/nologin", name_});
  const passwd* entry = made.status == 0 ? getpwnam(name_.c_str()) : nullptr;
  if (entry == nullptr) {
    unavailable_ = "useradd " + name_ + " failed: " + made.errors;
    return;
  }
  made_ = true;
  uid_ = entry->pw_uid;
  gid_ = entry->pw_gid;
}

std::string TestAccount::MakeReachableDirectory() {
  char pattern[] = "/tmp/ztq-account-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return {};
  // mkdtemp creates the directory for its owner alone; 0755 lets the other account enter.
  chmod(pattern, 0755);
  return pattern;
}

TestAccount::~TestAccount() {
  // made_ guards against deleting an account this object did not create.
  if (made_) RunCommand({UserDel(), name_});
}

}  // namespace ztq::test
