// Machines that tell odd things: the probe keeps what it can place, leaves
// out what does not fit a field, and always makes a profile that is read.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "maker/ztqhci.h"
#include "tests/maker/live/probe_fixture.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

class OddMachineTest : public testing::Test {
 protected:
  OddMachineTest() : root_(MakeTemporaryDirectory("ztq-hwprobe-odd")) {}
  ~OddMachineTest() override { RemoveTree(root_); }

  void Write(const std::string& relative, const std::string& text) {
    std::filesystem::path file = std::filesystem::path(root_) / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  // A SCSI unit H:C:T:L of `type` below host H (sysfs's layout, without links).
  void Unit(const std::string& address, const std::string& type) {
    Write("sys/class/scsi_device/" + address + "/device/type", type + "\n");
  }
  void Host(int number) { Write("sys/bus/scsi/devices/host" + std::to_string(number) + "/scsi_host/host" +
                                std::to_string(number) + "/proc_name", "test\n"); }
  bool Noted(const ProbedMachine& probed, const std::string& part) {
    return std::any_of(probed.probe.notes.begin(), probed.probe.notes.end(),
                       [&](const std::string& note) { return note.find(part) != std::string::npos; });
  }

  std::string root_;
};

TEST_F(OddMachineTest, NoRootAtAllGivesAnEmptyMachineAndANoteForEverySource) {
  ProbedMachine probed = ProbeFixture(root_ + "/missing");
  EXPECT_EQ(ReadRecord(*probed.machine, 0, 0, 0, Le32(0)).status, kHciNoInstance);
  EXPECT_EQ(ReadRecord(*probed.machine, 17, 0, 4).status, kHciNoInstance);
  for (const char* source : {"/proc/cpuinfo", "/proc/meminfo", "/sys/class/dmi/id", "/sys/bus/scsi/devices",
                             "/sys/bus/pci/devices"})
    EXPECT_TRUE(Noted(probed, source)) << source;
}

TEST_F(OddMachineTest, CpuinfoWithoutBlankLinesMoreThanFourPackagesAndNumbersTooLarge) {
  std::string cpuinfo;
  for (int n = 0; n < 6; ++n)
    cpuinfo += "processor : " + std::to_string(n) + "\nvendor_id : CyrixInstead\nphysical id : " + std::to_string(n) +
               "\ncpu family : 99999999999999999999\nstepping : 300\nmodel name : Cyrix " + std::to_string(n) +
               "\nnonsense line\n";
  Write("proc/cpuinfo", cpuinfo);
  ProbedMachine probed = ProbeFixture(root_);
  EXPECT_EQ(ReadRecord(*probed.machine, 0, 10, 128, Le32(3)).Text(), "Cyrix 3");
  EXPECT_EQ(ReadRecord(*probed.machine, 0, 0, 0, Le32(4)).status, kHciNoInstance);
  EXPECT_TRUE(Noted(probed, "6 processors; record 0 holds the first 4"));
  // Neither the family (no number) nor the stepping (above a byte's 255) is written.
  EXPECT_EQ(ReadRecord(*probed.machine, 0, 0, 4, Le32(0)).Number(), 0u);
  EXPECT_EQ(ReadRecord(*probed.machine, 0, 4, 1, Le32(0)).Number(), 0u);
  EXPECT_EQ(ReadRecord(*probed.machine, 0, 6, 4, Le32(0)).Number(), 0u);  // no speed told
}

TEST_F(OddMachineTest, IdentityTextsWithOtherThanPrintableAsciiAndADateInAnotherForm) {
  Write("sys/class/dmi/id/product_name", std::string("Caf\xc3\xa9\tPC\x01\xff", 10) + "\n");
  Write("sys/class/dmi/id/bios_vendor", "Vendor\n");
  Write("sys/class/dmi/id/bios_date", "2019-05-31\n");
  Write("sys/class/dmi/id/chassis_type", "200\n");
  ProbedMachine probed = ProbeFixture(root_);
  EXPECT_EQ(ReadRecord(*probed.machine, 14, 48, 81).Text(), "Caf???PC??");
  // Record 4 carries the date as it stands; record 18 only a date it can
  // hold as MM/DD/YY or MM/DD/YYYY.
  EXPECT_EQ(ReadRecord(*probed.machine, 4, 0, 128).Text(), "Vendor (2019-05-31)");
  EXPECT_EQ(ReadRecord(*probed.machine, 18, 0, 48).status, kHciNoInstance);
  EXPECT_TRUE(Noted(probed, "bios_date"));
  // A chassis type without a name leaves record 16 out.
  EXPECT_EQ(ReadRecord(*probed.machine, 16, 17, 128).status, kHciNoInstance);
}

TEST_F(OddMachineTest, FirmwareDatesOutsideTheTwoDigitYearsKeepFourDigits) {
  const std::pair<const char*, const char*> dates[] = {
      {"01/02/1982", "01/02/82"}, {"01/02/2080", "01/02/80"}, {"01/02/1981", "01/02/1981"},
      {"01/02/2081", "01/02/2081"}, {"12/31/99", "12/31/99"},
  };
  for (const auto& [sysfs, record] : dates) {
    SCOPED_TRACE(sysfs);
    Write("sys/class/dmi/id/bios_date", std::string(sysfs) + "\n");
    EXPECT_EQ(ReadRecord(*ProbeFixture(root_).machine, 18, 0, 48).Text(), record);
  }
}

TEST_F(OddMachineTest, ScsiHostNumbersWithGapsChannelsAndAddressesTheTablesCannotName) {
  Host(0);
  Host(5);
  Unit("0:0:3:0", "0");
  Unit("0:2:1:1", "5");   // channel 2 of host 0: its second bus
  Unit("5:0:20:0", "0");  // target 20: beyond the 16 the tables scan
  Unit("5:0:0:9", "0");   // unit 9: beyond the 8
  Unit("7:0:0:0", "0");   // a unit of no host listed
  Unit("bogus", "0");
  ProbedMachine probed = ProbeFixture(root_);
  const maker::Machine& machine = *probed.machine;
  EXPECT_EQ(ReadRecord(machine, 21, 1, 1, {0}).Number(), 1u);
  EXPECT_EQ(ReadRecord(machine, 21, 1, 1, {1}).Number(), 1u);  // host5
  EXPECT_EQ(ReadRecord(machine, 21, 1, 1, {2}).status, kHciNoInstance);
  EXPECT_EQ(ReadRecord(machine, 22, 1, 1, {0, 0}).Number(), 1u);
  EXPECT_EQ(ReadRecord(machine, 22, 1, 1, {0, 1}).Number(), 1u);  // channel 2
  EXPECT_EQ(ReadRecord(machine, 22, 1, 1, {1, 0}).Number(), 1u);  // every host has bus 0
  EXPECT_EQ(ReadRecord(machine, 29, 0, 1, {0, 0, 3}).Number(), 1u);
  EXPECT_EQ(ReadRecord(machine, 30, 2, 1, {0, 1, 1, 1}).Number(), 5u);
  EXPECT_EQ(ReadRecord(machine, 29, 0, 1, {1, 0, 0}).status, kHciNoInstance);
  // No state told: no condition byte. No block device: no record 31.
  EXPECT_EQ(ReadRecord(machine, 21, 0, 1, {0}).Number(), 0u);
  EXPECT_EQ(ReadRecord(machine, 31, 0, 1, {0, 0, 3, 0}).status, kHciNoInstance);
  EXPECT_TRUE(Noted(probed, "5:0:20:0"));
  EXPECT_TRUE(Noted(probed, "5:0:0:9"));
}

TEST_F(OddMachineTest, PciEntriesThatAreNoAddressesAndResourcesThatAreNoNumbers) {
  Write("sys/bus/pci/devices/0000:00:1f.3/class", "0x040300\n");
  Write("sys/bus/pci/devices/0000:00:1f.3/resource", "garbage\n0x10 0x0f 0x200\n0x1000 0x1fff 0x200\n");
  Write("sys/bus/pci/devices/0000:00:1f.3/irq", "300\n");
  Write("sys/bus/pci/devices/not-a-device/class", "0x040300\n");
  ProbedMachine probed = ProbeFixture(root_);
  TreeNode* bus = probed.machine->Tree(1) ? probed.machine->Tree(1)->child : nullptr;
  ASSERT_NE(bus, nullptr);
  TreeNode* audio = bus->child;
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->next, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(NodeField(audio, 15)), "Audio device 0000:00:1f.3");
  EXPECT_EQ(NodeField(audio, 275)[0], 0);  // IRQ 300 does not fit its byte
  ASSERT_NE(audio->child, nullptr);         // only the third line is a range
  EXPECT_EQ(audio->child->next, nullptr);
  EXPECT_EQ(NodeField(audio->child, 12)[1], 0x10);
}

}  // namespace
}  // namespace ztq::test
