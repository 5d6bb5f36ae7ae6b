// Requests through net-snmp's own tools against ztq-snmpd serving two fake
// agents (views 99990 and 99991).
#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>

#include "platform/win32.h"
#include "tests/host/service_fixture.h"

namespace ztq::test {
namespace {

// The variables both fake agents serve, in order, as snmpget -On prints them
// (the NULL variable .10.0 is never answered).
struct Expected {
  const char* suffix;
  const char* value;
};
const Expected kVariables[] = {
    {".1.0", "INTEGER: -42"},
    {".2.0", "STRING: \"fake agent\""},
    {".3.0", "IpAddress: 192.0.2.7"},
    {".4.0", "Counter32: 4000000000"},
    {".5.0", "Gauge32: 123456"},
    {".6.0", "Timeticks: (360000) 1:00:00.00"},
    {".7.0", "OID: .1.3.6.1.4.1.99990.42"},
    {".8.0", "Counter64: 4294967298"},
    {".9.0", "OPAQUE: 01 02 03 "},
    {".20.1.1.1", "INTEGER: 1"},
    {".20.1.1.2", "INTEGER: 2"},
    {".20.1.1.3", "INTEGER: 3"},
    {".20.1.2.1", "STRING: \"row 1\""},
    {".20.1.2.2", "STRING: \"row 2\""},
    {".20.1.2.3", "STRING: \"row 3\""},
};

// The walk output without the end-of-view line that snmpwalk -v2c prints.
std::vector<WalkLine> Answers(const std::string& output) {
  std::vector<WalkLine> lines;
  for (const WalkLine& line : ParseVarBindLines(output))
    if (line.value.rfind("No more variables", 0) != 0) lines.push_back(line);
  return lines;
}

// The lines in the fake agents' views (a walk of the root also shows the
// service's own standard groups).
std::vector<WalkLine> InFakeViews(const std::vector<WalkLine>& lines) {
  std::vector<WalkLine> inViews;
  for (const WalkLine& line : lines)
    if (line.oid.rfind(kViewA + ".", 0) == 0 || line.oid.rfind(kViewB + ".", 0) == 0) inViews.push_back(line);
  return inViews;
}

TEST_F(ServiceTest, GetAnswersEveryValueType) {
  Start();
  for (const Expected& variable : kVariables) {
    CommandResult got = Tool(V2c(*daemon_, "snmpget"), {kViewA + variable.suffix});
    ASSERT_EQ(got.status, 0) << got.errors;
    std::vector<WalkLine> lines = ParseVarBindLines(got.output);
    ASSERT_EQ(lines.size(), 1u) << got.output;
    EXPECT_EQ(lines[0].oid, kViewA + variable.suffix);
    EXPECT_EQ(lines[0].value, variable.value);
  }
  // Several names in one request, from both agents.
  CommandResult got = Tool(V2c(*daemon_, "snmpget"), {kViewA + ".1.0", kViewB + ".2.0", kViewA + ".20.1.2.2"});
  ASSERT_EQ(got.status, 0) << got.errors;
  std::vector<WalkLine> lines = ParseVarBindLines(got.output);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].value, "INTEGER: -42");
  EXPECT_EQ(lines[1].value, "STRING: \"fake agent\"");
  EXPECT_EQ(lines[2].value, "STRING: \"row 2\"");
}

