// ztq-hwprobe as a program: the profile on standard output or in a file,
// the notes on standard error, and its exit statuses.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "maker/profile.h"
#include "tests/maker/live/probe_fixture.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

struct ToolRun {
  int status = -1;
  std::string output;
};

std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs ztq-hwprobe; `streams` says what of its output to keep ("2>&1", "2>/dev/null", ...).
ToolRun RunProbe(const std::vector<std::string>& args, const std::string& streams) {
  std::string command = Quote(BinaryDir() + "/bin/ztq-hwprobe");
  for (const std::string& a : args) command += " " + Quote(a);
  command += " " + streams;
  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> chunk;
  size_t n = 0;
  while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) run.output.append(chunk.data(), n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(HwprobeToolTest, WritesTheProfileOfTheRootToStandardOutput) {
  ToolRun run = RunProbe({"--root", FixtureRoot("desktop")}, "2>/dev/null");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, maker::ProbeLiveMachine(FixtureRoot("desktop")).profile);
  std::string error;
  EXPECT_NE(maker::ReadProfile(run.output, "output", &error), nullptr) << error;
}

TEST(HwprobeToolTest, WritesAFileAndReportsTheMissingSources) {
  std::string directory = MakeTemporaryDirectory("ztq-hwprobe-tool");
  std::string file = directory + "/hardware.json";
  ToolRun run = RunProbe({"--root", FixtureRoot("bare"), "--output", file}, "2>&1");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("ztq-hwprobe: /sys/class/dmi/id: not present"), std::string::npos) << run.output;
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), maker::ProbeLiveMachine(FixtureRoot("bare")).profile);
  EXPECT_EQ(RunProbe({"--root", FixtureRoot("bare"), "--quiet", "-o", file}, "2>&1").output, "");
  RemoveTree(directory);
}

TEST(HwprobeToolTest, RefusesWhatItCannotDo) {
  EXPECT_EQ(RunProbe({"--frobnicate"}, "2>/dev/null").status, 2);
  EXPECT_EQ(RunProbe({"--root"}, "2>/dev/null").status, 2);
  EXPECT_EQ(RunProbe({"--root", FixtureRoot("bare"), "-o", "/nonexistent-dir/hardware.json"}, "2>/dev/null").status, 1);
}

}  // namespace
}  // namespace ztq::test
