// Drive health from smartctl's JSON reports: recorded outputs read by the
// report parser, and a stand-in smartctl (fixtures/smartctl/fake-smartctl)
// run by the probe for the disks of fixture roots, read back through the
// drive-bay table (E.2.2.10.2.1) and the SCSI physical drive table.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "maker/live/drives/drive_health.h"
#include "maker/live/drives/smart_report.h"
#include "maker/profile.h"
#include "maker/test_control.h"
#include "tests/maker/live/dispatch_call.h"
#include "tests/maker/live/probe_fixture.h"
#include "tests/support/file_text.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

namespace fs = std::filesystem;
using maker::live::DriveHealth;
using maker::live::ParseSmartReport;

fs::path Recorded(const std::string& name) { return fs::path(FixtureRoot("smartctl")) / name; }

TEST(SmartReportTest, EachKindOfDriveAndItsCondition) {
  struct Case {
    const char* file;
    uint8_t condition;
  };
  const Case cases[] = {
      {"sda.json", 2},                              // ATA, passed, no bad sectors
      {"nvme0n1.json", 2},                          // NVMe, passed, spare above its threshold
      {"cases/ata-failing.json", 4},                // self-assessment failed
      {"cases/ata-reallocated.json", 3},            // passed, with reallocated and pending sectors
      {"cases/nvme-spare-low.json", 4},             // failed, spare below its threshold
      {"cases/nvme-spare-warning-only.json", 3},    // the spare warning alone
      {"cases/nvme-read-only.json", 4},             // read-only: a critical warning
      {"cases/scsi-grown-defects.json", 3},         // SCSI grown defects
      {"cases/no-status.json", 1},                  // nothing to judge by
  };
  for (const Case& c : cases) {
    std::string error;
    std::optional<DriveHealth> health = ParseSmartReport(ReadWholeFile(Recorded(c.file).string()), &error);
    ASSERT_TRUE(health) << c.file << ": " << error;
    EXPECT_EQ(health->condition, c.condition) << c.file;
  }
}

TEST(SmartReportTest, TheFiguresOfAnAtaAnNvmeAndAScsiDrive) {
  std::string error;
  DriveHealth ata = *ParseSmartReport(ReadWholeFile(Recorded("cases/ata-failing.json").string()), &error);
  EXPECT_EQ(ata.protocol, maker::live::DriveProtocol::kAta);
  EXPECT_EQ(ata.model, "Zentiq Spinner 2000");
  EXPECT_EQ(ata.reallocated, 3912u);
  EXPECT_EQ(ata.pending, 24u);
  EXPECT_EQ(ata.hours, 43210u);
  EXPECT_EQ(ata.rpm, 7200u);
  EXPECT_EQ(ata.temperature, 44);
  DriveHealth nvme = *ParseSmartReport(ReadWholeFile(Recorded("cases/nvme-spare-low.json").string()), &error);
  EXPECT_EQ(nvme.criticalWarning, 1u);
  EXPECT_EQ(nvme.spare, 5u);
  EXPECT_EQ(nvme.spareThreshold, 10u);
  DriveHealth scsi = *ParseSmartReport(ReadWholeFile(Recorded("cases/scsi-grown-defects.json").string()), &error);
  EXPECT_EQ(scsi.model, "ZENTIQ ZS600");
  EXPECT_EQ(scsi.firmware, "A001");
  EXPECT_EQ(scsi.reallocated, 12u);
  EXPECT_EQ(scsi.temperatureLimit, 65);
}

