// The service's own notifications, caught by snmptrapd at an SNMPv1 and an
// SNMPv2c sink: coldStart at the start, authenticationFailure for a wrong
// community, warmStart after a reload, nsNotifyShutdown at the stop; the
// standard ones with sysObjectID as their enterprise.
#include <signal.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/service_fixture.h"

namespace ztq::test {
namespace {

const std::string kSysObjectId = ".1.3.6.1.4.1." + std::to_string(ZTQ_ENTERPRISE) + ".101.1";
const std::string kTrapOid = ".1.3.6.1.6.3.1.1.4.1.0 = OID: ";
const std::string kTrapEnterprise = ".1.3.6.1.6.3.1.1.4.3.0 = OID: ";

struct Expected {
  const char* name;
  std::string v1Header;  // the start of the SNMPv1 trap's line
  std::string v2Oid;     // snmpTrapOID.0 of the SNMPv2c form
  std::string v2Enterprise;
};

// The traps of `log` whose header starts with `header` (SNMPv1), or whose
// snmpTrapOID.0 is `oid` (SNMPv2c).
std::vector<ReceivedTrap> Matching(const std::string& log, const std::string& header, const std::string& oid) {
  std::vector<ReceivedTrap> found;
  for (const ReceivedTrap& trap : ParseReceivedTraps(log)) {
    if (!header.empty() && trap.header.rfind(header, 0) == 0) found.push_back(trap);
    if (!oid.empty())
      for (const std::string& binding : trap.bindings)
        if (binding == kTrapOid + oid) found.push_back(trap);
  }
  return found;
}

class NotificationsTest : public ServiceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(v1_.started() && v2_.started());
    config_ = WriteTemporaryFile("z.conf", "rocommunity public 127.0.0.1\nauthtrapenable 1\ntrapsink " + v1_.address() +
                                               " public\ntrap2sink " + v2_.address() + " public\n");
  }
  // Waits until both sinks have the notification, and checks its form there.
  void ExpectAtBothSinks(const Expected& e) {
    SCOPED_TRACE(e.name);
    ASSERT_TRUE(WaitUntil([&] { return !Matching(v1_.Log(), e.v1Header, "").empty(); }, 15))
        << v1_.Log() << (daemon_ ? daemon_->Log() : "");
    ASSERT_TRUE(WaitUntil([&] { return !Matching(v2_.Log(), "", e.v2Oid).empty(); }, 15)) << v2_.Log();
    EXPECT_EQ(Matching(v1_.Log(), e.v1Header, "").size(), 1u) << v1_.Log();
    std::vector<ReceivedTrap> v2 = Matching(v2_.Log(), "", e.v2Oid);
    ASSERT_EQ(v2.size(), 1u) << v2_.Log();
    EXPECT_EQ(v2[0].bindings.back(), kTrapEnterprise + e.v2Enterprise) << v2_.Log();
  }

  TrapReceiver v1_{true};
  TrapReceiver v2_{true};
  std::string config_;
};

TEST_F(NotificationsTest, StartRefusalReloadAndStopReachBothSinksInTheirForms) {
  Start({"--config", config_, "--agent", ZTQ_FAKE_AGENT_A});
  ExpectAtBothSinks({"coldStart", "TRAP1 enterprise=" + kSysObjectId + " generic=0 ", ".1.3.6.1.6.3.1.1.5.1",
                     kSysObjectId});

  // One request, no retry: one refusal.
  CommandResult refused = RunCommand({"snmpget", "-v2c", "-c", "not-this-one", "-r", "0", "-t", "1", "-On",
                                      daemon_->address(), ".1.3.6.1.2.1.1.5.0"});
  EXPECT_NE(refused.status, 0);
  ExpectAtBothSinks({"authenticationFailure", "TRAP1 enterprise=" + kSysObjectId + " generic=4 ",
                     ".1.3.6.1.6.3.1.1.5.5", kSysObjectId});

  kill(daemon_->pid(), SIGHUP);
  ExpectAtBothSinks({"warmStart", "TRAP1 enterprise=" + kSysObjectId + " generic=1 ", ".1.3.6.1.6.3.1.1.5.2",
                     kSysObjectId});

  EXPECT_EQ(daemon_->Stop(), 0) << daemon_->Log();
  daemon_.reset();
  ExpectAtBothSinks({"nsNotifyShutdown", "TRAP1 enterprise=.1.3.6.1.4.1.8072.4 generic=6 specific=.2 ",
                     ".1.3.6.1.4.1.8072.4.0.2", ".1.3.6.1.4.1.8072.4"});
}

// Without "authtrapenable 1" a refused request raises nothing; a
// sysobjectid of the configuration is the enterprise of what is sent.
TEST_F(NotificationsTest, TheConfiguredSysObjectIdIsTheEnterpriseAndAuthTrapsAreOptIn) {
  config_ = WriteTemporaryFile("y.conf", "rocommunity public 127.0.0.1\nsysobjectid .1.3.6.1.4.1.99999.7\ntrapsink " +
                                             v1_.address() + " public\ntrap2sink " + v2_.address() + " public\n");
  Start({"--config", config_, "--agent", ZTQ_FAKE_AGENT_A});
  ExpectAtBothSinks({"coldStart", "TRAP1 enterprise=.1.3.6.1.4.1.99999.7 generic=0 ", ".1.3.6.1.6.3.1.1.5.1",
                     ".1.3.6.1.4.1.99999.7"});
  Request(daemon_->address(), "2c", "get", {".1.3.6.1.2.1.1.5.0"}, "not-this-one");
  // A trap that follows shows that nothing came before it.
  kill(daemon_->pid(), SIGHUP);
  ASSERT_TRUE(WaitUntil([&] { return !Matching(v2_.Log(), "", ".1.3.6.1.6.3.1.1.5.2").empty(); }, 15)) << v2_.Log();
  EXPECT_TRUE(Matching(v1_.Log(), "TRAP1 enterprise=.1.3.6.1.4.1.99999.7 generic=4 ", ".1.3.6.1.6.3.1.1.5.5").empty())
      << v1_.Log();
  EXPECT_TRUE(Matching(v2_.Log(), "", ".1.3.6.1.6.3.1.1.5.5").empty()) << v2_.Log();
}

}  // namespace
}  // namespace ztq::test