TEST_F(ServiceTest, WalkAndBulkWalkOfTheRootAgreeAscendAndEndCleanly) {
  Start();
  CommandResult walk = Tool(V2c(*daemon_, "snmpwalk"), {".1.3.6.1"});
  CommandResult bulk = Tool(V2c(*daemon_, "snmpbulkwalk"), {"-Cr7", ".1.3.6.1"});
  ASSERT_EQ(walk.status, 0) << walk.errors;
  ASSERT_EQ(bulk.status, 0) << bulk.errors;
  std::vector<WalkLine> whole = Answers(walk.output);
  std::vector<WalkLine> bulkedWhole = Answers(bulk.output);
  EXPECT_TRUE(StrictlyAscending(whole)) << walk.output;
  ASSERT_EQ(bulkedWhole.size(), whole.size()) << bulk.output;
  for (size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(bulkedWhole[i].oid, whole[i].oid);
  std::vector<WalkLine> walked = InFakeViews(whole);
  std::vector<WalkLine> bulked = InFakeViews(bulkedWhole);
  ASSERT_EQ(walked.size(), 2 * std::size(kVariables)) << walk.output;
  ASSERT_EQ(bulked.size(), walked.size()) << bulk.output;
  for (size_t i = 0; i < walked.size(); ++i) {
    EXPECT_EQ(bulked[i].oid, walked[i].oid);
    EXPECT_EQ(bulked[i].value, walked[i].value);
  }
  // Agent A's walk ends with its beyond-the-view answer, agent B's with
  // noSuchName; both hand on cleanly.
  EXPECT_EQ(walked[std::size(kVariables) - 1].oid, kViewA + ".20.1.2.3");
  EXPECT_EQ(walked[std::size(kVariables)].oid, kViewB + ".1.0");
  EXPECT_EQ(walked.back().oid, kViewB + ".20.1.2.3");
  EXPECT_EQ(walk.errors.find("Timeout"), std::string::npos) << walk.errors;
  EXPECT_EQ(walk.errors.find("Error"), std::string::npos) << walk.errors;
}

TEST_F(ServiceTest, Version1WalkLeavesOutCounter64AndEndsCleanly) {
  Start();
  CommandResult walk = Tool(V1(*daemon_, "snmpwalk"), {".1.3.6.1"});
  ASSERT_EQ(walk.status, 0) << walk.errors;
  std::vector<WalkLine> whole = ParseVarBindLines(walk.output);
  EXPECT_TRUE(StrictlyAscending(whole));
  std::vector<WalkLine> lines = InFakeViews(whole);
  ASSERT_EQ(lines.size(), 2 * (std::size(kVariables) - 1)) << walk.output;
  for (const WalkLine& line : lines) EXPECT_EQ(line.value.find("Counter64"), std::string::npos) << line.oid;
}

TEST_F(ServiceTest, GetNextMovesOnAcrossNullsAndViews) {
  Start();
  struct Case {
    std::string from;
    std::string next;
  } cases[] = {
      {kViewA + ".9.0", kViewA + ".20.1.1.1"},  // the NULL .10.0 is passed over
      {kViewA + ".20.1.2.3", kViewB + ".1.0"},  // the next agent
      {".1.3.6.1.4.1.99990.0", kViewA + ".1.0"},
      {".1.3.6.1.4.1.1", kViewA + ".1.0"},  // before any view
      {kViewA + ".20.1.1", kViewA + ".20.1.1.1"},
  };
  for (const Case& c : cases) {
    CommandResult got = Tool(V2c(*daemon_, "snmpgetnext"), {c.from});
    ASSERT_EQ(got.status, 0) << got.errors;
    std::vector<WalkLine> lines = ParseVarBindLines(got.output);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].oid, c.next) << c.from;
  }
  // Past the last view the walk goes on to the service's own groups.
  CommandResult after = Tool(V2c(*daemon_, "snmpgetnext"), {kViewB + ".20.1.2.3"});
  std::vector<WalkLine> next = ParseVarBindLines(after.output);
  ASSERT_EQ(next.size(), 1u) << after.output;
  EXPECT_EQ(next[0].oid.rfind(".1.3.6.1.6.3.", 0), 0u) << next[0].oid;
  // Past everything: nothing follows 1.3.6.1.
  CommandResult end = Tool(V2c(*daemon_, "snmpgetnext"), {".1.3.6.2"});
  EXPECT_NE(end.output.find("No more variables left in this MIB View"), std::string::npos) << end.output;
  SnmpAnswer v1End = Request(daemon_->address(), "1", "getnext", {".1.3.6.2"});
  EXPECT_EQ(v1End.errorStatus, SNMP_ERRORSTATUS_NOSUCHNAME) << v1End.output;
}

