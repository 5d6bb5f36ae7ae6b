// The SCSI tables through the agent's dispatcher over the probed desktop
// fixture (a SATA disk, a CD/DVD drive and a USB stick). A process of its own:
// the dispatcher looks for SCSI once, at its first query.
#include "maker/test_control.h"
#include "tests/maker/live/dispatch_call.h"
#include "tests/maker/live/probe_fixture.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

class ProbedScsiTest : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("ZTQ_HARDWARE");
    prefix.WriteFile("hardware.json", maker::ProbeLiveMachine(FixtureRoot("desktop")).profile);
    ZtqTestReloadHardware();
  }
  void TearDown() override { ZtqTestReloadHardware(); }

  // The instances (index sub-identifiers) and texts or numbers of a column.
  struct Row {
    std::vector<UINT> index;
    std::string text;
    LONG number;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> Column(const std::vector<UINT>& column) {
    std::vector<Row> rows;
    for (const Answer& answer : WalkColumn(column))
      rows.push_back({answer.After(Private(column)), answer.Text(), answer.number});
    return rows;
  }

  TestPrefix prefix;
};

TEST_F(ProbedScsiTest, TheControllerTableListsEveryHost) {
  EXPECT_EQ(Column({5, 2, 2, 1, 1, 15}), (std::vector<Row>{{{0, 1}, "ahci", 0},
                                                          {{1, 1}, "ahci", 0},
                                                          {{2, 1}, "usb-storage", 0}}));
  EXPECT_EQ(Column({5, 2, 2, 1, 1, 13}), (std::vector<Row>{{{0, 1}, "PCI 0000:00:17.0", 0},
                                                          {{1, 1}, "PCI 0000:00:17.0", 0},
                                                          {{2, 1}, "PCI 0000:00:14.0", 0}}));
}

TEST_F(ProbedScsiTest, TheDeviceTableListsAllThreeWithTheirKinds) {
  EXPECT_EQ(Column({5, 2, 5, 1, 1, 5}), (std::vector<Row>{{{0, 1, 0}, "ATA     Samsung SSD 860", 0},
                                                         {{1, 1, 0}, "HL-DT-STDVDRAM GH24NSD1", 0},
                                                         {{2, 1, 0}, "SanDisk Cruzer Blade", 0}}));
  // Column "K": the kind plus 2 for kinds 0 to 9, else 1.
  EXPECT_EQ(Column({5, 2, 5, 1, 1, 4}),
            (std::vector<Row>{{{0, 1, 0}, "", 2}, {{1, 1, 0}, "", 7}, {{2, 1, 0}, "", 1}}));
  EXPECT_EQ(Column({5, 2, 5, 1, 1, 6}),
            (std::vector<Row>{{{0, 1, 0}, "4B6Q", 0}, {{1, 1, 0}, "LG00", 0}, {{2, 1, 0}, "1.00", 0}}));
}

TEST_F(ProbedScsiTest, ThePhysicalDriveTableListsTheDiskOnly) {
  EXPECT_EQ(Column({5, 2, 4, 1, 1, 4}), (std::vector<Row>{{{0, 1, 0}, "ATA     Samsung SSD 860", 0}}));
  EXPECT_EQ(Column({5, 2, 4, 1, 1, 30}), (std::vector<Row>{{{0, 1, 0}, "500.1 GB disk", 0}}));
  EXPECT_EQ(Column({5, 2, 4, 1, 1, 7}), (std::vector<Row>{{{0, 1, 0}, "", 476940}}));
  EXPECT_EQ(Column({5, 2, 4, 1, 1, 6}), (std::vector<Row>{{{0, 1, 0}, "S3Z9NB0K", 0}}));
  EXPECT_EQ(Column({5, 2, 4, 1, 1, 36}), (std::vector<Row>{{{0, 1, 0}, "", 2}}));  // fixed medium
  EXPECT_EQ(Get({5, 2, 4, 1, 1, 4, 2, 1, 0}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  // Column 35 is not filtered: every target.
  EXPECT_EQ(Column({5, 2, 4, 1, 1, 35}).size(), 3u);
}

}  // namespace
}  // namespace ztq::test
