// ztq-snmpd as a daemon: its sockets, its account, its kept SNMP state, its
// standard groups, its start in the background and why a start fails.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/win32.h"
#include "tests/host/fake_agent_control.h"
#include "tests/host/service_fixture.h"
#include "tests/host/test_account.h"
#include "tests/support/file_text.h"

namespace ztq::test {
namespace {

const std::string kSysDescr = ".1.3.6.1.2.1.1.1.0";
const std::string kSysObjectId = ".1.3.6.1.2.1.1.2.0";
const std::string kSysUpTime = ".1.3.6.1.2.1.1.3.0";
const std::string kSysContact = ".1.3.6.1.2.1.1.4.0";
const std::string kSysName = ".1.3.6.1.2.1.1.5.0";
const std::string kSysLocation = ".1.3.6.1.2.1.1.6.0";
const std::string kSnmpEngineId = ".1.3.6.1.6.3.10.2.1.1.0";
const std::string kSnmpEngineBoots = ".1.3.6.1.6.3.10.2.1.2.0";
const std::string kSnmpInPkts = ".1.3.6.1.2.1.11.1.0";
const std::string kUsmStatsUnknownUserNames = ".1.3.6.1.6.3.15.1.1.3.0";

// name → value of a GET of `names`.
std::map<std::string, std::string> Get(const std::vector<std::string>& tool, const std::vector<std::string>& names) {
  std::vector<std::string> command = tool;
  command.insert(command.end(), names.begin(), names.end());
  std::map<std::string, std::string> values;
  for (const WalkLine& line : ParseVarBindLines(RunCommand(command).output)) values[line.oid] = line.value;
  return values;
}

class DaemonTest : public ServiceTest {};

// No listener but the agent addresses: not net-snmp's SMUX port, nothing on
// another interface, no other socket but the ones asked for.
TEST_F(DaemonTest, TheOnlySocketsAreTheConfiguredAddresses) {
  int tcpPort = FreeTcpPort();
  std::string tcp = "tcp:127.0.0.1:" + std::to_string(tcpPort);
  Start({"--agent", ZTQ_FAKE_AGENT_A, "--listen", tcp});
  std::vector<std::string> network;
  for (const ProcessSocket& socket : SocketsOf(daemon_->pid())) {
    if (socket.protocol != "unix") network.push_back(socket.protocol + " " + socket.local);
    // Only the TCP address accepts connections (a local socket may carry
    // the agents' events, but none listens).
    EXPECT_EQ(socket.listening, socket.protocol == "tcp") << socket.protocol << " " << socket.local;
  }
  std::sort(network.begin(), network.end());
  EXPECT_EQ(network, (std::vector<std::string>{"tcp 127.0.0.1:" + std::to_string(tcpPort),
                                               "udp 127.0.0.1:" + std::to_string(daemon_->port())}))
      << daemon_->Log();
  EXPECT_EQ(daemon_->Log().find("smux"), std::string::npos) << daemon_->Log();
}

// The system group from net-snmp's module: sysDescr names the machine and
// the agent's version, sysObjectID lies under the agent's enterprise, sysName
// is the computer name; the sys* directives say otherwise.
TEST_F(DaemonTest, TheSystemGroupAnswersAndItsDirectivesApply) {
  Start();
  std::map<std::string, std::string> values =
      Get(V2c(*daemon_, "snmpget"), {kSysDescr, kSysObjectId, kSysUpTime, kSysName, kSnmpInPkts});
  std::string version = std::to_string(ZTQ_VERSION_MAJOR) + "." + std::to_string(ZTQ_VERSION_MINOR) + "." +
                        std::to_string(ZTQ_VERSION_PATCH);
  EXPECT_NE(values[kSysDescr].find("ztqagent " + version + " on "), std::string::npos) << values[kSysDescr];
  EXPECT_EQ(values[kSysObjectId], "OID: .1.3.6.1.4.1." + std::to_string(ZTQ_ENTERPRISE) + ".101.1");
  EXPECT_EQ(values[kSysUpTime].rfind("Timeticks: ", 0), 0u) << values[kSysUpTime];
  EXPECT_EQ(values[kSysName].rfind("STRING: ", 0), 0u) << values[kSysName];
  EXPECT_EQ(values[kSnmpInPkts].rfind("Counter32: ", 0), 0u) << values[kSnmpInPkts];
  // Without SNMPv3 users there is no USM group.
  EXPECT_EQ(Get(V2c(*daemon_, "snmpget"), {kUsmStatsUnknownUserNames})[kUsmStatsUnknownUserNames],
            "No Such Object available on this agent at this OID");
  daemon_->Stop();

  std::string config = WriteTemporaryFile("system.conf",
                                          "rocommunity public 127.0.0.1\n"
                                          "sysname front-desk\n"
                                          "syslocation Room 12\n"
                                          "syscontact it@example.org\n"
                                          "sysdescr The front desk PC\n");
  Start({"--config", config});
  values = Get(V2c(*daemon_, "snmpget"), {kSysDescr, kSysName, kSysLocation, kSysContact});
  EXPECT_EQ(values[kSysName], "STRING: \"front-desk\"");
  EXPECT_EQ(values[kSysLocation], "STRING: \"Room 12\"");
  EXPECT_EQ(values[kSysContact], "STRING: \"it@example.org\"");
  EXPECT_EQ(values[kSysDescr], "STRING: \"The front desk PC\"");
  EXPECT_EQ(daemon_->Log().find("Unknown token"), std::string::npos) << daemon_->Log();
}

TEST_F(DaemonTest, Version3UsersBringTheUsmGroup) {
  std::string config = WriteTemporaryFile("v3.conf",
                                          "rocommunity public 127.0.0.1\n"
                                          "createUser tester SHA \"auth-secret-1\" AES \"priv-secret-1\"\n"
                                          "rouser tester priv\n");
  Start({"--config", config});
  // A request of an unknown user is counted.
  RunCommand({"snmpget", "-v3", "-u", "nobody-here", "-l", "noAuthNoPriv", "-r", "0", "-t", "1", daemon_->address(),
              kSysName});
  std::string unknown = Get(V2c(*daemon_, "snmpget"), {kUsmStatsUnknownUserNames})[kUsmStatsUnknownUserNames];
  ASSERT_EQ(unknown.rfind("Counter32: ", 0), 0u) << unknown;
  EXPECT_GE(std::stoul(unknown.substr(11)), 1u);
}

// The engine ID and the boots counter live in the prefix: the same engine
// at every start, one more boot each time.
TEST_F(DaemonTest, RestartsKeepTheEngineIdAndCountBoots) {
  std::vector<std::string> engineIds;
  for (int boot = 1; boot <= 3; ++boot) {
    Start();
    std::map<std::string, std::string> values = Get(V2c(*daemon_, "snmpget"), {kSnmpEngineId, kSnmpEngineBoots});
    EXPECT_EQ(values[kSnmpEngineBoots], "INTEGER: " + std::to_string(boot)) << daemon_->Log();
    engineIds.push_back(values[kSnmpEngineId]);
    EXPECT_EQ(daemon_->Stop(), 0);
  }
  EXPECT_NE(engineIds[0], "");
  EXPECT_EQ(engineIds[1], engineIds[0]);
  EXPECT_EQ(engineIds[2], engineIds[0]);
  struct stat state {};
  ASSERT_EQ(stat((prefix_.path() + "/snmp/ztq-snmpd.conf").c_str(), &state), 0);
  EXPECT_EQ(state.st_mode & 077, 0u) << "the state holds the users' keys";
}

// An agent whose start-up cannot set up its events is served all the same,
// and its events are set up as soon as its start-up succeeds.
TEST_F(DaemonTest, EventsAreSetUpOnceTheAgentCanStart) {
  TrapReceiver receiver;
  ASSERT_TRUE(receiver.started());
  prefix_.WriteFile("fake-agent-99993.refuse-start", "");
  Start({"--agent", ZTQ_FAKE_AGENT_REFUSABLE, "--trapsink", receiver.address()});
  EXPECT_NE(daemon_->Log().find("view 1.3.6.1.4.1.99993, events not set up yet"), std::string::npos) << daemon_->Log();
  CommandResult get = Tool(V2c(*daemon_, "snmpget"), {".1.3.6.1.4.1.99993.1.0"});
  EXPECT_NE(get.output.find("INTEGER: -42"), std::string::npos) << get.output << daemon_->Log();

  std::remove((prefix_.path() + "/fake-agent-99993.refuse-start").c_str());
  ASSERT_TRUE(daemon_->WaitForLog("its start-up succeeded on another call", 20000)) << daemon_->Log();
  PokeFakeAgent(99993, {55});
  EXPECT_TRUE(receiver.WaitFor("END")) << receiver.Log() << daemon_->Log();
}

// A library given with --agent stands in for the registered library of the
// same name, and says so; the agent is served once.
TEST_F(DaemonTest, AnAgentGivenOnTheCommandLineReplacesTheRegisteredOne) {
  std::string registered = prefix_.path() + "/installed/libfake_agent_a.so";
  std::filesystem::create_directories(prefix_.path() + "/installed");
  std::filesystem::copy_file(ZTQ_FAKE_AGENT_A, registered);
  HKEY list = nullptr;
  const char listKey[] = "SYSTEM\\CurrentControlSet\\Services\\SNMP\\Parameters\\ExtensionAgents";
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, listKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &list, nullptr),
            ERROR_SUCCESS);
  const char key[] = "SOFTWARE\\Test\\FakeA\\CurrentVersion";
  ASSERT_EQ(RegSetValueExA(list, "9", 0, REG_SZ, reinterpret_cast<const BYTE*>(key), sizeof key), 0);
  RegCloseKey(list);
  HKEY agent = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &agent, nullptr), 0);
  ASSERT_EQ(RegSetValueExA(agent, "Pathname", 0, REG_SZ, reinterpret_cast<const BYTE*>(registered.c_str()),
                           static_cast<DWORD>(registered.size() + 1)),
            0);
  RegCloseKey(agent);

  Start({"--agent", ZTQ_FAKE_AGENT_A});
  std::string log = daemon_->Log();
  std::string replaced = std::string("extension agent ") + ZTQ_FAKE_AGENT_A +
                         " (given with --agent) replaces the registered " + registered + " (" + key + ")";
  EXPECT_NE(log.find(replaced), std::string::npos) << log;
  EXPECT_NE(log.find(std::string("loaded extension agent ") + ZTQ_FAKE_AGENT_A + ": view 1.3.6.1.4.1.99990"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("loaded extension agent " + registered), std::string::npos) << log;
  EXPECT_EQ(log.find("already served"), std::string::npos) << log;
}