TEST_F(ServiceTest, MissingNamesAnswerAsEachVersionSays) {
  Start();
  struct Case {
    std::string name;
    const char* v2c;
  } cases[] = {
      {kViewA + ".1.1", "No Such Instance"},    // the object .1 exists
      {kViewA + ".20.1.1.9", "No Such Instance"},
      {kViewA + ".50.0", "No Such Object"},
      {kViewA + ".10.0", "No Such Instance"},   // a NULL value
      {".1.3.6.1.2.1.99.1.0", "No Such Object"},  // in no agent's view
  };
  for (const Case& c : cases) {
    CommandResult v2 = Tool(V2c(*daemon_, "snmpget"), {c.name});
    EXPECT_NE(v2.output.find(c.v2c), std::string::npos) << c.name << ": " << v2.output;
    SnmpAnswer v1 = Request(daemon_->address(), "1", "get", {c.name});
    EXPECT_EQ(v1.errorStatus, SNMP_ERRORSTATUS_NOSUCHNAME) << c.name << ": " << v1.output;
    EXPECT_EQ(v1.errorIndex, 1) << c.name;
  }
}

TEST_F(ServiceTest, AgentErrorStatusGoesOut) {
  Start();
  // The second binding fails: genErr at index 2.
  SnmpAnswer v2 = Request(daemon_->address(), "2c", "get", {kViewA + ".1.0", kViewA + ".30.0"});
  EXPECT_EQ(v2.errorStatus, SNMP_ERRORSTATUS_GENERR) << v2.output;
  EXPECT_EQ(v2.errorIndex, 2) << v2.output;
  SnmpAnswer v1 = Request(daemon_->address(), "1", "get", {kViewA + ".30.0"});
  EXPECT_EQ(v1.errorStatus, SNMP_ERRORSTATUS_GENERR) << v1.output;
}

TEST_F(ServiceTest, SetIsRefused) {
  std::string config = WriteTemporaryFile("rw.conf", "rwcommunity private 127.0.0.1\n");
  Start({"--config", config, "--agent", ZTQ_FAKE_AGENT_A});
  for (const char* version : {"1", "2c"}) {
    SnmpAnswer set = Request(daemon_->address(), version, "set", {kViewA + ".1.0", "i", "5"}, "private");
    EXPECT_TRUE(set.errorStatus == SNMP_ERRORSTATUS_NOTWRITABLE || set.errorStatus == SNMP_ERRORSTATUS_NOSUCHNAME ||
                set.errorStatus == SNMP_ERRORSTATUS_READONLY)
        << version << ": " << set.output;
  }
  CommandResult get = RunCommand(
      {"snmpget", "-v2c", "-c", "private", "-On", "-r", "1", "-t", "2", daemon_->address(), kViewA + ".1.0"});
  EXPECT_NE(get.output.find("INTEGER: -42"), std::string::npos) << get.output;
}

TEST_F(ServiceTest, WithoutConfigurationOnlyPublicOnLoopbackAnswers) {
  Start();
  EXPECT_NE(daemon_->Log().find("\"public\" from loopback only"), std::string::npos) << daemon_->Log();
  EXPECT_NE(daemon_->Log().find("listening on " + daemon_->address()), std::string::npos) << daemon_->Log();
  CommandResult other = RunCommand(
      {"snmpget", "-v2c", "-c", "private", "-r", "0", "-t", "1", daemon_->address(), kViewA + ".1.0"});
  EXPECT_NE(other.status, 0);
  EXPECT_EQ(other.output, "");
}

