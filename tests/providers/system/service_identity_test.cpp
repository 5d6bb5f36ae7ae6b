// ztq-snmpd on a freshly installed machine: the agent registered by the
// installation is loaded, and the host GUID survives a restart of the service.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/host/service_fixture.h"

namespace ztq::test {
namespace {

const std::string kEnterprise = ".1.3.6.1.4.1." + std::to_string(ZTQ_ENTERPRISE);

class InstalledService : public ServiceTest {
 protected:
  static void SetUpTestSuite() {
    setenv("ZTQ_BARE_MACHINE", "0", 1);  // the service's new prefix is a fresh installation
    setenv("ZTQ_HARDWARE", (SourceDir() + "/examples/desktop.json").c_str(), 1);
  }
  static void TearDownTestSuite() {
    setenv("ZTQ_BARE_MACHINE", "1", 1);
    unsetenv("ZTQ_HARDWARE");
  }
  std::string Get(const std::string& oid) {
    CommandResult got = Tool(V2c(*daemon_, "snmpget"), {kEnterprise + oid});
    EXPECT_EQ(got.status, 0) << got.errors << daemon_->Log();
    std::vector<WalkLine> lines = ParseVarBindLines(got.output);
    return lines.size() == 1 ? lines[0].value : "(no answer: " + got.output + ")";
  }
};

TEST_F(InstalledService, HostGuidIsTheSameAcrossRequestsAndRestarts) {
  Start({});  // no --agent: only what the registry names
  std::string first = Get(".11.2.10.3.0");
  ASSERT_EQ(first.rfind("Hex-STRING: ", 0), 0u) << first;
  EXPECT_EQ(first.size(), std::string("Hex-STRING: ").size() + 16 * 3) << first;
  EXPECT_EQ(Get(".11.2.10.3.0"), first);
  std::string overall = Get(".11.2.10.1.0");
  EXPECT_EQ(overall.rfind("Hex-STRING: 01 ", 0), 0u) << overall;
  EXPECT_EQ(Get(".1.2.1.4.2.1.2.0"), "STRING: \"Zentiq Client Extension Agent\"");
  EXPECT_EQ(daemon_->Stop(), 0) << daemon_->Log();
  daemon_.reset();
  Start({});
  EXPECT_EQ(Get(".11.2.10.3.0"), first);
}

}  // namespace
}  // namespace ztq::test