// Every program says its version.
TEST(VersionTest, EveryProgramSaysItsVersion) {
  std::string version = std::to_string(ZTQ_VERSION_MAJOR) + "." + std::to_string(ZTQ_VERSION_MINOR) + "." +
                        std::to_string(ZTQ_VERSION_PATCH);
  for (const char* program : {"ztq-snmpd", "ztq-reg", "ztq-notify", "ztq-hwprobe"}) {
    CommandResult shown = RunCommand({BinaryDir() + "/bin/" + program, "--version"});
    EXPECT_EQ(shown.status, 0) << program;
    EXPECT_EQ(shown.output.rfind(std::string(program) + " (ztqagent) " + version + "\n", 0), 0u) << shown.output;
  }
}

// Starting in the background: the start's outcome is the exit status, the
// pid file names the service, and it goes when the service stops.
class BackgroundTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (pid_ > 0 && kill(pid_, 0) == 0) {
      kill(pid_, SIGKILL);
    }
    RemoveTree(directory_);
  }
  // ztq-snmpd without -f, logging to its own file.
  CommandResult StartInBackground(std::vector<std::string> args) {
    std::vector<std::string> command = {BinaryDir() + "/bin/ztq-snmpd", "--prefix", prefix_.path(), "-Lf", logFile_};
    command.insert(command.end(), args.begin(), args.end());
    return RunCommand(command);
  }
  std::string Log() const { return ReadWholeFile(logFile_); }

  TestPrefix prefix_;
  std::string directory_ = MakeTemporaryDirectory("ztq-background");
  std::string logFile_ = directory_ + "/ztq-snmpd.log";
  pid_t pid_ = -1;
};

