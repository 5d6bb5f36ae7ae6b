// A local account of its own for a test, made when the test runs as root
// (with useradd) and deleted afterwards; elsewhere the test skips.
#pragma once

#include <sys/types.h>

#include <string>

namespace ztq::test {

class TestAccount {
 public:
  TestAccount();
  ~TestAccount();
  TestAccount(const TestAccount&) = delete;
  TestAccount& operator=(const TestAccount&) = delete;

  // Empty when the account exists; otherwise why not (the test skips).
  const std::string& unavailable() const { return unavailable_; }
  const std::string& name() const { return name_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }

  // A new directory (mode 0755) the account can reach: under /tmp, which
  // every account passes through, whatever the test's own temporary folder
  // is. The caller removes it.
  static std::string MakeReachableDirectory();

 private:
  std::string name_;
  std::string unavailable_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool made_ = false;
};

}  // namespace ztq::test