TEST_F(ServiceTest, Version3UserWithAuthenticationAndPrivacy) {
  std::string config = WriteTemporaryFile("v3.conf",
                                          "createUser tester SHA \"auth-secret-1\" AES \"priv-secret-1\"\n"
                                          "rouser tester priv\n");
  Start({"--config", config, "--agent", ZTQ_FAKE_AGENT_A});
  auto v3 = [&](const char* authPass, const char* privPass) {
    return RunCommand({"snmpget", "-v3", "-u", "tester", "-l", "authPriv", "-a", "SHA", "-A", authPass, "-x", "AES",
                       "-X", privPass, "-On", "-r", "0", "-t", "2", daemon_->address(), kViewA + ".2.0"});
  };
  CommandResult good = v3("auth-secret-1", "priv-secret-1");
  ASSERT_EQ(good.status, 0) << good.errors << daemon_->Log();
  EXPECT_NE(good.output.find("STRING: \"fake agent\""), std::string::npos) << good.output;
  CommandResult wrongAuth = v3("wrong-secret-1", "priv-secret-1");
  EXPECT_NE(wrongAuth.status, 0);
  EXPECT_EQ(wrongAuth.output.find("fake agent"), std::string::npos);
  CommandResult wrongPriv = v3("auth-secret-1", "wrong-secret-1");
  EXPECT_NE(wrongPriv.status, 0);
  EXPECT_EQ(wrongPriv.output.find("fake agent"), std::string::npos);
  // With a configuration, "public" is not answered unless it says so.
  CommandResult community = RunCommand({"snmpget", "-v2c", "-c", "public", "-r", "0", "-t", "1", daemon_->address(),
                                        kViewA + ".2.0"});
  EXPECT_NE(community.status, 0);
}

TEST_F(ServiceTest, ConfigurationAddressIsUsedWithoutListen) {
  int port = FreeUdpPort();
  std::string address = "udp:127.0.0.1:" + std::to_string(port);
  std::string config = WriteTemporaryFile("addr.conf", "agentaddress " + address + "\nrocommunity public 127.0.0.1\n");
  Start({"--config", config, "--agent", ZTQ_FAKE_AGENT_A}, false);
  EXPECT_NE(daemon_->Log().find("listening on " + address), std::string::npos) << daemon_->Log();
  CommandResult got =
      RunCommand({"snmpget", "-v2c", "-c", "public", "-On", "-r", "1", "-t", "2", address, kViewA + ".1.0"});
  EXPECT_NE(got.output.find("INTEGER: -42"), std::string::npos) << got.output << got.errors;
}

// An SNMPv2c GET of sysUpTime.0 with request id 0x12345678, sent to `to`; the
// answer and the address it came from.
struct Datagram {
  std::string bytes;
  std::string from;
};
std::optional<Datagram> AskUpTime(const std::string& to, int port) {
  static const unsigned char kRequest[] = {
      0x30, 0x29, 0x02, 0x01, 0x01, 0x04, 0x06, 'p',  'u',  'b',  'l',  'i',  'c',  0xa0, 0x1c, 0x02,
      0x04, 0x12, 0x34, 0x56, 0x78, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x0e, 0x30, 0x0c, 0x06,
      0x08, 0x2b, 0x06, 0x01, 0x02, 0x01, 0x01, 0x03, 0x00, 0x05, 0x00};
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, to.c_str(), &address.sin_addr);
  std::optional<Datagram> answer;
  pollfd wait{fd, POLLIN, 0};
  if (sendto(fd, kRequest, sizeof kRequest, 0, reinterpret_cast<sockaddr*>(&address), sizeof address) ==
          static_cast<ssize_t>(sizeof kRequest) &&
      poll(&wait, 1, 5000) == 1) {
    char buffer[1500];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    ssize_t got = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    char text[INET_ADDRSTRLEN] = {};
    if (got > 0 && inet_ntop(AF_INET, &from.sin_addr, text, sizeof text) != nullptr)
      answer = Datagram{std::string(buffer, static_cast<size_t>(got)), text};
  }
  close(fd);
  return answer;
}

