// The SMBIOS inventory of the live probe: memory modules, processor slots,
// expansion slots, ports and the chassis, from tables built by
// tests/support/hardware/smbios_builder, through the agent's tables; and
// malformed tables, which lose what follows the fault and nothing else.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "maker/live/errors/hardware_errors.h"
#include "maker/live/smbios/smbios_table.h"
#include "maker/test_control.h"
#include "tests/maker/live/dispatch_call.h"
#include "tests/maker/live/probe_fixture.h"
#include "tests/support/file_text.h"
#include "tests/support/hardware/smbios_builder.h"
#include "tests/support/hardware/fixture_files.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

namespace fs = std::filesystem;

const char* const kTable = "sys/firmware/dmi/tables/DMI";

class InventoryTest : public testing::Test {
 protected:
  void SetUp() override { unsetenv("ZTQ_HARDWARE"); }
  void TearDown() override { ZtqTestReloadHardware(); }
  maker::LiveProbe Install(const std::string& bytes) {
    WriteFixtureFile(fs::path(machine.path()) / kTable, bytes);
    maker::LiveProbe probe = maker::ProbeLiveMachine(machine.path());
    prefix.WriteFile("hardware.json", probe.profile);
    ZtqTestReloadHardware();
    return probe;
  }
  // The texts of a column's walk.
  static std::vector<std::string> Texts(const Ids& column) {
    std::vector<std::string> texts;
    for (const Answer& answer : WalkColumn(column)) texts.push_back(answer.Text());
    return texts;
  }
  static std::vector<LONG> Numbers(const Ids& column) {
    std::vector<LONG> numbers;
    for (const Answer& answer : WalkColumn(column)) numbers.push_back(answer.number);
    return numbers;
  }

  TestPrefix prefix;
  TemporaryDirectory machine;
};

// The desktop fixture's table is the builder's: regenerate it with
// ZTQ_WRITE_FIXTURES=1.
TEST(DesktopFixtureTest, ItsSmbiosTableIsTheBuildersDesktop) {
  fs::path file = fs::path(FixtureRoot("desktop")) / kTable;
  if (std::getenv("ZTQ_WRITE_FIXTURES") != nullptr) WriteFixtureFile(file, DesktopSmbiosTable());
  EXPECT_EQ(ReadWholeFile(file.string()), DesktopSmbiosTable());
}

TEST_F(InventoryTest, TheDesktopsModulesSlotsPortsAndChassis) {
  maker::LiveProbe probe = Install(DesktopSmbiosTable());
  EXPECT_FALSE(Noted(probe, "structure at byte"));
  // E.14.2.2.1.1: the fitted modules only, the empty socket left out.
  EXPECT_EQ(Numbers({14, 2, 2, 1, 1, 1}), (std::vector<LONG>{0, 1}));
  EXPECT_EQ(Texts({14, 2, 2, 1, 1, 2}),
            (std::vector<std::string>{"DIMM_A1: 8192 MB DDR4 2666 MT/s", "DIMM_B1: 32768 MB DDR4 3200 MT/s"}));
  EXPECT_EQ(Texts({14, 2, 2, 1, 1, 3}), (std::vector<std::string>{"ZM4-2666-8G", "ZM4-3200-32G"}));
  EXPECT_EQ(Texts({14, 2, 2, 1, 1, 4}), (std::vector<std::string>{"DIMM_A1", "DIMM_B1"}));
  EXPECT_EQ(Numbers({14, 2, 2, 1, 1, 9}), (std::vector<LONG>{2, 2}));  // condition ok
  // E.1.2.12.1.1: the same modules as banks, with type, size, speed and width.
  EXPECT_EQ(Numbers({1, 2, 12, 1, 1, 2}), (std::vector<LONG>{0x1A, 0x1A}));
  EXPECT_EQ(Numbers({1, 2, 12, 1, 1, 3}), (std::vector<LONG>{8192, 32768}));
  EXPECT_EQ(Numbers({1, 2, 12, 1, 1, 4}), (std::vector<LONG>{2666, 3200}));
  EXPECT_EQ(Numbers({1, 2, 12, 1, 1, 5}), (std::vector<LONG>{64, 64}));
  // E.14.1.3.0: the memory group's condition, from the modules.
  EXPECT_EQ(Get({14, 1, 3, 0}).number, 2);

  // E.1.2.10.1.1: the expansion slots, with their use.
  EXPECT_EQ(Texts({1, 2, 10, 1, 1, 3}),
            (std::vector<std::string>{"PCIEX16_1: PCI Express Gen 3 x16, in use", "PCIEX1_1: PCI Express Gen 3 x1, available",
                                      "M2_1: M.2 Socket 3 (Mechanical Key M), in use"}));
  EXPECT_EQ(Numbers({1, 2, 10, 1, 1, 2}), (std::vector<LONG>{1, 2, 3}));
  // E.1.2.9.1.1: the ports, by their external name where they have one.
  EXPECT_EQ(Texts({1, 2, 9, 1, 1, 3}), (std::vector<std::string>{"COM1 (Serial Port 16550A Compatible)",
                                                                  "USB3_1 (USB)", "LAN (Network Port)"}));
  // E.2.2.4.6.0: the chassis's thermal state (3, safe).
  EXPECT_EQ(Get({2, 2, 4, 6, 0}).number, 3);
  EXPECT_EQ(Get({2, 2, 4, 2, 0}).Text(), "Mini Tower");
}

