// Hardware errors and the management controller: EDAC memory controllers of
// fixture roots, and a stand-in ipmitool (fixtures/ipmi/fake-ipmitool) with
// recorded outputs, read back through the event-log table (E.1.2.14.1.1) and
// the management-controller scalars (E.2.2.11).
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "maker/live/drives/run_command.h"
#include "maker/live/errors/hardware_errors.h"
#include "maker/test_control.h"
#include "tests/maker/live/dispatch_call.h"
#include "tests/maker/live/probe_fixture.h"
#include "tests/support/file_text.h"
#include "tests/support/hardware/fixture_files.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

namespace fs = std::filesystem;

class ErrorsProbeTest : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("ZTQ_HARDWARE");
    maker::live::ForgetKeptRuns();
  }
  void TearDown() override {
    unsetenv("ZTQ_IPMITOOL");
    maker::live::ForgetKeptRuns();
    ZtqTestReloadHardware();
  }
  void Controller(int n, int corrected, int uncorrected) {
    fs::path mc = fs::path(machine.path()) / "sys/devices/system/edac/mc" / ("mc" + std::to_string(n));
    WriteFixtureFile(mc / "mc_name", "skx_edac\n");
    WriteFixtureFile(mc / "ce_count", std::to_string(corrected) + "\n");
    WriteFixtureFile(mc / "ue_count", std::to_string(uncorrected) + "\n");
  }
  maker::LiveProbe Install() {
    maker::LiveProbe probe = maker::ProbeLiveMachine(machine.path());
    prefix.WriteFile("hardware.json", probe.profile);
    ZtqTestReloadHardware();
    return probe;
  }
  // E.1.2.14.1.1.c.n
  static Answer Event(UINT column, UINT n) { return Get({1, 2, 14, 1, 1, column, n}); }

  TestPrefix prefix;
  TemporaryDirectory machine;
};

TEST_F(ErrorsProbeTest, MemoryControllersWithErrorsAreEventRecords) {
  Controller(0, 2, 0);
  Controller(1, 0, 0);  // no errors: no record
  Controller(10, 5, 1);
  Install();
  EXPECT_EQ(Event(10, 1).Text(), "2 corrected, 0 uncorrected memory errors");
  EXPECT_EQ(Event(11, 1).Text(), "EDAC mc0 (skx_edac)");
  EXPECT_EQ(Event(12, 1).Text(), "Memory");
  EXPECT_EQ(Event(4, 1).number, 2);   // count
  EXPECT_EQ(Event(2, 1).number, 3);   // severity: corrected only
  EXPECT_EQ(Event(11, 2).Text(), "EDAC mc10 (skx_edac)");
  EXPECT_EQ(Event(2, 2).number, 4);   // uncorrected
  EXPECT_EQ(Event(3, 2).Text().size(), 19u);  // MM/DD/YYYY hh:mm:ss
  // The table answers every record 1 to 4 (a missing one as zeros, as its
  // handler does for the library's "no instance").
  EXPECT_EQ(Event(10, 3).Text(), "");
}

TEST_F(ErrorsProbeTest, TheBmcIsTheManagementControllerAndItsLogFillsTheEventRecords) {
  Controller(0, 1, 0);
  WriteFixtureFile(fs::path(machine.path()) / "dev/ipmi0", "");
  setenv("ZTQ_IPMITOOL", (FixtureRoot("ipmi") + "/fake-ipmitool").c_str(), 1);
  maker::LiveProbe probe = Install();
  EXPECT_EQ(Get({2, 2, 11, 1, 0}).number, 2);
  EXPECT_EQ(Get({2, 2, 11, 2, 0}).Text(), "3.88");
  EXPECT_EQ(Get({2, 2, 11, 3, 0}).Text(), "Zentiq Server Boards ZB-X11 BMC");
  // EDAC first, then the log newest first: four records in all.
  EXPECT_EQ(Event(11, 1).Text(), "EDAC mc0 (skx_edac)");
  EXPECT_EQ(Event(10, 2).Text(), "Failure detected");
  EXPECT_EQ(Event(2, 2).number, 4);
  EXPECT_EQ(Event(10, 3).Text(), "General Chassis intrusion");
  EXPECT_EQ(Event(11, 3).Text(), "BMC event log #3 Physical Security #0xaa");
  EXPECT_EQ(Event(3, 3).Text(), "06/05/2024 08:00:00");
  EXPECT_EQ(Event(13, 3).Text(), "Asserted");
  EXPECT_EQ(Event(10, 4).Text(), "Lower Critical going low");
  EXPECT_EQ(Event(2, 4).number, 4);  // a critical threshold crossed
  bool cut = false;
  for (const std::string& note : probe.notes) cut = cut || note.find("hold 4, the newest kept") != std::string::npos;
  EXPECT_TRUE(cut);
}

TEST_F(ErrorsProbeTest, WithoutADeviceNodeThereIsNoControllerAndNothingIsAsked) {
  setenv("ZTQ_IPMITOOL", "/nonexistent/ipmitool", 1);
  maker::LiveProbe probe = Install();
  EXPECT_EQ(Get({2, 2, 11, 2, 0}).status, 0u);  // a failed read answers as it came
  EXPECT_EQ(Get({2, 2, 11, 1, 0}).asnType, ASN_NULL);
  for (const std::string& note : probe.notes) EXPECT_EQ(note.find("ipmitool"), std::string::npos) << note;
}

TEST_F(ErrorsProbeTest, AControllerThatDoesNotAnswerIsReportedAsRootsToAsk) {
  WriteFixtureFile(fs::path(machine.path()) / "dev/ipmi0", "");
  setenv("ZTQ_IPMITOOL", "/bin/false", 1);
  maker::LiveProbe probe = Install();
  bool noted = false;
  for (const std::string& note : probe.notes) noted = noted || note == "/bin/false mc info: failed (/dev/ipmi0 is for root only); record 34 (management controller) left out";
  EXPECT_TRUE(noted);
}

TEST(SelListTest, LinesThatAreNoEntriesArePassedOver) {
  std::vector<maker::live::ErrorEntry> log = maker::live::ParseSelList(
      "   a | 01/01/2024 | 00:00:00 | Fan | x | Asserted\n | | | |\nno bars\n"
      "   1f | 01/02/2024 | 10:00:00 | Processor #0x01 | IERR | Asserted\n");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].category, "Processor");
  EXPECT_EQ(log[0].severity, 3);
  EXPECT_EQ(log[1].source, "BMC event log #a Fan");
  EXPECT_TRUE(maker::live::ParseSelList("").empty());
  EXPECT_FALSE(maker::live::ParseMcInfo("garbage\n:\n").firmware);
}

}  // namespace
}  // namespace ztq::test
