// ztq-notify against this process acting as the SNMP service.
#include <unistd.h>

#include <string>

#include "agent/ztqagent.h"
#include "tests/agent/agent_support.h"
#include "tests/support/run_program.h"

namespace ztq::test {
namespace {

// ztq-notify with ZTQ_PREFIX naming `prefixEnv`.
ProgramRun RunTool(const std::vector<std::string>& args, const std::string& prefixEnv) {
  return RunProgram("ztq-notify", args, {{"ZTQ_PREFIX", prefixEnv}});
}

class NotifyToolTest : public ServiceTest {
 protected:
  // Uses the fixture's prefix, so the program finds the service that this process plays.
  ProgramRun Run(const std::vector<std::string>& args) { return RunTool(args, prefix->path()); }
};

TEST_F(NotifyToolTest, RaisesAnEventWithItsParameter) {
  ProgramRun run = Run({"7", "0x10007"});
  EXPECT_EQ(run.status, 0) << run.err;
  auto trap = TakeTrap();
  ASSERT_TRUE(trap);
  EXPECT_EQ(trap->specific, 2006);
  // The parameter 0x10007 arrives as 7, its low 16 bits.
  EXPECT_EQ(trap->bindings.at(2).number, 7);

  run = Run({"6", "-1"});
  EXPECT_EQ(run.status, 0) << run.err;
  trap = TakeTrap();
  ASSERT_TRUE(trap);
  // -1 has to pass as a number, not as an option; the last part of the binding's name is its low
  // byte, 255.
  EXPECT_EQ(trap->bindings.at(2).name.back(), 255u);

  EXPECT_EQ(Run({"2"}).status, 0);
  trap = TakeTrap();
  ASSERT_TRUE(trap);
  EXPECT_EQ(trap->specific, 6019);
}

TEST_F(NotifyToolTest, RaisesTheTextEvents) {
  EXPECT_EQ(Run({"--text", "generic text"}).status, 0);
  EXPECT_EQ(Run({"12", "--text", "-starts with a dash"}).status, 0);
  // Both events wait until here, so the drain also shows that they come out in the order they were
  // raised.
  auto traps = DrainTraps();
  ASSERT_EQ(traps.size(), 2u);
  EXPECT_EQ(traps[0].specific, 11003);
  EXPECT_EQ(traps[0].bindings.at(2).Text(), "generic text");
  EXPECT_EQ(traps[1].specific, 2007);
  EXPECT_EQ(traps[1].bindings.at(2).Text(), "-starts with a dash");
}

TEST_F(NotifyToolTest, ThePrefixOptionChoosesTheMachine) {
  TestPrefix elsewhere;  // ZTQ_PREFIX now names another machine
  ProgramRun run = RunTool({"--prefix", prefix->path(), "5"}, elsewhere.path());
  // Success shows that the option won over the variable: on a prefix without a service the status
  // would be 1.
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(NotifyToolTest, RefusedTypesAndBadArgumentsSayWhy) {
  ProgramRun run = Run({"4"});
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("not one the agent accepts"), std::string::npos) << run.err;

  // In turn: no type, type 12 without its text and then with a number instead, a text for type 7,
  // a type that is no number, 4294967296 (2^32, one past 32 bits), an unknown option, and --text
  // without its text.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"12"}, {"12", "5"}, {"7", "--text", "x"}, {"seven"}, {"7", "4294967296"}, {"--bogus"}, {"--text"}}) {
    run = Run(args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("usage:"), std::string::npos) << run.err;
  }
  // One look after the loop covers the refused type and the usage errors alike, since a trap
  // queued by an earlier run would still be waiting.
  EXPECT_FALSE(TakeTrap()) << "a refused call queued something";
}

TEST_F(NotifyToolTest, HelpExplainsTheExitStatus) {
  ProgramRun run = Run({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Exit status"), std::string::npos);
}

// A queue without room: nothing is queued, and the exit status says so.
TEST_F(NotifyToolTest, AFullQueueGivesItsOwnExitStatusAfterTheWait) {
  for (DWORD k = 0; k < 10; ++k) ASSERT_TRUE(SnmpExtensionNotify(7, k));
  ProgramRun run = Run({"--wait", "0.2", "7", "99"});
  EXPECT_EQ(run.status, 5) << run.err;
  EXPECT_NE(run.err.find("no room for the event within 0.2 s"), std::string::npos) << run.err;
  EXPECT_EQ(DrainTraps().size(), 10u);

  for (const char* text : {"1", "2", "3", "4"}) ZtqGenericTrap(text);
  run = Run({"--wait", "0", "--text", "a fifth text"});
  EXPECT_EQ(run.status, 5) << run.err;
  EXPECT_NE(run.err.find("no room for the text"), std::string::npos) << run.err;
  std::vector<TrapRecord> traps = DrainTraps();
  ASSERT_EQ(traps.size(), 4u) << "the refused text event was queued";
  EXPECT_EQ(traps[3].bindings.at(2).Text(), "4");
}

// Room that comes within the wait is taken: the event is queued once.
TEST_F(NotifyToolTest, WaitsForRoomThatComesWithinTheWait) {
  for (const char* text : {"1", "2", "3", "4"}) ZtqGenericTrap(text);
  std::string machine = prefix->path();
  pid_t waiting = StartChild([machine] { return RunTool({"--wait", "10", "--text", "waited"}, machine).status; });
  usleep(300 * 1000);
  std::vector<TrapRecord> traps = DrainTraps();
  EXPECT_EQ(WaitChild(waiting), 0);
  for (const TrapRecord& trap : DrainTraps()) traps.push_back(trap);
  ASSERT_EQ(traps.size(), 5u);
  EXPECT_EQ(traps[4].bindings.at(2).Text(), "waited");
}

TEST_F(NotifyToolTest, TheWaitMustBeANumberOfSeconds) {
  for (const char* wait : {"", "-1", "soon", "3601", "nan"}) {
    ProgramRun run = Run({"--wait", wait, "7"});
    EXPECT_EQ(run.status, 2) << wait;
    EXPECT_NE(run.err.find("usage:"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(TakeTrap());
}

// A plain TEST without the fixture, so nothing has started the service for this prefix.
TEST(NotifyToolWithoutService, SaysNoServiceIsRunning) {
  TestPrefix machine;
  for (const auto& args : std::vector<std::vector<std::string>>{{"7", "1"}, {"--text", "hello"}}) {
    ProgramRun run = RunTool(args, machine.path());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("no SNMP service"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\"Kex95Agent\""), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace ztq::test
