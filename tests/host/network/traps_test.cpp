// Traps of the fake agent reach snmptrapd as SNMPv1 and as SNMPv2c.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <regex>

#include "tests/host/fake_agent_control.h"
#include "tests/host/service_fixture.h"

extern "C" in_addr_t get_myaddr(void);  // net-snmp's (system.h)

namespace ztq::test {
namespace {

class TrapTest : public ServiceTest {
 protected:
  void SetUp() override { ASSERT_TRUE(receiver_.started()) << "snmptrapd did not start"; }

  std::vector<ReceivedTrap> TrapsOf(const char* kind) const {
    std::vector<ReceivedTrap> found;
    for (const ReceivedTrap& trap : ParseReceivedTraps(receiver_.Log()))
      if (trap.header.rfind(kind, 0) == 0) found.push_back(trap);
    return found;
  }

  TrapReceiver receiver_;
};

std::string Binding(const std::string& oid, const std::string& value) { return oid + " = " + value; }

TEST_F(TrapTest, TrapGoesOutAsVersion1AndAsItsVersion2Translation) {
  Start({"--agent", ZTQ_FAKE_AGENT_A, "--trapsink", receiver_.address(), "--trap2sink", receiver_.address()});
  PokeFakeAgent(99990, {2007});
  ASSERT_TRUE(receiver_.WaitFor("END", 2)) << receiver_.Log() << daemon_->Log();

  std::vector<ReceivedTrap> v1 = TrapsOf("TRAP1");
  ASSERT_EQ(v1.size(), 1u) << receiver_.Log();
  std::smatch header;
  ASSERT_TRUE(std::regex_match(v1[0].header, header,
                               std::regex(R"(TRAP1 enterprise=(\S+) generic=(\d+) specific=\.?(\d+) uptime=(\d+) agent=(\S+))")))
      << v1[0].header;
  EXPECT_EQ(header[1], kViewA);
  EXPECT_EQ(header[2], "6");
  EXPECT_EQ(header[3], "2007");
  // The agent address is the machine's, as net-snmp finds it.
  in_addr machine{get_myaddr()};
  EXPECT_EQ(header[5], inet_ntoa(machine));
  std::string timeStamp = header[4];
  EXPECT_EQ(v1[0].bindings, (std::vector<std::string>{Binding(kViewA + ".1.0", "INTEGER: 2007"),
                                                        Binding(kViewA + ".2.0", "STRING: \"trap 2007\"")}));

  std::vector<ReceivedTrap> v2 = TrapsOf("TRAP2");
  ASSERT_EQ(v2.size(), 1u) << receiver_.Log();
  ASSERT_EQ(v2[0].bindings.size(), 5u) << receiver_.Log();
  // sysUpTime.0 carries the agent's time stamp.
  EXPECT_TRUE(std::regex_match(v2[0].bindings[0],
                               std::regex(R"(\.1\.3\.6\.1\.2\.1\.1\.3\.0 = Timeticks: \()" + timeStamp + R"(\).*)")))
      << v2[0].bindings[0];
  EXPECT_EQ(v2[0].bindings[1], Binding(".1.3.6.1.6.3.1.1.4.1.0", "OID: " + kViewA + ".0.2007"));
  EXPECT_EQ(v2[0].bindings[2], v1[0].bindings[0]);
  EXPECT_EQ(v2[0].bindings[3], v1[0].bindings[1]);
  EXPECT_EQ(v2[0].bindings[4], Binding(".1.3.6.1.6.3.1.1.4.3.0", "OID: " + kViewA));
}

TEST_F(TrapTest, EveryQueuedTrapIsSent) {
  Start({"--agent", ZTQ_FAKE_AGENT_A, "--agent", ZTQ_FAKE_AGENT_B, "--trapsink", receiver_.address()});
  PokeFakeAgent(99990, {1, 2, 3});
  PokeFakeAgent(99991, {4});
  ASSERT_TRUE(receiver_.WaitFor("END", 4)) << receiver_.Log() << daemon_->Log();
  std::vector<ReceivedTrap> traps = TrapsOf("TRAP1");
  ASSERT_EQ(traps.size(), 4u);
  std::vector<std::string> specifics;
  for (const ReceivedTrap& trap : traps) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(trap.header, m, std::regex(R"(enterprise=(\S+) .*specific=\.?(\d+))")));
    specifics.push_back(m[1].str() + "/" + m[2].str());
  }
  EXPECT_EQ(specifics, (std::vector<std::string>{kViewA + "/1", kViewA + "/2", kViewA + "/3", kViewB + "/4"}));
}

TEST_F(TrapTest, SinksFromTheConfiguration) {
  // net-snmp's forms: "trapsink HOST COMMUNITY PORT" and "trap2sink HOST:PORT".
  std::string config = WriteTemporaryFile(
      "traps.conf", "rocommunity public 127.0.0.1\n"
                    "trapsink 127.0.0.1 public " + std::to_string(receiver_.port()) + "\n"
                    "trap2sink " + receiver_.address() + "\n");
  Start({"--config", config, "--agent", ZTQ_FAKE_AGENT_A});
  PokeFakeAgent(99990, {77});
  ASSERT_TRUE(receiver_.WaitFor("END", 2)) << receiver_.Log() << daemon_->Log();
  EXPECT_EQ(TrapsOf("TRAP1").size(), 1u);
  EXPECT_EQ(TrapsOf("TRAP2").size(), 1u);
}

}  // namespace
}  // namespace ztq::test
