// The records a probe of the fixture machines gives, read through the
// stand-in's read call: every mapping of docs/hardware-profile.md ("The live
// machine") over a small fake /proc and /sys.
#include <algorithm>
#include <cstring>

#include "maker/tree_node.h"
#include "maker/ztqhci.h"
#include "tests/maker/live/probe_fixture.h"

namespace ztq::test {
namespace {

class DesktopProbeTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Its disks' health from the recorded reports of fixtures/smartctl.
    setenv("ZTQ_SMARTCTL", (FixtureRoot("smartctl") + "/fake-smartctl").c_str(), 1);
    probed = new ProbedMachine(ProbeFixture(FixtureRoot("desktop")));
    unsetenv("ZTQ_SMARTCTL");
  }
  static void TearDownTestSuite() {
    delete probed;
    probed = nullptr;
  }
  const maker::Machine& machine() const { return *probed->machine; }
  static ProbedMachine* probed;
};
ProbedMachine* DesktopProbeTest::probed = nullptr;

TEST_F(DesktopProbeTest, OneProcessorPerPackageWithItsVendorNameAndSpeed) {
  // Four logical processors in two packages: two instances.
  EXPECT_EQ(ReadRecord(machine(), 0, 0, 0, Le32(1)).status, 0);
  EXPECT_EQ(ReadRecord(machine(), 0, 0, 0, Le32(2)).status, kHciNoInstance);

  EXPECT_EQ(ReadRecord(machine(), 0, 140, 81, Le32(0)).Text(), "GenuineIntel");
  EXPECT_EQ(ReadRecord(machine(), 0, 140, 81, Le32(1)).Text(), "AuthenticAMD");
  EXPECT_EQ(ReadRecord(machine(), 0, 10, 128, Le32(0)).Text(), "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
  EXPECT_EQ(ReadRecord(machine(), 0, 10, 128, Le32(1)).Text(), "AMD Ryzen 7 3700X 8-Core Processor");
  EXPECT_EQ(ReadRecord(machine(), 0, 0, 4, Le32(1)).Number(), 23u);  // cpu family
  EXPECT_EQ(ReadRecord(machine(), 0, 4, 1, Le32(0)).Number(), 10u);  // stepping
  EXPECT_EQ(ReadRecord(machine(), 0, 5, 1, Le32(1)).Number(), 1u);   // instance number
  // "cpu MHz" where cpufreq says nothing; cpufreq's highest frequency where it does.
  EXPECT_EQ(ReadRecord(machine(), 0, 6, 4, Le32(0)).Number(), 3192u);
  EXPECT_EQ(ReadRecord(machine(), 0, 6, 4, Le32(1)).Number(), 3600u);
}

std::vector<uint8_t> Pair(uint32_t processor, uint32_t level) {
  std::vector<uint8_t> key = Le32(processor), second = Le32(level - 1);
  key.insert(key.end(), second.begin(), second.end());
  return key;
}

TEST_F(DesktopProbeTest, CachesOfEachProcessorByLevel) {
  // Level 1 is the data and the instruction cache together.
  EXPECT_EQ(ReadRecord(machine(), 1, 0, 4, Pair(0, 1)).Number(), 64u);
  EXPECT_EQ(ReadRecord(machine(), 1, 0, 4, Pair(0, 2)).Number(), 256u);
  EXPECT_EQ(ReadRecord(machine(), 1, 0, 4, Pair(0, 3)).Number(), 12288u);
  EXPECT_EQ(ReadRecord(machine(), 1, 0, 4, Pair(1, 1)).Number(), 32u);
  EXPECT_EQ(ReadRecord(machine(), 1, 0, 4, Pair(1, 2)).Number(), 512u);
  EXPECT_EQ(ReadRecord(machine(), 1, 0, 4, Pair(1, 3)).status, kHciNoInstance);
}

TEST_F(DesktopProbeTest, MemoryTotalInKilobytesAndMegabytes) {
  EXPECT_EQ(ReadRecord(machine(), 17, 0, 4).Number(), 16314480u);
  EXPECT_EQ(ReadRecord(machine(), 17, 4, 4).Number(), 15932u);
}

TEST_F(DesktopProbeTest, IdentityTextsAreCutToTheirFieldWithTheirZeroByte) {
  // The product name has 100 characters, its field 81 bytes: 80 characters
  // and the zero byte. The serial number has 24 characters, its field 17.
  Read product = ReadRecord(machine(), 14, 48, 81);
  EXPECT_EQ(product.Text(), "Zentiq Workstation 5000 Series Tower with an Extraordinarily Long Marketing Name");
  EXPECT_EQ(product.Text().size(), 80u);
  EXPECT_EQ(product.bytes[80], 0);
  Read serial = ReadRecord(machine(), 14, 0, 17);
  EXPECT_EQ(serial.Text(), "CZC1234567890ABC");
  EXPECT_EQ(serial.bytes[16], 0);
  EXPECT_EQ(ReadRecord(machine(), 14, 27, 17).Text(), "ASSET-000417");
  // What no source tells reads as zero: the status bytes of record 14.
  EXPECT_EQ(ReadRecord(machine(), 14, 17, 1).Number(), 0u);

  EXPECT_EQ(ReadRecord(machine(), 4, 0, 128).Text(), "Zentiq Firmware Works P2.10 (05/31/2019)");
  EXPECT_EQ(ReadRecord(machine(), 16, 0, 1).Number(), 6u);
  EXPECT_EQ(ReadRecord(machine(), 16, 17, 128).Text(), "Mini Tower");
  EXPECT_EQ(ReadRecord(machine(), 18, 0, 48).Text(), "05/31/19");
  EXPECT_EQ(ReadRecord(machine(), 18, 51, 128).Text(), "Zentiq Firmware Works");
}

// The SCSI units the physical-drive filter keeps: present in record 30 with
// kind byte 0, at the first unit 0 to 7 of each target.
bool Present(const maker::Machine& machine, int record, int offset, const std::vector<uint8_t>& key) {
  Read read = ReadRecord(machine, record, offset, 1, key);
  return read.status == 0 && read.bytes[0] != 0;
}

std::vector<std::vector<uint8_t>> PhysicalDrives(const maker::Machine& machine) {
  std::vector<std::vector<uint8_t>> drives;
  for (uint8_t host = 0; host < 254 && Present(machine, 21, 1, {host}); ++host)
    for (uint8_t bus = 0; bus < 254 && Present(machine, 22, 1, {host, bus}); ++bus)
      for (uint8_t target = 0; target <= 15; ++target) {
        if (!Present(machine, 29, 0, {host, bus, target})) continue;
        for (uint8_t unit = 0; unit <= 7; ++unit) {
          std::vector<uint8_t> key{host, bus, target, unit};
          if (!Present(machine, 30, 0, key)) continue;
          Read kind = ReadRecord(machine, 30, 2, 1, key);
          if (kind.status == 0 && kind.bytes[0] == 0) drives.push_back(key);
          break;
        }
      }
  return drives;
}

TEST_F(DesktopProbeTest, ScsiHostsBusesTargetsAndUnitsWithTheirTexts) {
  // Three hosts (two SATA ports, the USB stick's), bus 0 on each, target 0, unit 0.
  for (uint8_t host = 0; host < 3; ++host) {
    SCOPED_TRACE(host);
    EXPECT_EQ(ReadRecord(machine(), 21, 1, 1, {host}).Number(), 1u);
    EXPECT_EQ(ReadRecord(machine(), 21, 0, 1, {host}).Number(), 2u);  // state "running"
    EXPECT_EQ(ReadRecord(machine(), 22, 1, 1, {host, 0}).Number(), 1u);
    EXPECT_EQ(ReadRecord(machine(), 29, 0, 1, {host, 0, 0}).Number(), 1u);
    EXPECT_EQ(ReadRecord(machine(), 30, 0, 1, {host, 0, 0, 0}).Number(), 1u);
    // Present; the fixed disk's byte is its health's condition (ok, from its recorded report).
    EXPECT_EQ(ReadRecord(machine(), 31, 0, 1, {host, 0, 0, 0}).Number(), host == 0 ? 2u : 1u);
  }
  EXPECT_EQ(ReadRecord(machine(), 21, 1, 1, {3}).status, kHciNoInstance);
  EXPECT_EQ(ReadRecord(machine(), 22, 1, 1, {0, 1}).status, kHciNoInstance);

  EXPECT_EQ(ReadRecord(machine(), 21, 15, 81, {0}).Text(), "ahci");
  EXPECT_EQ(ReadRecord(machine(), 21, 15, 81, {2}).Text(), "usb-storage");
  EXPECT_EQ(ReadRecord(machine(), 21, 125, 20, {2}).Text(), "PCI 0000:00:14.0");
  EXPECT_EQ(ReadRecord(machine(), 21, 104, 4, {0}).Number(), 1u);  // buses
  // The disk's serial number from its inquiry page, cut to 8 characters.
  EXPECT_EQ(ReadRecord(machine(), 30, 49, 9, {0, 0, 0, 0}).Text(), "S3Z9NB0K");
  EXPECT_EQ(ReadRecord(machine(), 30, 49, 9, {1, 0, 0, 0}).Text(), "");

  struct Unit {
    uint8_t host;
    uint8_t kind;
    const char* product;
    const char* revision;
    const char* description;
    uint32_t removable;
    uint32_t megabytes;
  };
  const Unit units[] = {
      {0, 0, "ATA     Samsung SSD 860", "4B6Q", "500.1 GB disk", 0, 476940},
      {1, 5, "HL-DT-STDVDRAM GH24NSD1", "LG00", "CD/DVD drive", 1, 0},
      {2, 14, "SanDisk Cruzer Blade", "1.00", "30.8 GB removable", 1, 29328},
  };
  for (const Unit& unit : units) {
    SCOPED_TRACE(unit.product);
    std::vector<uint8_t> key{unit.host, 0, 0, 0};
    EXPECT_EQ(ReadRecord(machine(), 30, 2, 1, key).Number(), unit.kind);
    EXPECT_EQ(ReadRecord(machine(), 30, 3, 41, key).Text(), unit.product);
    EXPECT_EQ(ReadRecord(machine(), 30, 44, 5, key).Text(), unit.revision);
    EXPECT_EQ(ReadRecord(machine(), 30, 58, 21, key).Text(), unit.description);
    EXPECT_EQ(ReadRecord(machine(), 30, 111, 4, key).Number(), unit.removable);
    EXPECT_EQ(ReadRecord(machine(), 31, 1, 4, key).Number(), unit.megabytes);
  }
}

TEST_F(DesktopProbeTest, ThePhysicalDriveFilterKeepsTheFixedDiskOnly) {
  // The CD/DVD drive has kind 5 and the USB stick, a direct-access device with
  // a removable medium, kind 14: the disk alone has kind 0.
  EXPECT_EQ(PhysicalDrives(machine()), (std::vector<std::vector<uint8_t>>{{0, 0, 0, 0}}));
}

TEST_F(DesktopProbeTest, PciBusAsTreeOneOfDomainsBusesFunctionsAndResources) {
  // Tree 1 is not a record: build it and walk it as the agent does.
  TreeNode* domain = machine().Tree(1);
  ASSERT_NE(domain, nullptr);
  EXPECT_EQ(domain->key, 0);
  EXPECT_EQ(domain->next, nullptr);
  TreeNode* bus = domain->child;
  ASSERT_NE(bus, nullptr);
  EXPECT_EQ(NodeField(bus, 12)[0], 1);  // bus type PCI
  EXPECT_STREQ(reinterpret_cast<const char*>(NodeField(bus, 13)), "PCI");
  EXPECT_STREQ(reinterpret_cast<const char*>(NodeField(bus, 21)), "PCI bus 0000:00");

  std::vector<TreeNode*> functions;
  for (TreeNode* f = bus->child; f != nullptr; f = f->next) functions.push_back(f);
  ASSERT_EQ(functions.size(), 3u);
  for (size_t i = 0; i < functions.size(); ++i) EXPECT_EQ(functions[i]->key, i);
  TreeNode* sata = functions[2];
  const uint8_t* classCode = NodeField(sata, 12);
  EXPECT_EQ(std::vector<uint8_t>(classCode, classCode + 3), (std::vector<uint8_t>{0x01, 0x06, 0x01}));
  EXPECT_STREQ(reinterpret_cast<const char*>(NodeField(sata, 15)), "SATA controller 0000:00:17.0");
  uint16_t vendor, device;
  std::memcpy(&vendor, NodeField(sata, 270), 2);
  std::memcpy(&device, NodeField(sata, 272), 2);
  EXPECT_EQ(vendor, 0x8086);
  EXPECT_EQ(device, 0xa352);
  EXPECT_EQ(NodeField(sata, 275)[0], 125);  // IRQ

  // Its memory range, its I/O range, and a 64-bit range beyond what the
  // 32-bit start field holds, which keeps its kind and size only.
  struct Resource {
    uint32_t start;
    uint8_t kind;
    uint32_t size;
  };
  std::vector<Resource> resources;
  for (TreeNode* r = sata->child; r != nullptr; r = r->next) {
    Resource resource{};
    std::memcpy(&resource.start, NodeField(r, 12), 4);
    resource.kind = NodeField(r, 16)[0];
    std::memcpy(&resource.size, NodeField(r, 17), 4);
    resources.push_back(resource);
  }
  ASSERT_EQ(resources.size(), 3u);
  EXPECT_EQ(resources[0].start, 0xa1244000u);
  EXPECT_EQ(resources[0].kind, 1);
  EXPECT_EQ(resources[0].size, 0x2000u);
  EXPECT_EQ(resources[1].start, 0x3090u);
  EXPECT_EQ(resources[1].kind, 2);
  EXPECT_EQ(resources[1].size, 8u);
  EXPECT_EQ(resources[2].start, 0u);
  EXPECT_EQ(resources[2].kind, 1);
  EXPECT_EQ(resources[2].size, 0x100000u);
  // The host bridge decodes nothing of its own.
  EXPECT_EQ(functions[0]->child, nullptr);
}

TEST_F(DesktopProbeTest, ReadsEverySourceWithoutANote) {
  EXPECT_TRUE(probed->probe.notes.empty()) << probed->probe.notes.front();
}

TEST(BareProbeTest, MissingSysLeavesItsRecordsAbsentAndSaysSo) {
  ProbedMachine probed = ProbeFixture(FixtureRoot("bare"));
  // No /sys/class/dmi: the identity records answer 10, as a read that fails.
  for (int record : {4, 14, 16, 18}) {
    SCOPED_TRACE(record);
    EXPECT_EQ(ReadRecord(*probed.machine, record, 0, 1).status, kHciNoInstance);
  }
  // No /sys/bus/scsi: the dispatcher's first-call probe of record 21 answers 10.
  EXPECT_EQ(ReadRecord(*probed.machine, 21, 0, 1, {0}).status, kHciNoInstance);
  EXPECT_EQ(probed.machine->Tree(1), nullptr);
  // What the machine does tell is there: a processor without a physical id.
  EXPECT_EQ(ReadRecord(*probed.machine, 0, 10, 128, Le32(0)).Text(), "Intel(R) Core(TM)2 CPU 6400 @ 2.13GHz");
  EXPECT_EQ(ReadRecord(*probed.machine, 17, 0, 4).Number(), 2048000u);
  EXPECT_EQ(ReadRecord(*probed.machine, 17, 4, 4).Number(), 2000u);

  auto noted = [&](const std::string& source) {
    return std::any_of(probed.probe.notes.begin(), probed.probe.notes.end(),
                       [&](const std::string& note) { return note.rfind(source + ":", 0) == 0; });
  };
  EXPECT_TRUE(noted("/sys/class/dmi/id"));
  EXPECT_TRUE(noted("/sys/bus/scsi/devices"));
  EXPECT_TRUE(noted("/sys/bus/pci/devices"));
  EXPECT_FALSE(noted("/proc/cpuinfo"));
}

}  // namespace
}  // namespace ztq::test
