// ztq-hwprobe as a program: the profile on standard output or in a file,
// the notes on standard error, and its exit statuses.
#include <fstream>
#include <sstream>

#include "maker/profile.h"
#include "tests/maker/live/probe_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

ProgramRun RunProbe(const std::vector<std::string>& args) { return RunProgram("ztq-hwprobe", args); }

TEST(HwprobeToolTest, WritesTheProfileOfTheRootToStandardOutput) {
  ProgramRun run = RunProbe({"--root", FixtureRoot("desktop")});
  EXPECT_EQ(run.status, 0);
  // The expected text comes from the library call on the same fixture, so the program must print
  // the profile byte for byte and nothing else on standard output.
  EXPECT_EQ(run.out, maker::ProbeLiveMachine(FixtureRoot("desktop")).profile);
  std::string error;
  // Two equal texts could both be malformed, so the profile reader has to accept the output as
  // well.
  EXPECT_NE(maker::ReadProfile(run.out, "output", &error), nullptr) << error;
}

TEST(HwprobeToolTest, WritesAFileAndReportsTheMissingSources) {
  TemporaryDirectory scratch("ztq-hwprobe-tool");
  const std::string& directory = scratch.path();
  std::string file = directory + "/hardware.json";
  ProgramRun run = RunProbe({"--root", FixtureRoot("bare"), "--output", file});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("ztq-hwprobe: /sys/class/dmi/id: not present"), std::string::npos) << run.err;
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), maker::ProbeLiveMachine(FixtureRoot("bare")).profile);
  // The same file is written again through the short option, and the two streams are joined so
  // that one comparison shows both are silent.
  ProgramRun quiet = RunProbe({"--root", FixtureRoot("bare"), "--quiet", "-o", file});
  EXPECT_EQ(quiet.out + quiet.err, "");
}

// Status 2 means the command line was not understood; status 1 means it was, but the output file
// could not be written.
TEST(HwprobeToolTest, RefusesWhatItCannotDo) {
  EXPECT_EQ(RunProbe({"--frobnicate"}).status, 2);
  EXPECT_EQ(RunProbe({"--root"}).status, 2);
  EXPECT_EQ(RunProbe({"--root", FixtureRoot("bare"), "-o", "/nonexistent-dir/hardware.json"}).status, 1);
}

}  // namespace
}  // namespace ztq::test
