// A fresh machine and a ztq-snmpd serving the fake agents, per test; the
// service must stop cleanly (exit status 0) at the end of every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/host/snmpd_harness.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {

inline const std::string kViewA = ".1.3.6.1.4.1.99990";
inline const std::string kViewB = ".1.3.6.1.4.1.99991";

inline std::vector<std::string> FakeAgents() { return {"--agent", ZTQ_FAKE_AGENT_A, "--agent", ZTQ_FAKE_AGENT_B}; }

class ServiceTest : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& args = FakeAgents(), bool listen = true) {
    daemon_ = std::make_unique<SnmpDaemon>(prefix_.path(), args, listen);
    ASSERT_TRUE(daemon_->started()) << daemon_->Log();
  }
  void TearDown() override {
    if (daemon_) {
      EXPECT_EQ(daemon_->Stop(), 0) << daemon_->Log();
    }
  }
  // A file in a directory of the test's own.
  std::string WriteTemporaryFile(const std::string& name, const std::string& text) {
    std::string path = prefix_.path() + "/test-files/" + name;
    prefix_.WriteFile("test-files/" + name, text);
    return path;
  }
  // A tool's arguments against the service, then `more`.
  CommandResult Tool(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return RunCommand(args);
  }

  TestPrefix prefix_;
  std::unique_ptr<SnmpDaemon> daemon_;
};

}  // namespace ztq::test