TEST_F(BackgroundTest, AStartOnABusyPortFailsWithTheReason) {
  int busy = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(busy, reinterpret_cast<sockaddr*>(&address), &length);
  std::string listen = "udp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  CommandResult started = StartInBackground({"--listen", listen});
  close(busy);
  EXPECT_EQ(started.status, 1);
  EXPECT_NE(Log().find("ztq-snmpd: cannot listen on " + listen), std::string::npos) << Log();
  EXPECT_EQ(Log().find("started"), std::string::npos) << Log();
}

TEST_F(BackgroundTest, TheServiceDetachesWritesItsPidFileAndRemovesItAtTheEnd) {
  int port = FreeUdpPort();
  std::string pidFile = directory_ + "/ztq-snmpd.pid";
  std::string config = directory_ + "/z.conf";
  std::ofstream(config) << "rocommunity public 127.0.0.1\npidfile " << pidFile << "\n";
  CommandResult started = StartInBackground({"-c", config, "--listen", "udp:127.0.0.1:" + std::to_string(port),
                                             "--agent", ZTQ_FAKE_AGENT_A});
  ASSERT_EQ(started.status, 0) << Log();
  ASSERT_TRUE(WaitUntil([&] { return ReadWholeFile(pidFile).find('\n') != std::string::npos; })) << Log();
  pid_ = std::stoi(ReadWholeFile(pidFile));
  ASSERT_TRUE(WaitUntil([&] { return Log().find("ztq-snmpd started") != std::string::npos; })) << Log();
  CommandResult got = RunCommand({"snmpget", "-v2c", "-c", "public", "-On", "-r", "1", "-t", "2",
                                  "udp:127.0.0.1:" + std::to_string(port), ".1.3.6.1.4.1.99990.1.0"});
  EXPECT_NE(got.output.find("INTEGER: -42"), std::string::npos) << got.output << Log();
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  EXPECT_TRUE(WaitUntil([&] { return access(pidFile.c_str(), F_OK) != 0; })) << Log();
  EXPECT_TRUE(WaitUntil([&] { return kill(pid_, 0) != 0; }));
}

