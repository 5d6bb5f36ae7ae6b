// ztq-notify against this process acting as the SNMP service.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "tests/agent/agent_support.h"

namespace ztq::test {
namespace {

struct ToolRun {
  int status = -1;
  std::string output;  // standard output and standard error together
};

std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

ToolRun RunTool(const std::vector<std::string>& args, const std::string& prefixEnv) {
  std::string command = "ZTQ_PREFIX=" + Quote(prefixEnv) + " " + Quote(BinaryDir() + "/bin/ztq-notify");
  for (const std::string& a : args) command += " " + Quote(a);
  command += " 2>&1";
  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 512> chunk;
  size_t n = 0;
  while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) run.output.append(chunk.data(), n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class NotifyToolTest : public ServiceTest {
 protected:
  ToolRun Run(const std::vector<std::string>& args) { return RunTool(args, prefix->path()); }
};

TEST_F(NotifyToolTest, RaisesAnEventWithItsParameter) {
  ToolRun run = Run({"7", "0x10007"});
  EXPECT_EQ(run.status, 0) << run.output;
  auto trap = TakeTrap();
  ASSERT_TRUE(trap);
  EXPECT_EQ(trap->specific, 2006);
  EXPECT_EQ(trap->bindings.at(2).number, 7);

  run = Run({"6", "-1"});
  EXPECT_EQ(run.status, 0) << run.output;
  trap = TakeTrap();
  ASSERT_TRUE(trap);
  EXPECT_EQ(trap->bindings.at(2).name.back(), 255u);

  EXPECT_EQ(Run({"2"}).status, 0);
  trap = TakeTrap();
  ASSERT_TRUE(trap);
  EXPECT_EQ(trap->specific, 6019);
}

TEST_F(NotifyToolTest, RaisesTheTextEvents) {
  EXPECT_EQ(Run({"--text", "generic text"}).status, 0);
  EXPECT_EQ(Run({"12", "--text", "-starts with a dash"}).status, 0);
  auto traps = DrainTraps();
  ASSERT_EQ(traps.size(), 2u);
  EXPECT_EQ(traps[0].specific, 11003);
  EXPECT_EQ(traps[0].bindings.at(2).Text(), "generic text");
  EXPECT_EQ(traps[1].specific, 2007);
  EXPECT_EQ(traps[1].bindings.at(2).Text(), "-starts with a dash");
}

TEST_F(NotifyToolTest, ThePrefixOptionChoosesTheMachine) {
  TestPrefix elsewhere;  // ZTQ_PREFIX now names another machine
  ToolRun run = RunTool({"--prefix", prefix->path(), "5"}, elsewhere.path());
  EXPECT_EQ(run.status, 0) << run.output;
}

TEST_F(NotifyToolTest, RefusedTypesAndBadArgumentsSayWhy) {
  ToolRun run = Run({"4"});
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.output.find("not one the agent accepts"), std::string::npos) << run.output;

  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"12"}, {"12", "5"}, {"7", "--text", "x"}, {"seven"}, {"7", "4294967296"}, {"--bogus"}, {"--text"}}) {
    run = Run(args);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("usage:"), std::string::npos) << run.output;
  }
  EXPECT_FALSE(TakeTrap()) << "a refused call queued something";
}

TEST_F(NotifyToolTest, HelpExplainsTheExitStatus) {
  ToolRun run = Run({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("Exit status"), std::string::npos);
}

TEST(NotifyToolWithoutService, SaysNoServiceIsRunning) {
  TestPrefix machine;
  for (const auto& args : std::vector<std::vector<std::string>>{{"7", "1"}, {"--text", "hello"}}) {
    ToolRun run = RunTool(args, machine.path());
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("no SNMP service"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"Kex95Agent\""), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace ztq::test