// A service listening on every address answers from the address each
// request was sent to, with the answer to that request.
TEST_F(ServiceTest, AnswersComeFromTheAddressTheRequestWasSentTo) {
  int port = FreeUdpPort();
  std::string config = WriteTemporaryFile(
      "any.conf", "agentaddress udp:0.0.0.0:" + std::to_string(port) + "\nrocommunity public 127.0.0.1\n");
  Start({"--config", config, "--agent", ZTQ_FAKE_AGENT_A}, false);
  for (const char* to : {"127.0.0.1", "127.0.0.2", "127.0.0.1"}) {
    std::optional<Datagram> answer = AskUpTime(to, port);
    ASSERT_TRUE(answer.has_value()) << to << "\n" << daemon_->Log();
    EXPECT_EQ(answer->from, to);
    // A GetResponse to request 0x12345678.
    ASSERT_GT(answer->bytes.size(), 21u);
    EXPECT_EQ(static_cast<unsigned char>(answer->bytes[13]), 0xa2) << to;
    EXPECT_EQ(answer->bytes.substr(15, 6), std::string("\x02\x04\x12\x34\x56\x78", 6)) << to;
  }
}

TEST_F(ServiceTest, LoadsTheAgentsRegisteredInTheRegistry) {
  // Registered: one value naming a key whose "Pathname" is the library, and
  // one naming a key that does not exist.
  HKEY list = nullptr;
  LSTATUS status = RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                                   "SYSTEM\\CurrentControlSet\\Services\\SNMP\\Parameters\\ExtensionAgents", 0,
                                   nullptr, 0, KEY_ALL_ACCESS, nullptr, &list, nullptr);
  ASSERT_EQ(status, ERROR_SUCCESS);
  const char fakeKey[] = "SOFTWARE\\Test\\FakeAgent\\CurrentVersion";
  const char missingKey[] = "SOFTWARE\\Test\\Missing\\CurrentVersion";
  ASSERT_EQ(RegSetValueExA(list, "1", 0, REG_SZ, reinterpret_cast<const BYTE*>(fakeKey), sizeof fakeKey), 0);
  ASSERT_EQ(RegSetValueExA(list, "2", 0, REG_SZ, reinterpret_cast<const BYTE*>(missingKey), sizeof missingKey), 0);
  RegCloseKey(list);
  HKEY agent = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, fakeKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &agent, nullptr), 0);
  std::string path = ZTQ_FAKE_AGENT_B;
  ASSERT_EQ(RegSetValueExA(agent, "Pathname", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                           static_cast<DWORD>(path.size() + 1)),
            0);
  RegCloseKey(agent);

  Start({"--agent", ZTQ_FAKE_AGENT_A});
  CommandResult walk = Tool(V2c(*daemon_, "snmpwalk"), {".1.3.6.1"});
  EXPECT_EQ(InFakeViews(Answers(walk.output)).size(), 2 * std::size(kVariables)) << walk.output;
  EXPECT_NE(daemon_->Log().find(missingKey), std::string::npos) << daemon_->Log();
}

// The producers' group of the configuration owns the machine's objects
// directory; a group the system does not know stops the start.
TEST_F(ServiceTest, TheProducersGroupComesFromTheConfiguration) {
  group* daemonGroup = getgrnam("daemon");
  if (daemonGroup == nullptr) GTEST_SKIP() << "no group \"daemon\" on this system";
  gid_t expected = daemonGroup->gr_gid;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another group";
  std::string config = WriteTemporaryFile("group.conf", "rocommunity public 127.0.0.1\nproducergroup daemon\n");
  Start({"--config", config, "--agent", ZTQ_FAKE_AGENT_A});
  struct stat st {};
  ASSERT_EQ(stat((prefix_.path() + "/objects").c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, expected);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
}

TEST_F(ServiceTest, AnUnknownProducersGroupStopsTheStart) {
  std::string config =
      WriteTemporaryFile("nogroup.conf", "rocommunity public 127.0.0.1\nproducergroup no-such-group-ztq\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--config", config}, std::vector<std::string>{"--producer-group", "no-such-group-ztq"}}) {
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--agent", ZTQ_FAKE_AGENT_A});
    SnmpDaemon daemon(prefix_.path(), all);
    EXPECT_FALSE(daemon.started());
    EXPECT_EQ(daemon.Stop(), 78);  // a configuration error
    EXPECT_NE(daemon.Log().find("producergroup: no group no-such-group-ztq"), std::string::npos) << daemon.Log();
  }
}

}  // namespace
}  // namespace ztq::test