// A start that fails after the pid file is made leaves no pid file behind.
TEST_F(BackgroundTest, AFailedStartRemovesItsPidFile) {
  std::string pidFile = directory_ + "/ztq-snmpd.pid";
  CommandResult started = StartInBackground({"-p", pidFile, "-u", "ztq-no-such-user-here", "--listen",
                                             "udp:127.0.0.1:" + std::to_string(FreeUdpPort())});
  EXPECT_EQ(started.status, 78) << "a configuration error";
  EXPECT_NE(Log().find("ztq-snmpd: there is no user ztq-no-such-user-here"), std::string::npos) << Log();
  EXPECT_NE(access(pidFile.c_str(), F_OK), 0) << Log();
}

// A prefix the service cannot use stops the start, with the reason.
TEST_F(BackgroundTest, AnUnusablePrefixFailsTheStart) {
  std::string file = directory_ + "/a-file";
  std::ofstream(file) << "not a directory\n";
  CommandResult started = RunCommand({BinaryDir() + "/bin/ztq-snmpd", "--prefix", file, "-Lf", logFile_,
                                      "--listen", "udp:127.0.0.1:" + std::to_string(FreeUdpPort())});
  EXPECT_EQ(started.status, 78) << "a configuration error";
  EXPECT_NE(Log().find("ztq-snmpd: the prefix " + file + " is not a directory"), std::string::npos) << Log();
  // net-snmp's state went nowhere else either.
  EXPECT_EQ(Log().find("started"), std::string::npos) << Log();
}

