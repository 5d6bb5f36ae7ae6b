// The probed machine through the agent's dispatcher: the processor table's
// vendor codes and names and the identity scalars, over a probed profile
// installed in the prefix and over the stand-ins in live mode
// (ZTQ_HARDWARE=live).
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "maker/test_control.h"
#include "maker/ztqinit.h"
#include "tests/maker/live/dispatch_call.h"
#include "tests/maker/live/probe_fixture.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

// E.1.2.2.1.1.c.n: column c of processor n.
Answer Processor(UINT column, UINT n) { return Get({1, 2, 2, 1, 1, column, n}); }

class ProbedAgentTest : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("ZTQ_HARDWARE");
    unsetenv("ZTQ_HARDWARE_ROOT");
  }
  void TearDown() override {
    unsetenv("ZTQ_HARDWARE");
    unsetenv("ZTQ_HARDWARE_ROOT");
    ZtqTestReloadHardware();
  }
  void Live(const std::string& root) {
    setenv("ZTQ_HARDWARE", "live", 1);
    setenv("ZTQ_HARDWARE_ROOT", root.c_str(), 1);
    ZtqTestReloadHardware();
  }
  void ExpectTwoVendors() {
    Answer intel = Processor(8, 0), amd = Processor(8, 1);
    EXPECT_EQ(intel.status, 0u);
    EXPECT_EQ(intel.number, 2);
    EXPECT_EQ(amd.status, 0u);
    EXPECT_EQ(amd.number, 3);
    EXPECT_EQ(Processor(3, 0).Text(), "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
    EXPECT_EQ(Processor(3, 1).Text(), "AMD Ryzen 7 3700X 8-Core Processor");
    EXPECT_EQ(Processor(2, 1).number, 3600);
    EXPECT_EQ(Processor(8, 2).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
    // The cache table E.1.2.2.3.1: column 3, the size, of slot 1 level 2.
    EXPECT_EQ(Get({1, 2, 2, 3, 1, 3, 1, 2}).number, 512);
  }

  TestPrefix prefix;
};

TEST_F(ProbedAgentTest, ProcessorsOfTwoVendorsOverTheProbedProfile) {
  prefix.WriteFile("hardware.json", maker::ProbeLiveMachine(FixtureRoot("desktop")).profile);
  ZtqTestReloadHardware();
  ExpectTwoVendors();
}

TEST_F(ProbedAgentTest, IdentityScalarsOverTheProbedProfile) {
  prefix.WriteFile("hardware.json", maker::ProbeLiveMachine(FixtureRoot("desktop")).profile);
  ZtqTestReloadHardware();
  // The product name cut to the 80 characters of its field.
  EXPECT_EQ(Get({2, 2, 2, 4, 0}).Text(), "Zentiq Workstation 5000 Series Tower with an Extraordinarily Long Marketing Name");
  EXPECT_EQ(Get({2, 2, 2, 3, 0}).Text(), "CZC1234567890ABC");
  EXPECT_EQ(Get({2, 2, 2, 1, 0}).Text(), "ASSET-000417");
  EXPECT_EQ(Get({1, 2, 7, 1, 0}).Text(), "Zentiq Firmware Works P2.10 (05/31/2019)");
  EXPECT_EQ(Get({1, 2, 6, 1, 0}).Text(), "05/31/2019, Family Zentiq Firmware Works, Type 00");
  EXPECT_EQ(Get({2, 2, 4, 2, 0}).Text(), "Mini Tower");
  EXPECT_EQ(Get({1, 2, 3, 2, 0}).number, 16314480);
  EXPECT_EQ(Get({1, 2, 3, 1, 0}).number, 15932);
  EXPECT_EQ(Processor(5, 0).number, 10);  // stepping
}

TEST_F(ProbedAgentTest, WithoutDmiTheIdentityScalarsAnswerAsAFailedRead) {
  Live(FixtureRoot("bare"));
  // A failed read leaves a text scalar's binding as it came (NULL here) with
  // noError; a status byte reads as 1; the family and type text is empty.
  for (const std::vector<UINT>& text : {std::vector<UINT>{2, 2, 2, 4, 0}, {2, 2, 2, 3, 0}, {2, 2, 2, 1, 0},
                                        {1, 2, 7, 1, 0}, {2, 2, 4, 2, 0}}) {
    Answer answer = Get(text);
    EXPECT_EQ(answer.status, 0u);
    EXPECT_EQ(answer.asnType, ASN_NULL);
  }
  EXPECT_EQ(Get({2, 2, 3, 1, 0}).number, 1);
  Answer family = Get({1, 2, 6, 1, 0});
  EXPECT_EQ(family.status, 0u);
  EXPECT_EQ(family.asnType, ASN_OCTETSTRING);
  EXPECT_EQ(family.Text(), "");
  // The processor is there all the same.
  EXPECT_EQ(Processor(3, 0).Text(), "Intel(R) Core(TM)2 CPU 6400 @ 2.13GHz");
}

TEST_F(ProbedAgentTest, LiveModeReportsTheMissingSourcesOnceAndStillStarts) {
  Live(FixtureRoot("bare"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(Processor(8, 0).number, 2);
  ZtqTestExpireHardwareProbe();
  EXPECT_EQ(Processor(8, 0).number, 2);
  std::string log = testing::internal::GetCapturedStderr();
  std::string line = "ztq hardware probe: /sys/class/dmi/id: not present;";
  size_t first = log.find(line);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;  // the same again is not repeated
  EXPECT_NE(log.find("ztq hardware probe: /sys/bus/scsi/devices: not present;"), std::string::npos) << log;
}

TEST_F(ProbedAgentTest, LiveModeAnswersFromTheProbe) {
  // A profile in the prefix is not what live mode answers from.
  prefix.WriteFile("hardware.json", "{}");
  Live(FixtureRoot("desktop"));
  ExpectTwoVendors();
}

TEST_F(ProbedAgentTest, LiveModeWithoutSourcesStartsWithAnEmptyMachine) {
  TemporaryDirectory emptyRoot("ztq-hwprobe-empty");
  const std::string& empty = emptyRoot.path();
  Live(empty);
  EXPECT_EQ(Processor(8, 0).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  EXPECT_EQ(ZTQInit(1), nullptr);
}

// A copy of the desktop fixture that the test may change.
class CopyOfDesktop : public TemporaryDirectory {
 public:
  CopyOfDesktop() : TemporaryDirectory("ztq-hwprobe-live") {
    std::filesystem::copy(FixtureRoot("desktop"), path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
  }
};

void ReplaceInFile(const std::string& file, const std::string& from, const std::string& to) {
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  std::ofstream(file, std::ios::trunc) << text;
}

TEST_F(ProbedAgentTest, LiveModeProbesAgainOnlyWhenTheIntervalHasPassed) {
  CopyOfDesktop copy;
  const std::string& root = copy.path();
  Live(root);
  EXPECT_EQ(Processor(3, 1).Text(), "AMD Ryzen 7 3700X 8-Core Processor");
  TreeNode* pci = ZTQInit(1);
  ASSERT_NE(pci, nullptr);

  ReplaceInFile(root + "/proc/cpuinfo", "AMD Ryzen 7 3700X 8-Core Processor", "AMD Ryzen 9 5950X 16-Core Processor");
  EXPECT_EQ(Processor(3, 1).Text(), "AMD Ryzen 7 3700X 8-Core Processor");  // within the interval
  ZtqTestExpireHardwareProbe();
  EXPECT_EQ(Processor(3, 1).Text(), "AMD Ryzen 9 5950X 16-Core Processor");
  // The old machine is kept: what it handed out stays readable.
  EXPECT_EQ(pci->key, 0);

  // Back as it was: the probe finds the kept machine that describes it.
  ReplaceInFile(root + "/proc/cpuinfo", "AMD Ryzen 9 5950X 16-Core Processor", "AMD Ryzen 7 3700X 8-Core Processor");
  ZtqTestExpireHardwareProbe();
  EXPECT_EQ(Processor(3, 1).Text(), "AMD Ryzen 7 3700X 8-Core Processor");
  EXPECT_EQ(ZTQInit(1), pci);
}

TEST_F(ProbedAgentTest, LiveModeKeepsTheLastEightMachinesOfAChangingOne) {
  CopyOfDesktop copy;
  const std::string& root = copy.path();
  Live(root);
  const std::string sensor = root + "/sys/class/hwmon/hwmon0/temp1_input";
  for (int reading = 40000; reading < 40020; ++reading) {
    std::ofstream(sensor, std::ios::trunc) << reading << "\n";
    ZtqTestExpireHardwareProbe();
    // E.2.2.4.5.1.3.0.0: the reading of the newest probe.
    EXPECT_EQ(Get({2, 2, 4, 5, 1, 3, 0, 0}).number, reading);
    EXPECT_LE(ZtqTestKeptLiveMachines(), 8);
  }
  EXPECT_EQ(ZtqTestKeptLiveMachines(), 8);
}

TEST_F(ProbedAgentTest, WithoutLiveModeTheProfileIsWhatAnswers) {
  CopyOfDesktop copy;
  const std::string& root = copy.path();
  prefix.WriteFile("hardware.json", maker::ProbeLiveMachine(root).profile);
  ZtqTestReloadHardware();
  ReplaceInFile(root + "/proc/cpuinfo", "AMD Ryzen 7 3700X", "AMD Ryzen 9 5950X");
  ZtqTestExpireHardwareProbe();  // no probe to expire
  EXPECT_EQ(Processor(3, 1).Text(), "AMD Ryzen 7 3700X 8-Core Processor");
}

}  // namespace
}  // namespace ztq::test
