// ztq-snmpd serving the agent library of the build (build/lib/libztqagent.so)
// on the sample machine, checked with net-snmp's own tools.
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "agent/events.h"
#include "host/agents/agent_library.h"
#include "platform/win32.h"
#include "tests/host/service_fixture.h"

namespace ztq::test {
namespace {

const std::string kEnterprise = ".1.3.6.1.4.1." + std::to_string(ZTQ_ENTERPRISE);

// Why the library of the build cannot be loaded, or empty.
std::string AgentUnloadable() {
  void* library = dlopen(ZTQ_AGENT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return dlerror();
  dlclose(library);
  return "";
}

class RealAgentTest : public ServiceTest {
 protected:
  void SetUp() override {
    std::string reason = AgentUnloadable();
    ASSERT_TRUE(reason.empty()) << reason;
    // An installed machine: the service's prefix gets the registry an
    // installation writes (operating-system values, DrivePollFreq).
    setenv("ZTQ_BARE_MACHINE", "0", 1);
    // The sample machine, where the tree has one.
    std::filesystem::path profile = std::filesystem::path(SourceDir()) / "examples" / "desktop.json";
    if (std::filesystem::exists(profile)) {
      std::ifstream in(profile);
      std::stringstream text;
      text << in.rdbuf();
      prefix_.WriteFile("hardware.json", text.str());
    }
  }
  void StartAgent(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--agent", ZTQ_AGENT_LIBRARY};
    args.insert(args.end(), more.begin(), more.end());
    Start(args);
    // The installation registered the agent (a link to the same library in
    // the machine's System32), so the service loads it once, from there.
    ASSERT_NE(daemon_->Log().find("loaded extension agent "), std::string::npos) << daemon_->Log();
    ASSERT_NE(daemon_->Log().find("view " + kEnterprise.substr(1)), std::string::npos) << daemon_->Log();
  }
  std::vector<WalkLine> Walk(const char* tool, const std::string& root) {
    CommandResult walk = Tool(V2c(*daemon_, tool), {root});
    EXPECT_EQ(walk.status, 0) << walk.errors;
    EXPECT_EQ(walk.errors.find("Timeout"), std::string::npos) << walk.errors;
    std::vector<WalkLine> lines;
    for (const WalkLine& line : ParseVarBindLines(walk.output))
      if (line.value.rfind("No more variables", 0) != 0) lines.push_back(line);
    return lines;
  }
};

// The processor table of the sample machine (E.1.2.2.1.1).
TEST_F(RealAgentTest, WalksOfATableAgreeAndAscend) {
  StartAgent();
  std::string table = kEnterprise + ".1.2.2.1.1";
  std::vector<WalkLine> walked = Walk("snmpwalk", table);
  ASSERT_FALSE(walked.empty());
  EXPECT_TRUE(StrictlyAscending(walked));
  std::vector<WalkLine> bulked = Walk("snmpbulkwalk", table);
  ASSERT_EQ(bulked.size(), walked.size());
  for (size_t i = 0; i < walked.size(); ++i) {
    EXPECT_EQ(bulked[i].oid, walked[i].oid);
    EXPECT_EQ(bulked[i].value, walked[i].value);
  }
  CommandResult got = Tool(V2c(*daemon_, "snmpget"), {walked.front().oid, walked.back().oid});
  std::vector<WalkLine> lines = ParseVarBindLines(got.output);
  ASSERT_EQ(lines.size(), 2u) << got.output << got.errors;
  EXPECT_EQ(lines[0].value, walked.front().value);
  EXPECT_EQ(lines[1].value, walked.back().value);
  CommandResult missing = Tool(V2c(*daemon_, "snmpget"), {table + ".2.4000"});
  EXPECT_NE(missing.output.find("No Such Instance"), std::string::npos) << missing.output;
}

TEST_F(RealAgentTest, WalksOfTheEnterpriseRootAgreeAscendAndEndCleanly) {
  StartAgent();
  std::vector<WalkLine> walked = Walk("snmpwalk", kEnterprise);
  ASSERT_FALSE(walked.empty());
  EXPECT_TRUE(StrictlyAscending(walked));
  for (const WalkLine& line : walked) EXPECT_EQ(line.oid.rfind(kEnterprise + ".", 0), 0u) << line.oid;
  std::vector<WalkLine> bulked = Walk("snmpbulkwalk", kEnterprise);
  ASSERT_EQ(bulked.size(), walked.size());
  for (size_t i = 0; i < walked.size(); ++i) EXPECT_EQ(bulked[i].oid, walked[i].oid);
  // The whole tree: the agent's end of view hands on (to the service's own
  // groups) and the walk ends.
  std::vector<WalkLine> root = Walk("snmpwalk", ".1.3.6.1");
  EXPECT_TRUE(StrictlyAscending(root));
  std::vector<WalkLine> rootInView;
  for (const WalkLine& line : root)
    if (line.oid.rfind(kEnterprise + ".", 0) == 0) rootInView.push_back(line);
  EXPECT_EQ(rootInView.size(), walked.size());
  EXPECT_GT(root.size(), walked.size());
}

TEST_F(RealAgentTest, GetOfAScalarAnswersWhatTheWalkShowed) {
  StartAgent();
  std::vector<WalkLine> walked = Walk("snmpwalk", kEnterprise);
  // A scalar of the private MIB: an identifier ending in .0.
  auto scalar = std::find_if(walked.begin(), walked.end(), [](const WalkLine& line) {
    return line.oid.size() > 2 && line.oid.compare(line.oid.size() - 2, 2, ".0") == 0;
  });
  ASSERT_NE(scalar, walked.end());
  CommandResult got = Tool(V2c(*daemon_, "snmpget"), {scalar->oid});
  ASSERT_EQ(got.status, 0) << got.errors;
  std::vector<WalkLine> lines = ParseVarBindLines(got.output);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].oid, scalar->oid);
  EXPECT_EQ(lines[0].value.substr(0, lines[0].value.find(':')), scalar->value.substr(0, scalar->value.find(':')));
  CommandResult v1 = Tool(V1(*daemon_, "snmpget"), {scalar->oid});
  EXPECT_EQ(v1.status, 0) << v1.errors;
  CommandResult missing = Tool(V2c(*daemon_, "snmpget"), {kEnterprise + ".99.0"});
  EXPECT_NE(missing.output.find("No Such Object"), std::string::npos) << missing.output;
}

// Every table of the sample machine walks through the service: rows are there,
// identifiers ascend strictly inside the table, and the walk ends at its edge.
TEST_F(RealAgentTest, EveryTableOfTheSampleMachineWalksCleanly) {
  StartAgent();
  const char* tables[] = {
      ".1.2.2.1",  ".1.2.2.2",  ".1.2.2.3",  ".1.2.5",     ".1.2.8",   ".1.2.9",    ".1.2.10",  ".1.2.11",
      ".1.2.12",   ".1.2.13",   ".1.2.14",   ".2.2.4.5",   ".2.2.7",   ".2.2.8.2",  ".2.2.10.2", ".5.2.2",
      ".5.2.4",    ".5.2.5",    ".11.2.3",   ".11.2.4",    ".11.2.5",  ".14.2.2",
  };
  for (const char* table : tables) {
    std::string root = kEnterprise + table;
    std::vector<WalkLine> walked = Walk("snmpwalk", root);
    EXPECT_FALSE(walked.empty()) << root;
    EXPECT_TRUE(StrictlyAscending(walked)) << root;
    for (const WalkLine& line : walked) EXPECT_EQ(line.oid.rfind(root + ".", 0), 0u) << line.oid;
  }
}

// The logical-drive table lists the prefix's fixed drive C: with the sizes of
// the filesystem it lies on.
TEST_F(RealAgentTest, TheDriveTableShowsDriveCWithItsRealSize) {
  StartAgent();
  std::vector<WalkLine> walked = Walk("snmpwalk", kEnterprise + ".11.2.4.1.1");
  auto find = [&](const std::string& oid) {
    for (const WalkLine& line : walked)
      if (line.oid == oid) return line.value;
    return std::string();
  };
  // C: is the first drive of the machine: instance 0.
  EXPECT_EQ(find(kEnterprise + ".11.2.4.1.1.2.0").rfind("STRING: \"C: ", 0), 0u) << find(kEnterprise + ".11.2.4.1.1.2.0");
  std::string total = find(kEnterprise + ".11.2.4.1.1.3.0");
  ASSERT_EQ(total.rfind("INTEGER: ", 0), 0u) << total;
  struct statvfs fs {};
  ASSERT_EQ(statvfs(prefix_.path().c_str(), &fs), 0);
  unsigned long long megabytes = static_cast<unsigned long long>(fs.f_blocks) * fs.f_frsize / 1048576ull;
  EXPECT_EQ(std::stoull(total.substr(9)), megabytes);
}

// Events raised with ztq-notify reach snmptrapd as SNMPv1 traps with the
// specific number and bindings the agent builds, and as their SNMPv2
// translation.
TEST_F(RealAgentTest, RaisedEventsReachTheSinksAsVersion1AndVersion2) {
  TrapReceiver receiver;
  ASSERT_TRUE(receiver.started());
  StartAgent({"--trapsink", receiver.address(), "--trap2sink", receiver.address()});
  struct Case {
    std::vector<std::string> arguments;
    std::string specific;
    std::string lastBinding;
  } cases[] = {
      {{"--text", "hello from the test"}, "11003", kEnterprise + ".11.2.8.1 = STRING: \"hello from the test\""},
      {{"6", "0x04030201"}, "5006", kEnterprise + ".5.2.4.1.1.9.2.3.4 = INTEGER: 1"},
      {{"12", "--text", "text twelve"}, "2007", kEnterprise + ".2.2.4.16 = STRING: \"text twelve\""},
  };
  int expected = 0;
  for (const Case& c : cases) {
    std::vector<std::string> command = {BinaryDir() + "/bin/ztq-notify", "--prefix", prefix_.path()};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    CommandResult raised = RunCommand(command);
    ASSERT_EQ(raised.status, 0) << raised.errors;
    expected += 2;
    ASSERT_TRUE(receiver.WaitFor("END", expected)) << receiver.Log() << daemon_->Log();
    std::vector<ReceivedTrap> traps = ParseReceivedTraps(receiver.Log());
    ASSERT_EQ(traps.size(), static_cast<size_t>(expected));
    for (size_t i = traps.size() - 2; i < traps.size(); ++i) {
      const ReceivedTrap& trap = traps[i];
      std::vector<std::string> bindings = trap.bindings;
      if (trap.header.rfind("TRAP1", 0) == 0) {
        EXPECT_TRUE(std::regex_search(
            trap.header, std::regex("enterprise=" + kEnterprise + " generic=6 specific=\\.?" + c.specific + " ")))
            << trap.header;
      } else {
        ASSERT_GE(bindings.size(), 3u);
        EXPECT_EQ(bindings[0].rfind(".1.3.6.1.2.1.1.3.0 = Timeticks: ", 0), 0u) << bindings[0];
        EXPECT_EQ(bindings[1], ".1.3.6.1.6.3.1.1.4.1.0 = OID: " + kEnterprise + ".0." + c.specific);
        EXPECT_EQ(bindings.back(), ".1.3.6.1.6.3.1.1.4.3.0 = OID: " + kEnterprise);
        bindings = std::vector<std::string>(bindings.begin() + 2, bindings.end() - 1);
      }
      ASSERT_EQ(bindings.size(), 3u) << receiver.Log();
      EXPECT_EQ(bindings[0].rfind(".1.3.6.1.2.1.1.5.0 = STRING: ", 0), 0u) << bindings[0];
      EXPECT_EQ(bindings[1].rfind(kEnterprise + ".11.2.11.1 = INTEGER: ", 0), 0u) << bindings[1];
      EXPECT_EQ(bindings[2], c.lastBinding);
    }
  }
}

// The service's own system group answers, and its sysName.0 is the computer
// name that every trap carries as its first binding.
TEST_F(RealAgentTest, SysNameIsTheComputerNameTrapsCarry) {
  TrapReceiver receiver;
  ASSERT_TRUE(receiver.started());
  StartAgent({"--trapsink", receiver.address()});
  CommandResult system = Tool(V2c(*daemon_, "snmpget"), {".1.3.6.1.2.1.1.1.0", ".1.3.6.1.2.1.1.2.0",
                                                         ".1.3.6.1.2.1.1.3.0", ".1.3.6.1.2.1.1.5.0"});
  std::vector<WalkLine> lines = ParseVarBindLines(system.output);
  ASSERT_EQ(lines.size(), 4u) << system.output << system.errors;
  EXPECT_EQ(lines[0].value.rfind("STRING: \"ztqagent ", 0), 0u) << lines[0].value;
  EXPECT_EQ(lines[1].value, "OID: " + kEnterprise + ".101.1");
  EXPECT_EQ(lines[2].value.rfind("Timeticks: ", 0), 0u) << lines[2].value;
  ASSERT_EQ(lines[3].oid, ".1.3.6.1.2.1.1.5.0");

  CommandResult raised = RunCommand({BinaryDir() + "/bin/ztq-notify", "--prefix", prefix_.path(), "2"});
  ASSERT_EQ(raised.status, 0) << raised.errors;
  ASSERT_TRUE(receiver.WaitFor("END")) << receiver.Log() << daemon_->Log();
  std::vector<ReceivedTrap> traps = ParseReceivedTraps(receiver.Log());
  ASSERT_EQ(traps.size(), 1u);
  ASSERT_FALSE(traps[0].bindings.empty());
  EXPECT_EQ(traps[0].bindings[0], lines[3].oid + " = " + lines[3].value);
}

// Trap time stamps count hundredths of a second since the service started,
// as SNMP TimeTicks do: 3 s after the start is about 300 (milliseconds would
// be 3,000).
TEST_F(RealAgentTest, TheTimeStampOfATrapCountsHundredthsOfASecond) {
  TrapReceiver receiver;
  ASSERT_TRUE(receiver.started());
  StartAgent({"--trapsink", receiver.address(), "--trap2sink", receiver.address()});
  std::this_thread::sleep_for(std::chrono::seconds(3));
  CommandResult raised = RunCommand({BinaryDir() + "/bin/ztq-notify", "--prefix", prefix_.path(), "2"});
  ASSERT_EQ(raised.status, 0) << raised.errors;
  ASSERT_TRUE(receiver.WaitFor("END", 2)) << receiver.Log() << daemon_->Log();
  for (const ReceivedTrap& trap : ParseReceivedTraps(receiver.Log())) {
    std::smatch stamp;
    if (trap.header.rfind("TRAP1", 0) == 0) {
      ASSERT_TRUE(std::regex_search(trap.header, stamp, std::regex(R"(uptime=(\d+))"))) << trap.header;
    } else {
      ASSERT_FALSE(trap.bindings.empty());
      ASSERT_TRUE(std::regex_search(trap.bindings[0], stamp, std::regex(R"(^\.1\.3\.6\.1\.2\.1\.1\.3\.0 = Timeticks: \((\d+)\))")))
          << trap.bindings[0];
    }
    long hundredths = std::stol(stamp[1]);
    EXPECT_GE(hundredths, 250) << trap.header;
    EXPECT_LE(hundredths, 450) << trap.header;
  }
}

// 30 ztq-notify --text at once: each waits for room in both rings, so every
// one that exits 0 (all of them, against a service that drains) becomes one
// trap with its own text.
TEST_F(RealAgentTest, ThirtyTextEventsAtOnceArriveAsThirtyTrapsWithTheirOwnTexts) {
  TrapReceiver receiver;
  ASSERT_TRUE(receiver.started());
  StartAgent({"--trapsink", receiver.address()});
  constexpr int kProducers = 30;
  std::vector<pid_t> producers;
  for (int k = 0; k < kProducers; ++k)
    producers.push_back(StartLogged({BinaryDir() + "/bin/ztq-notify", "--prefix", prefix_.path(), "--text",
                                     "producer " + std::to_string(k)},
                                    prefix_.path() + "/notify-" + std::to_string(k) + ".log"));
  for (int k = 0; k < kProducers; ++k) {
    int status = 0;
    ASSERT_EQ(waitpid(producers[k], &status, 0), producers[k]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "producer " << k << " exit status " << status;
  }
  ASSERT_TRUE(receiver.WaitFor("END", kProducers)) << receiver.Log() << daemon_->Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // nothing more comes
  std::vector<std::string> texts;
  for (const ReceivedTrap& trap : ParseReceivedTraps(receiver.Log())) {
    ASSERT_EQ(trap.bindings.size(), 3u) << trap.header;
    texts.push_back(trap.bindings[2]);
  }
  std::vector<std::string> expected;
  for (int k = 0; k < kProducers; ++k)
    expected.push_back(kEnterprise + ".11.2.8.1 = STRING: \"producer " + std::to_string(k) + "\"");
  std::sort(texts.begin(), texts.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(texts, expected);
}

// A producer queues its event while it holds the ring mutex and keeps it past
// the service's 100 ms wait: the drain fails, and the service drains again
// after the release without any further event.
TEST_F(RealAgentTest, AnEventQueuedWhileTheMutexIsHeldAcrossTheDrainLeavesAfterTheRelease) {
  TrapReceiver receiver;
  ASSERT_TRUE(receiver.started());
  StartAgent({"--trapsink", receiver.address()});
  std::string machine = prefix_.path();
  pid_t holder = fork();
  if (holder == 0) {
    setenv("ZTQ_PREFIX", machine.c_str(), 1);
    void* library = dlopen(ZTQ_AGENT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    auto notify = library != nullptr ? reinterpret_cast<BOOL (*)(INT, DWORD_PTR)>(dlsym(library, "SnmpExtensionNotify"))
                                     : nullptr;
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, "Kex95AgentGlobalDataMutex");
    if (notify == nullptr || mutex == nullptr || WaitForSingleObject(mutex, 2000) != WAIT_OBJECT_0) _exit(1);
    if (!notify(7, 4242)) _exit(2);  // the owner's nested take succeeds
    usleep(800 * 1000);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_TRUE(receiver.WaitFor("END", 1, 5000)) << "no trap after the release\n" << receiver.Log() << daemon_->Log();
  std::vector<ReceivedTrap> traps = ParseReceivedTraps(receiver.Log());
  ASSERT_EQ(traps.size(), 1u);
  EXPECT_EQ(traps[0].bindings.back(), kEnterprise + ".2.2.4.14.0 = INTEGER: 4242");
}

// The system out of shared-memory segment ids when the service starts: the
// agent's section would be the service's alone, so its start-up fails and is
// called again, the events are not reported as watched, and producers are
// refused (never told 0 for an event that goes nowhere). Once a segment can
// be made, the next start-up succeeds and events travel.
TEST_F(RealAgentTest, AServiceThatCannotShareItsSectionRefusesEventsUntilItCan) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a preloaded shim cannot go ahead of the sanitizer's run-time";
#endif
  TrapReceiver receiver;
  ASSERT_TRUE(receiver.started());
  prefix_.WriteFile("no-segment-ids", "");
  std::string block = prefix_.path() + "/no-segment-ids";
  std::vector<std::string> launcher = {"env", std::string("LD_PRELOAD=") + ZTQ_SHMGET_SHIM,
                                       "ZTQ_TEST_SHMGET_FAIL_SIZE=" + std::to_string(sizeof(SharedAgentData)),
                                       "ZTQ_TEST_SHMGET_FAIL_WHILE=" + block};
  daemon_ = std::make_unique<SnmpDaemon>(prefix_.path(),
                                         std::vector<std::string>{"--agent", ZTQ_AGENT_LIBRARY, "--trapsink",
                                                                  receiver.address()},
                                         true, "", launcher);
  ASSERT_TRUE(daemon_->started()) << daemon_->Log();
  ASSERT_TRUE(daemon_->WaitForLog("returned FALSE")) << daemon_->Log();
  EXPECT_EQ(daemon_->Log().find("trap event watched"), std::string::npos) << daemon_->Log();
  for (int k = 0; k < 5; ++k) {
    CommandResult raised = RunCommand(
        {BinaryDir() + "/bin/ztq-notify", "--prefix", prefix_.path(), "--wait", "0", "7", std::to_string(k)});
    EXPECT_NE(raised.status, 0) << "event " << k << " was accepted by a service that cannot receive it";
  }

  ASSERT_EQ(unlink(block.c_str()), 0);
  ASSERT_TRUE(daemon_->WaitForLog("succeeded on another call", 20000)) << daemon_->Log();
  EXPECT_NE(daemon_->Log().find("trap event watched"), std::string::npos) << daemon_->Log();
  CommandResult raised = RunCommand({BinaryDir() + "/bin/ztq-notify", "--prefix", prefix_.path(), "7", "77"});
  ASSERT_EQ(raised.status, 0) << raised.errors;
  ASSERT_TRUE(receiver.WaitFor("END")) << receiver.Log() << daemon_->Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::vector<ReceivedTrap> traps = ParseReceivedTraps(receiver.Log());
  ASSERT_EQ(traps.size(), 1u) << receiver.Log();
  EXPECT_EQ(traps[0].bindings.back(), kEnterprise + ".2.2.4.14.0 = INTEGER: 77");
}

// What the service relies on when the agent's start-up fails: the agent's
// answer beyond its last variable names the view its start-up reports, and
// a start-up made again succeeds with the same view.
TEST(RealAgentLibraryTest, ItsEndOfViewAnswerNamesItsView) {
  std::string why;
  std::unique_ptr<ztq::host::AgentLibrary> agent = ztq::host::AgentLibrary::Load(ZTQ_AGENT_LIBRARY, why);
  ASSERT_TRUE(agent) << why;
  ASSERT_TRUE(agent->Start(ztq::host::AgentLibrary::Ticks(), why)) << why;
  ztq::host::SubIds view = agent->view();
  EXPECT_EQ(view, (ztq::host::SubIds{1, 3, 6, 1, 4, 1, ZTQ_ENTERPRISE}));
  ASSERT_TRUE(agent->LearnViewFromEndOfView(why)) << why;
  EXPECT_EQ(agent->view(), view);
  EXPECT_TRUE(agent->Start(ztq::host::AgentLibrary::Ticks(), why)) << why;
  EXPECT_EQ(agent->view(), view);
}

}  // namespace
}  // namespace ztq::test