// Started as root with an account to run as: the addresses are opened, then
// the service is that account, and what it made in its prefix is the
// account's.
class AccountTest : public ServiceTest {
 protected:
  void SetUp() override {
    if (!account_.unavailable().empty()) GTEST_SKIP() << account_.unavailable();
    // A directory the account can pass through, with a machine to come and
    // an agent library the account can read (the service loads agents once
    // it is the account).
    shared_ = TestAccount::MakeReachableDirectory();
    ASSERT_FALSE(shared_.empty());
    machine_ = shared_ + "/machine";
    agent_ = shared_ + "/libfake_agent_a.so";
    std::filesystem::copy_file(ZTQ_FAKE_AGENT_A, agent_);
    chmod(agent_.c_str(), 0755);
  }
  void TearDown() override {
    ServiceTest::TearDown();
    if (!shared_.empty()) RemoveTree(shared_);
  }
  std::string Status(const char* field) {
    std::stringstream status(ReadWholeFile("/proc/" + std::to_string(daemon_->pid()) + "/status"));
    std::string line;
    while (std::getline(status, line))
      if (line.rfind(field, 0) == 0) return line.substr(std::strlen(field));
    return "";
  }

  TestAccount account_;
  std::string shared_;
  std::string machine_;
  std::string agent_;
};

TEST_F(AccountTest, TheServiceRunsAsTheConfiguredAccountAndOwnsWhatItMakes) {
  std::string config = shared_ + "/z.conf";
  std::ofstream(config) << "rocommunity public 127.0.0.1\nagentuser " << account_.name() << "\n";
  daemon_ = std::make_unique<SnmpDaemon>(machine_, std::vector<std::string>{"-c", config, "--agent", agent_});
  ASSERT_TRUE(daemon_->started()) << daemon_->Log();
  std::string uid = std::to_string(account_.uid());
  std::string gid = std::to_string(account_.gid());
  EXPECT_TRUE(std::regex_match(Status("Uid:"), std::regex("\\s*" + uid + "\\s+" + uid + "\\s+" + uid + "\\s+" + uid)))
      << Status("Uid:");
  EXPECT_TRUE(std::regex_match(Status("Gid:"), std::regex("\\s*" + gid + "\\s+" + gid + "\\s+" + gid + "\\s+" + gid)))
      << Status("Gid:");
  EXPECT_EQ(Status("Groups:").find(" 0 "), std::string::npos) << Status("Groups:");
  CommandResult got = Tool(V2c(*daemon_, "snmpget"), {".1.3.6.1.4.1.99990.1.0"});
  EXPECT_NE(got.output.find("INTEGER: -42"), std::string::npos) << got.output;
  EXPECT_EQ(daemon_->Stop(), 0) << daemon_->Log();
  // Everything in the machine is the account's, its state among it.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(machine_)) {
    struct stat st {};
    ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, account_.uid()) << entry.path();
  }
  EXPECT_TRUE(std::filesystem::exists(machine_ + "/snmp/ztq-snmpd.conf"));
}

TEST_F(AccountTest, APrefixTheAccountCannotWriteFailsTheStart) {
  std::filesystem::create_directories(machine_);
  chmod(machine_.c_str(), 0755);  // root's, and only readable to others
  CommandResult started = RunCommand({BinaryDir() + "/bin/ztq-snmpd", "-f", "-u", account_.name(), "--prefix", machine_,
                                      "-Lo", "--listen", "udp:127.0.0.1:" + std::to_string(FreeUdpPort())});
  EXPECT_EQ(started.status, 78) << "a configuration error";
  EXPECT_NE(started.output.find("ztq-snmpd: the prefix " + machine_ + " is not usable by uid " +
                                std::to_string(account_.uid())),
            std::string::npos)
      << started.output;
}

}  // namespace
}  // namespace ztq::test
