// The probed machine through the agent: the processor table's vendor codes
// and names by DispatchVarBind, over a probed profile installed in the
// prefix and over the stand-ins in live mode (ZTQ_HARDWARE=live).
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "maker/test_control.h"
#include "maker/ztqinit.h"
#include "mib/dispatch.h"
#include "tests/hwprobe/probe_fixture.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

struct Answer {
  UINT status;
  BYTE asnType;
  LONG number;
  std::string text;
};

// A GET of E.<relative> through the dispatcher, as the service sends it.
Answer Get(const std::vector<UINT>& relative) {
  std::vector<UINT> name(EnterprisePrefixIds, EnterprisePrefixIds + kEnterprisePrefixLength);
  name.insert(name.end(), relative.begin(), relative.end());
  RFC1157VarBind binding{};
  binding.name.idLength = static_cast<UINT>(name.size());
  binding.name.ids = static_cast<UINT*>(GlobalAlloc(GPTR, name.size() * sizeof(UINT)));
  std::copy(name.begin(), name.end(), binding.name.ids);
  binding.value.asnType = ASN_NULL;
  Answer answer{};
  answer.status = DispatchVarBind(&binding, kRequestGet);
  answer.asnType = binding.value.asnType;
  if (binding.value.asnType == ASN_INTEGER) answer.number = binding.value.asnValue.number;
  if (binding.value.asnType == ASN_OCTETSTRING) {
    const AsnOctetString& s = binding.value.asnValue.string;
    answer.text.assign(reinterpret_cast<const char*>(s.stream), s.length);
    if (s.dynamic) GlobalFree(s.stream);
  }
  GlobalFree(binding.name.ids);
  return answer;
}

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
    EXPECT_EQ(Processor(3, 0).text, "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
    EXPECT_EQ(Processor(3, 1).text, "AMD Ryzen 7 3700X 8-Core Processor");
    EXPECT_EQ(Processor(2, 1).number, 3600);
    EXPECT_EQ(Processor(8, 2).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  }

  TestPrefix prefix;
};

TEST_F(ProbedAgentTest, ProcessorsOfTwoVendorsOverTheProbedProfile) {
  prefix.WriteFile("hardware.json", maker::ProbeLiveMachine(FixtureRoot("desktop")).profile);
  ZtqTestReloadHardware();
  ExpectTwoVendors();
}

TEST_F(ProbedAgentTest, LiveModeAnswersFromTheProbe) {
  // A profile in the prefix is not what live mode answers from.
  prefix.WriteFile("hardware.json", "{}");
  Live(FixtureRoot("desktop"));
  ExpectTwoVendors();
}

TEST_F(ProbedAgentTest, LiveModeWithoutSourcesStartsWithAnEmptyMachine) {
  std::string empty = MakeTemporaryDirectory("ztq-hwprobe-empty");
  Live(empty);
  EXPECT_EQ(Processor(8, 0).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  EXPECT_EQ(ZTQInit(1), nullptr);
  RemoveTree(empty);
}

// A copy of the desktop fixture that the test may change.
std::string CopyOfDesktop() {
  std::string root = MakeTemporaryDirectory("ztq-hwprobe-live");
  std::filesystem::copy(FixtureRoot("desktop"), root,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
  return root;
}

void ReplaceInFile(const std::string& file, const std::string& from, const std::string& to) {
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  std::ofstream(file, std::ios::trunc) << text;
}

TEST_F(ProbedAgentTest, LiveModeProbesAgainOnlyWhenTheIntervalHasPassed) {
  std::string root = CopyOfDesktop();
  Live(root);
  EXPECT_EQ(Processor(3, 1).text, "AMD Ryzen 7 3700X 8-Core Processor");
  TreeNode* pci = ZTQInit(1);
  ASSERT_NE(pci, nullptr);

  ReplaceInFile(root + "/proc/cpuinfo", "AMD Ryzen 7 3700X 8-Core Processor", "AMD Ryzen 9 5950X 16-Core Processor");
  EXPECT_EQ(Processor(3, 1).text, "AMD Ryzen 7 3700X 8-Core Processor");  // within the interval
  ZtqTestExpireHardwareProbe();
  EXPECT_EQ(Processor(3, 1).text, "AMD Ryzen 9 5950X 16-Core Processor");
  // The old machine is kept: what it handed out stays readable.
  EXPECT_EQ(pci->key, 0);

  // Back as it was: the probe finds the kept machine that describes it.
  ReplaceInFile(root + "/proc/cpuinfo", "AMD Ryzen 9 5950X 16-Core Processor", "AMD Ryzen 7 3700X 8-Core Processor");
  ZtqTestExpireHardwareProbe();
  EXPECT_EQ(Processor(3, 1).text, "AMD Ryzen 7 3700X 8-Core Processor");
  EXPECT_EQ(ZTQInit(1), pci);
  RemoveTree(root);
}

TEST_F(ProbedAgentTest, WithoutLiveModeTheProfileIsWhatAnswers) {
  std::string root = CopyOfDesktop();
  prefix.WriteFile("hardware.json", maker::ProbeLiveMachine(root).profile);
  ZtqTestReloadHardware();
  ReplaceInFile(root + "/proc/cpuinfo", "AMD Ryzen 7 3700X", "AMD Ryzen 9 5950X");
  ZtqTestExpireHardwareProbe();  // no probe to expire
  EXPECT_EQ(Processor(3, 1).text, "AMD Ryzen 7 3700X 8-Core Processor");
  RemoveTree(root);
}

}  // namespace
}  // namespace ztq::test