TEST_F(InventoryTest, ProcessorSlotsAreThePopulatedSocketsBesideTheirProcessors) {
  // The processors come from the desktop fixture's /proc/cpuinfo.
  fs::copy(fs::path(FixtureRoot("desktop")) / "proc", fs::path(machine.path()) / "proc", fs::copy_options::recursive);
  Install(DesktopSmbiosTable());
  // E.1.2.2.2.1.4: the socket names; .6 the socket type; .3 the processor's speed.
  EXPECT_EQ(Get({1, 2, 2, 2, 1, 4, 0, 0}).Text(), "LGA1151 CPU 1");
  EXPECT_EQ(Get({1, 2, 2, 2, 1, 4, 1, 0}).Text(), "AM4 CPU 2");
  EXPECT_EQ(Get({1, 2, 2, 2, 1, 6, 1, 0}).number, 0x31);
  // The slot number over the low byte of the type (one byte, so the slot number).
  EXPECT_EQ(Get({1, 2, 2, 2, 1, 1, 1, 0}).number, 1);
  EXPECT_EQ(Get({1, 2, 2, 2, 1, 3, 1, 0}).number, Get({1, 2, 2, 1, 1, 2, 1}).number);
  EXPECT_EQ(Get({1, 2, 2, 2, 1, 4, 2, 0}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
}

TEST_F(InventoryTest, SizesInKilobytesExtendedSizesAndUnknownOnes) {
  SmbiosBuilder table;
  table.MemoryDevice("K", 0, 0x18, 1600, "").Word(0x0C, 0x8000 | 2048);  // 2048 KB: 2 MB
  table.MemoryDevice("E", 65536, 0x22, 0xFFFF, "").Dword(0x54, 4800);    // extended size and speed
  table.MemoryDevice("U", 0, 0x1A, 0, "").Word(0x0C, 0xFFFF);            // unknown size: listed, no size
  table.MemoryDevice("Old", 0, 0, 0, "").Word(0x0C, 512);
  Install(table.Bytes());
  EXPECT_EQ(Texts({14, 2, 2, 1, 1, 2}),
            (std::vector<std::string>{"K: 2 MB DDR3 1600 MT/s", "E: 65536 MB DDR5 4800 MT/s", "U: DDR4", "Old: 512 MB"}));
  EXPECT_EQ(Get({1, 2, 12, 1, 1, 3, 2}).number, 0);  // not written: reads 0
}

// EDAC's counts of a module make its condition (E.14.2.2.1.1.9) and that of
// the memory group (E.14.1.3.0).
TEST_F(InventoryTest, AModulesMemoryErrorsAreItsCondition) {
  auto dimm = [&](const char* mc, const char* dimm, const char* label, int corrected, int uncorrected) {
    fs::path dir = fs::path(machine.path()) / "sys/devices/system/edac/mc" / mc / dimm;
    WriteFixtureFile(dir / "dimm_label", std::string(label) + "\n");
    WriteFixtureFile(dir / "dimm_ce_count", std::to_string(corrected) + "\n");
    WriteFixtureFile(dir / "dimm_ue_count", std::to_string(uncorrected) + "\n");
  };
  dimm("mc0", "dimm0", "CPU_SrcID#0_MC#0_Chan#0_DIMM_A1", 3, 0);
  dimm("mc0", "dimm1", "CPU_SrcID#0_MC#0_Chan#1_DIMM_B1", 0, 0);
  Install(DesktopSmbiosTable());
  EXPECT_EQ(Numbers({14, 2, 2, 1, 1, 9}), (std::vector<LONG>{3, 2}));
  EXPECT_EQ(Get({14, 1, 3, 0}).number, 3);
  dimm("mc0", "dimm1", "CPU_SrcID#0_MC#0_Chan#1_DIMM_B1", 0, 1);
  Install(DesktopSmbiosTable());
  // Uncorrected errors: the state column says 2, the condition 3 (the MIB's mapping of 4).
  EXPECT_EQ(Numbers({14, 2, 2, 1, 1, 9}), (std::vector<LONG>{3, 3}));
  EXPECT_EQ(Numbers({14, 2, 2, 1, 1, 10}), (std::vector<LONG>{3, 4}));
}

TEST(EdacModuleTest, ALabelNamesAModuleByItsLocatorAndNeverByAGuess) {
  std::vector<maker::live::EdacModule> modules = {{"CPU_SrcID#0_Chan#0_DIMM_A1", 1, 0}, {"mc#0csrow#1channel#0", 0, 0},
                                                  {"DIMM_A10", 0, 0}, {"P1 Bank 2 DIMM 1", 0, 0}};
  EXPECT_EQ(maker::live::ModuleOfLocator(modules, "DIMM_A1", "BANK 0"), &modules[0]);
  EXPECT_EQ(maker::live::ModuleOfLocator(modules, "dimm_a10", ""), &modules[2]);
  EXPECT_EQ(maker::live::ModuleOfLocator(modules, "DIMM 1", "Bank 2"), &modules[3]);
  EXPECT_EQ(maker::live::ModuleOfLocator(modules, "DIMM_B1", ""), nullptr);
  EXPECT_EQ(maker::live::ModuleOfLocator(modules, "", ""), nullptr);
  std::vector<maker::live::EdacModule> twice = {{"A_DIMM0", 0, 0}, {"B_DIMM0", 0, 0}};
  EXPECT_EQ(maker::live::ModuleOfLocator(twice, "DIMM0", ""), nullptr);
}

TEST_F(InventoryTest, MoreThanTheTablesHoldAreReported) {
  SmbiosBuilder table;
  for (int i = 0; i < 6; ++i) table.MemoryDevice("DIMM" + std::to_string(i), 4096, 0x1A, 2400, "");
  for (int i = 0; i < 4; ++i) table.SystemSlot("SLOT" + std::to_string(i), 0xA5, 3, static_cast<uint16_t>(i));
  maker::LiveProbe probe = Install(table.Bytes());
  EXPECT_EQ(Numbers({14, 2, 2, 1, 1, 1}).size(), 4u);
  EXPECT_EQ(Numbers({1, 2, 10, 1, 1, 1}).size(), 3u);
  EXPECT_TRUE(Noted(probe, "6 memory modules; the table holds 4"));
  EXPECT_TRUE(Noted(probe, "4 system slots; the table holds 3"));
}

TEST(SmbiosTableTest, MalformedTablesEndAtTheFaultAndKeepWhatCameBefore) {
  SmbiosBuilder good;
  good.PortConnector("A", "", 0x10);
  std::string first = good.Bytes();
  first.resize(first.size() - 6);  // without the end-of-table structure
  struct Case {
    const char* what;
    std::string bytes;
    size_t structures;
    const char* fault;
  };
  const Case cases[] = {
      {"a well-formed table", good.Bytes(), 2, nullptr},
      {"an empty table", "", 0, nullptr},
      {"a truncated header", first + std::string("\x11\x54", 2), 1, "truncated header"},
      {"a length below the header's", first + std::string("\x11\x02\x00\x00\x00\x00", 6), 1, "shorter than its header"},
      {"a length past the end", first + std::string("\x11\x54\x00\x00\x00\x00", 6), 1, "runs past the end"},
      {"strings without their end", first + std::string("\x08\x09\x00\x00\x01\x00\x00\x00\x10" "abc", 12), 1,
       "strings are not ended"},
  };
  for (const Case& c : cases) {
    maker::live::SmbiosTable table = maker::live::ParseSmbios(c.bytes);
    EXPECT_EQ(table.structures.size(), c.structures) << c.what;
    if (c.fault == nullptr) {
      EXPECT_FALSE(table.fault) << c.what << ": " << *table.fault;
    } else {
      ASSERT_TRUE(table.fault) << c.what;
      EXPECT_NE(table.fault->find(c.fault), std::string::npos) << c.what << ": " << *table.fault;
    }
  }
}

TEST(SmbiosTableTest, FieldsBeyondTheStructureAndStringIndexesBeyondItsStringsAreAbsent) {
  SmbiosBuilder builder;
  // A port connector of an older, shorter form, naming strings it lacks.
  builder.Add(8, 0x07).Byte(0x04, 3).Byte(0x06, 0);
  builder.Add(8, 0x09).String(0x04, "   ").Byte(0x08, 0x10);
  maker::live::SmbiosTable table = maker::live::ParseSmbios(builder.Bytes());
  ASSERT_EQ(table.structures.size(), 3u);
  const maker::live::SmbiosStructure& old = table.structures[0];
  EXPECT_FALSE(old.String(0x04));  // index 3 of no strings
  EXPECT_FALSE(old.String(0x06));  // index 0: none
  EXPECT_FALSE(old.Byte(0x08));
  EXPECT_FALSE(old.Word(0x06));
  EXPECT_FALSE(table.structures[1].String(0x04));  // blank
  EXPECT_EQ(table.structures[1].Byte(0x08), 0x10);
}

TEST_F(InventoryTest, AMalformedTableKeepsTheStructuresBeforeTheFaultAndSaysWhere) {
  SmbiosBuilder table;
  table.PortConnector("", "USB1", 0x10);
  std::string bytes = table.Bytes();
  bytes.resize(bytes.size() - 6);
  bytes += std::string("\x11\xF0\x00\x00", 4);
  maker::LiveProbe probe = Install(bytes);
  EXPECT_EQ(Texts({1, 2, 9, 1, 1, 3}), (std::vector<std::string>{"USB1 (USB)"}));
  EXPECT_TRUE(Noted(probe, "runs past the end of the table; the structures after it left out"));
}

TEST_F(InventoryTest, AnUnreadableTableIsReportedAsRootsToRead) {
  fs::create_directories(fs::path(machine.path()) / kTable);  // there, but no file to read
  maker::LiveProbe probe = maker::ProbeLiveMachine(machine.path());
  EXPECT_TRUE(Noted(probe, "/sys/firmware/dmi/tables/DMI: cannot be read (readable by root only)"));
  maker::LiveProbe absent = maker::ProbeLiveMachine(FixtureRoot("bare"));
  EXPECT_TRUE(Noted(absent, "/sys/firmware/dmi/tables/DMI: not present"));
}

// E.11.2.3.1.1: the host's processor table answers -1 in its figure columns
// for every processor there is, as the MIB defines them; only the index
// comes from the machine.
TEST_F(InventoryTest, TheHostProcessorTableAnswersMinusOneForEveryPresentProcessor) {
  fs::copy(fs::path(FixtureRoot("desktop")) / "proc", fs::path(machine.path()) / "proc", fs::copy_options::recursive);
  Install(DesktopSmbiosTable());
  EXPECT_EQ(Numbers({11, 2, 3, 1, 1, 1}), (std::vector<LONG>{0, 1}));
  for (UINT column = 2; column <= 5; ++column) EXPECT_EQ(Numbers({11, 2, 3, 1, 1, column}), (std::vector<LONG>{-1, -1}));
}

}  // namespace
}  // namespace ztq::test