TEST(SmartReportTest, OutputThatIsNoReportIsRefusedWithSmartctlsReason) {
  std::string error;
  EXPECT_FALSE(ParseSmartReport(ReadWholeFile(Recorded("cases/open-failed.json").string()), &error));
  EXPECT_EQ(error, "Smartctl open device: /dev/sdf failed: Permission denied");
  EXPECT_FALSE(ParseSmartReport(ReadWholeFile(Recorded("cases/truncated.json").string()), &error));
  EXPECT_EQ(error, "not a JSON report");
  EXPECT_FALSE(ParseSmartReport("", &error));
  EXPECT_FALSE(ParseSmartReport("[1, 2]", &error));
  // Members of the wrong type are left out, never taken for numbers.
  std::optional<DriveHealth> odd = ParseSmartReport(ReadWholeFile(Recorded("cases/odd-types.json").string()), &error);
  ASSERT_TRUE(odd) << error;
  EXPECT_EQ(odd->protocol, maker::live::DriveProtocol::kUnknown);
  EXPECT_FALSE(odd->passed);
  EXPECT_FALSE(odd->model);
  EXPECT_FALSE(odd->rpm);
  EXPECT_FALSE(odd->hours);
  EXPECT_FALSE(odd->reallocated);
  EXPECT_FALSE(odd->pending);
  EXPECT_FALSE(odd->temperatureLimit);
  EXPECT_EQ(odd->temperature, -5);
  EXPECT_EQ(odd->condition, 1);
}

TEST(DiskNameTest, OnlyDiskNamesReachTheCommandLine) {
  for (const char* name : {"sda", "sdaa", "nvme0n1", "nvme12n3"}) EXPECT_TRUE(maker::live::IsDiskName(name)) << name;
  for (const char* name : {"", "sr0", "loop0", "dm-0", "nvme0", "sda1", "nvme0n1p1", "../sda", "sda;reboot", "-a",
                           "md127"})
    EXPECT_FALSE(maker::live::IsDiskName(name)) << name;
}

// A fixture root with disks /sys/block names, and recorded reports for them.
class DriveProbeTest : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("ZTQ_HARDWARE");
    setenv("ZTQ_SMARTCTL", Recorded("fake-smartctl").c_str(), 1);
    setenv("ZTQ_FAKE_SMARTCTL_DIR", reports.path().c_str(), 1);
    maker::live::ForgetDriveHealth();
  }
  void TearDown() override {
    unsetenv("ZTQ_SMARTCTL");
    unsetenv("ZTQ_FAKE_SMARTCTL_DIR");
    unsetenv("ZTQ_SMARTCTL_TIMEOUT");
    maker::live::ForgetDriveHealth();
    ZtqTestReloadHardware();
  }
  void Disk(const std::string& name, const std::string& recorded) {
    fs::create_directories(fs::path(machine.path()) / "sys/block" / name);
    if (!recorded.empty()) fs::copy_file(Recorded(recorded), fs::path(reports.path()) / (name + ".json"));
  }
  maker::LiveProbe Install() {
    maker::LiveProbe probe = maker::ProbeLiveMachine(machine.path());
    prefix.WriteFile("hardware.json", probe.profile);
    ZtqTestReloadHardware();
    return probe;
  }
  // E.2.2.10.2.1.c.n
  static Answer Bay(UINT column, UINT n) { return Get({2, 2, 10, 2, 1, column, n}); }

  TestPrefix prefix;
  TemporaryDirectory machine, reports;
};

TEST_F(DriveProbeTest, EachDiskIsABayWithItsHealth) {
  Disk("nvme0n1", "nvme0n1.json");
  Disk("sda", "sda.json");
  Disk("sdb", "cases/ata-failing.json");
  Disk("sdc", "cases/ata-reallocated.json");
  Disk("sr0", "");  // no disk: not asked
  Install();
  // In name order: nvme0n1, sda, sdb, sdc.
  EXPECT_EQ(Bay(2, 1).Text(), "/dev/nvme0n1");
  EXPECT_EQ(Bay(2, 2).Text(), "/dev/sda");
  EXPECT_EQ(Bay(3, 2).Text(), "S3Z1NB0K123456A");
  EXPECT_EQ(Bay(4, 2).Text(), "Samsung SSD 860");  // the model, cut to its 16 bytes
  EXPECT_EQ(Bay(7, 2).Text(), "RVT04B6Q");
  EXPECT_EQ(Bay(10, 1).number, 3);  // NVMe
  EXPECT_EQ(Bay(10, 2).number, 1);  // ATA
  EXPECT_EQ(Bay(15, 2).number, 476940);  // MB
  EXPECT_EQ(Bay(9, 2).number, 31);  // temperature
  EXPECT_EQ(Bay(12, 1).number, 100);  // NVMe spare
  EXPECT_EQ(Bay(14, 3).number, 3912);  // reallocated
  EXPECT_EQ(Bay(11, 3).number, 24);  // pending
  // Conditions, and E.2.2.10.1.0, the worst of them.
  EXPECT_EQ(Bay(8, 1).number, 2);
  EXPECT_EQ(Bay(8, 2).number, 2);
  EXPECT_EQ(Bay(8, 3).number, 4);
  EXPECT_EQ(Bay(8, 4).number, 3);
  EXPECT_EQ(Get({2, 2, 10, 1, 0}).number, 4);
}

