// ztq-snmpd as an AgentX subagent of the machine's snmpd (started here as a
// master of its own on a free port and a socket in a temporary directory).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/host/fake_agent_control.h"
#include "tests/host/service_fixture.h"

namespace ztq::test {
namespace {

std::string FindSnmpd() { return FindProgram({"/usr/sbin/snmpd", "/usr/local/sbin/snmpd"}); }

class MasterAgent {
 public:
  // The AgentX socket is `socketFile`, or one in the master's own directory.
  explicit MasterAgent(const std::string& extraConfig, std::string socketFile = "")
      : port_(FreeUdpPort()), directory_(MakeTemporaryDirectory("ztq-master")) {
    if (socketFile.empty()) socketFile = directory_ + "/agentx.sock";
    socket_ = "unix:" + socketFile;
    std::string config = directory_ + "/snmpd.conf";
    {
      std::ofstream out(config);
      out << "rocommunity public 127.0.0.1\nmaster agentx\nagentXSocket " << socket_ << "\n"
          << "agentaddress udp:127.0.0.1:" << port_ << "\n"
          << extraConfig;
    }
    std::string log = directory_ + "/snmpd.log";
    pid_ = fork();
    if (pid_ == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      setenv("MIBS", "", 1);
      setenv("SNMPCONFPATH", directory_.c_str(), 1);
      std::string persistent = "--persistentDir=" + directory_;
      std::string binary = FindSnmpd();
      execl(binary.c_str(), "snmpd", "-f", "-C", "-c", config.c_str(), "-Lf", log.c_str(), persistent.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Ready once the socket exists.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (access(socketFile.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ~MasterAgent() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    RemoveTree(directory_);
  }
  std::string address() const { return "udp:127.0.0.1:" + std::to_string(port_); }
  const std::string& socket() const { return socket_; }

 private:
  int port_;
  pid_t pid_ = -1;
  std::string directory_;
  std::string socket_;
};

class AgentxTest : public ServiceTest {
 protected:
  void SetUp() override {
    if (FindSnmpd().empty()) GTEST_SKIP() << "no snmpd on this machine";
  }
};

TEST_F(AgentxTest, ServesTheViewThroughTheMaster) {
  MasterAgent master("");
  Start({"--agentx", master.socket(), "--agent", ZTQ_FAKE_AGENT_A}, false);
  ASSERT_TRUE(daemon_->WaitForLog("AgentX subagent connected")) << daemon_->Log();
  auto get = [&](const char* tool, const std::string& name) {
    return RunCommand({tool, "-v2c", "-c", "public", "-On", "-r", "1", "-t", "2", master.address(), name});
  };
  // The registration may reach the master a moment after the connection.
  CommandResult got;
  for (int attempt = 0; attempt < 50; ++attempt) {
    got = get("snmpget", kViewA + ".2.0");
    if (got.output.find("fake agent") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(got.output.find("STRING: \"fake agent\""), std::string::npos) << got.output << got.errors;
  EXPECT_NE(get("snmpget", kViewA + ".1.1").output.find("No Such Instance"), std::string::npos);
  CommandResult walk = get("snmpwalk", kViewA);
  std::vector<WalkLine> lines = ParseVarBindLines(walk.output);
  ASSERT_EQ(lines.size(), 15u) << walk.output;
  EXPECT_TRUE(StrictlyAscending(lines));
  EXPECT_EQ(lines.back().oid, kViewA + ".20.1.2.3");
}

// As a subagent the service listens nowhere and speaks only to the master,
// and the standard groups are the master's own.
TEST_F(AgentxTest, ASubagentListensNowhereAndLeavesTheStandardGroupsToTheMaster) {
  MasterAgent master("");
  Start({"--agentx", master.socket(), "--agent", ZTQ_FAKE_AGENT_A}, false);
  ASSERT_TRUE(daemon_->WaitForLog("AgentX subagent connected")) << daemon_->Log();
  for (const ProcessSocket& socket : SocketsOf(daemon_->pid())) {
    EXPECT_EQ(socket.protocol, "unix") << socket.local;
    EXPECT_FALSE(socket.listening) << socket.local;
  }
  CommandResult descr = RunCommand(
      {"snmpget", "-v2c", "-c", "public", "-On", "-r", "1", "-t", "2", master.address(), ".1.3.6.1.2.1.1.1.0"});
  EXPECT_NE(descr.output.find(".1.3.6.1.2.1.1.1.0 = STRING: "), std::string::npos) << descr.output;
  EXPECT_EQ(descr.output.find("ztqagent"), std::string::npos) << descr.output;
}

TEST_F(AgentxTest, TrapsGoToTheMastersSinks) {
  TrapReceiver receiver;
  ASSERT_TRUE(receiver.started());
  MasterAgent master("trap2sink " + receiver.address() + " public\n");
  Start({"--agentx", master.socket(), "--agent", ZTQ_FAKE_AGENT_A}, false);
  ASSERT_TRUE(daemon_->WaitForLog("AgentX subagent connected")) << daemon_->Log();
  PokeFakeAgent(99990, {31});
  ASSERT_TRUE(receiver.WaitFor(".1.3.6.1.4.1.99990.0.31")) << receiver.Log() << daemon_->Log();
  EXPECT_NE(receiver.Log().find("STRING: \"trap 31\""), std::string::npos) << receiver.Log();
}

TEST_F(AgentxTest, ConnectsToAMasterThatComesLater) {
  std::string socketFile = prefix_.path() + "/agentx.sock";
  std::string config = WriteTemporaryFile("agentx.conf", "agentxPingInterval 1\n");
  Start({"--config", config, "--agentx", "unix:" + socketFile, "--agent", ZTQ_FAKE_AGENT_A}, false);
  EXPECT_EQ(daemon_->Log().find("AgentX subagent connected"), std::string::npos);
  MasterAgent master("", socketFile);
  EXPECT_TRUE(daemon_->WaitForLog("AgentX subagent connected", 15000)) << daemon_->Log();
  CommandResult got;
  for (int attempt = 0; attempt < 50; ++attempt) {
    got = RunCommand({"snmpget", "-v2c", "-c", "public", "-On", "-r", "1", "-t", "2", master.address(), kViewA + ".1.0"});
    if (got.output.find("INTEGER: -42") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(got.output.find("INTEGER: -42"), std::string::npos) << got.output << got.errors;
}

// As an AgentX master itself ("master agentx"), the service's TCP guard
// leaves its subagents' connections alone, however long they are quiet.
TEST(AgentxMasterTest, SubagentsOfTheServiceAreNotClosedAsIdle) {
  TestPrefix masterMachine;
  TemporaryDirectory scratch("ztq-agentx-master");
  const std::string& directory = scratch.path();
  std::string socket = "unix:" + directory + "/agentx.sock";
  std::string config = directory + "/master.conf";
  std::ofstream(config) << "rocommunity public 127.0.0.1\nmaster agentx\nagentXSocket " << socket
                        << "\ntcpIdleTimeout 1\n";
  SnmpDaemon master(masterMachine.path(), {"--config", config, "--agent", ZTQ_FAKE_AGENT_A});
  ASSERT_TRUE(master.started()) << master.Log();
  std::string subagentMachine = directory + "/subagent";
  SnmpDaemon subagent(subagentMachine, {"--agentx", socket, "--agent", ZTQ_FAKE_AGENT_B}, false);
  ASSERT_TRUE(subagent.WaitForLog("AgentX subagent connected")) << subagent.Log();
  std::this_thread::sleep_for(std::chrono::seconds(3));  // three idle timeouts
  CommandResult got;
  for (int attempt = 0; attempt < 50; ++attempt) {
    got = RunCommand({"snmpget", "-v2c", "-c", "public", "-On", "-r", "1", "-t", "2", master.address(), kViewB + ".1.0"});
    if (got.output.find("INTEGER: -42") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(got.output.find("INTEGER: -42"), std::string::npos) << got.output << master.Log() << subagent.Log();
  EXPECT_EQ(master.Log().find("tcpIdleTimeout"), std::string::npos) << master.Log();
  // The subagent first: a master stopped with subagents still registered
  // leaves their registrations unreleased (net-snmp's own, which the leak
  // checker of the sanitizer build reports).
  EXPECT_EQ(subagent.Stop(), 0);
  EXPECT_EQ(master.Stop(), 0);
}

}  // namespace
}  // namespace ztq::test