TEST_F(DriveProbeTest, DrivesThatCannotBeReadAreReportedAndLeftOut) {
  Disk("sda", "cases/open-failed.json");
  fs::path reportDir(reports.path());
  std::ofstream(reportDir / "sda.status") << "2\n";
  Disk("sdb", "cases/truncated.json");
  Disk("sdc", "sda.json");
  Disk("sdd", "sda.json");
  std::ofstream(reportDir / "sdd.sleep") << "";
  Disk("sde", "cases/standby.json");  // asleep: not woken, no bay
  std::ofstream(reportDir / "sde.status") << "2\n";
  setenv("ZTQ_SMARTCTL_TIMEOUT", "0.3", 1);
  maker::LiveProbe probe = Install();
  EXPECT_TRUE(Noted(probe, "/dev/sda: Smartctl open device: /dev/sdf failed: Permission denied (readable by root only)"));
  EXPECT_TRUE(Noted(probe, "/dev/sdb: not a JSON report"));
  EXPECT_TRUE(Noted(probe, "/dev/sdd: no answer within 300 ms"));
  EXPECT_TRUE(Noted(probe, "/dev/sde: Device is in STANDBY mode, exit(2); drive health left out"));
  // Only sdc reports: it is bay 1.
  EXPECT_EQ(Bay(2, 1).Text(), "/dev/sdc");
  EXPECT_EQ(Bay(2, 2).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
}

TEST_F(DriveProbeTest, AnswersAreKeptForTheProbePeriod) {
  Disk("sda", "sda.json");
  Install();
  EXPECT_EQ(Bay(8, 1).number, 2);
  fs::copy_file(Recorded("cases/ata-failing.json"), fs::path(reports.path()) / "sda.json",
                fs::copy_options::overwrite_existing);
  Install();
  EXPECT_EQ(Bay(8, 1).number, 2);  // not asked again within the period
  maker::live::ForgetDriveHealth();
  Install();
  EXPECT_EQ(Bay(8, 1).number, 4);
}

TEST_F(DriveProbeTest, WithoutAProgramNamedAnotherRootsDisksAreNotAsked) {
  unsetenv("ZTQ_SMARTCTL");
  Disk("sda", "sda.json");
  maker::LiveProbe probe = Install();
  EXPECT_TRUE(Noted(probe, "drive health: not asked for a root other than /"));
  EXPECT_EQ(Bay(2, 1).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
}

TEST_F(DriveProbeTest, TheScsiPhysicalDriveCarriesTheDisksHealth) {
  setenv("ZTQ_FAKE_SMARTCTL_DIR", FixtureRoot("smartctl").c_str(), 1);
  maker::LiveProbe probe = maker::ProbeLiveMachine(FixtureRoot("desktop"));
  std::unique_ptr<maker::Machine> machine = maker::ReadProfile(probe.profile, "desktop", nullptr);
  ASSERT_NE(machine, nullptr);
  // Record 31 of unit 0:0:0:0 (sda): rotation rate, hours, temperature.
  EXPECT_EQ(ReadRecord(*machine, 31, 65, 4, {0, 0, 0, 0}).Number(), 0u);
  EXPECT_EQ(ReadRecord(*machine, 31, 69, 4, {0, 0, 0, 0}).Number(), 12345u);
  EXPECT_EQ(ReadRecord(*machine, 31, 73, 1, {0, 0, 0, 0}).Number(), 31u);
  EXPECT_EQ(ReadRecord(*machine, 31, 1, 4, {0, 0, 0, 0}).Number(), 476940u);  // as before
  // The drive's status (E.5.2.4.1.1.9): its condition.
  EXPECT_EQ(ReadRecord(*machine, 31, 0, 1, {0, 0, 0, 0}).Number(), 2u);
}

}  // namespace
}  // namespace ztq::test
