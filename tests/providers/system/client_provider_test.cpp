// The client-data table E.11.2.12: report files in c:\ztqdata\ of a test
// prefix, read through the dispatcher as the service asks for them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/test_control.h"
#include "platform/win32.h"
#include "providers/system/clients.h"
#include "tests/mib/mib_test_support.h"
#include "tests/providers/system/query_support.h"
#include "tests/support/test_prefix.h"

namespace {

using ztq::test::Dispatch;
using ztq::test::Walk;
using Bytes = std::vector<BYTE>;
using Names = std::vector<std::string>;

// Writes client report files into a test prefix, has the agent store them, and checks the table
// that requests then see. A GET of the time stamp takes in waiting files, fills ClientTable and
// deletes them; the cells are read afterwards by column and slot. The table, its time and the
// entries in mibVariables outlive a test, so the fixture resets or restores them. The
// PretendToBeAServer setting has to be 1 before the group answers.
const std::string kTime = "11.2.12.1";
// Columns 1 to 6 hold the slot number, name, IPX address, IP address, community and GUID.
std::string Column(int column) { return "11.2.12.3.1." + std::to_string(column); }
// The slot is the last identifier: Cell(2, 1) is 11.2.12.3.1.2.1, the name in slot 1.
std::string Cell(int column, int slot) { return Column(column) + "." + std::to_string(slot); }

// Pads n to 32 hex digits, the 16 bytes of a GUID, so different small numbers give different
// clients. The buffer's 33rd character is for the NUL.
std::string Guid(int n) {
  char text[33];
  std::snprintf(text, sizeof text, "%032X", n);
  return text;
}

class ClientProviderTest : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(ClientTable, 0, sizeof ClientTable);
    // A store overwrites this time, so it is set again for each test. Sent as seven bytes it
    // begins 07 CD 02 1C: 1997, month 2, day 28.
    clientTableTime = {1997, 2, 28, 0, 0, 0};
    int community = ztq::test::FindEntry(Column(5));
    // The index is used on the next line, so a missing entry has to stop the set-up here.
    ASSERT_GE(community, 0);
    // The entry for column 5 is shared by the whole process; TearDown puts this length back so
    // that one test's community does not affect the next.
    savedCommunityLength_ = mibVariables[community].fixedLength;
    SetServer(1);
  }
  void TearDown() override {
    mibVariables[ztq::test::FindEntry(Column(5))].fixedLength = savedCommunityLength_;
    // Ends the faked tick count that the age tests switch on.
    ZtqTestSetTickCount(FALSE, 0);
  }
  // Creates the key or opens the existing one, so a test can call this again to change the setting
  // between requests.
  void SetServer(DWORD on) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zentiq\\Fenwarde\\SNMPAgent", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "PretendToBeAServer", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  std::string HostFile(const std::string& name) { return prefix_.path() + "/drive_c/ztqdata/" + name; }
  void Report(const std::string& name, const std::string& body) {
    prefix_.WriteFile("drive_c/ztqdata/" + name, "[ClientData]\n" + body);
  }
  // A minimal report. The GUID decides which slot the client owns, and the non-empty name makes
  // that slot count as occupied.
  void Client(const std::string& file, const std::string& name, int guid) {
    Report(file, "ComputerName=" + name + "\nGUID=" + Guid(guid) + "\n");
  }
  // A GET of the time stamp: reads the new reports.
  ztq::test::Answer Scan() { return Dispatch(kTime + ".0", kRequestGet); }
  Bytes Get(int column, int slot) { return Dispatch(Cell(column, slot), kRequestGet).bytes; }
  // The status of the entry's own handler for a binding of `name`.
  static UINT HandlerStatus(const std::string& entry, const std::string& name, UINT request) {
    MibVariable& variable = mibVariables[ztq::test::FindEntry(entry)];
    ztq::test::Binding binding(ztq::test::ParseIds(name));
    BYTE buffer[kValueBufferSize];
    return variable.handler(buffer, request, &variable, binding.get());
  }

  ztq::test::TestPrefix prefix_;
  INT savedCommunityLength_ = 0;
};

TEST_F(ClientProviderTest, TheFirstReportFillsSlotZeroAndIsDeleted) {
  Report("first.ini",
         "ComputerName=ABC\n"
         "NetworkAddressIP=10.1.2.3\n"
         "NetworkAddressIPX=0080C7123456@00000001\n"
         "Community=7075626C6963\n"
         "GUID=00112233445566778899AABBCCDDEEFF\n");
  ztq::test::Answer time = Scan();
  EXPECT_EQ(time.status, 0u);
  EXPECT_EQ(time.bytes.size(), 7u);
  // The fixture's date must be gone, because storing a report stamps the table with the current
  // time.
  EXPECT_NE(time.bytes, (Bytes{0x07, 0xCD, 0x02, 0x1C, 0, 0, 0})) << "stamped at the store";
  EXPECT_FALSE(std::filesystem::exists(HostFile("first.ini")));

  EXPECT_EQ(Dispatch(Cell(1, 0), kRequestGet).number, 0);
  EXPECT_EQ(Dispatch(Cell(2, 0), kRequestGet).Text(), "ABC");
  // The report writes node@network, but the value is sent with the 4 network bytes first and the 6
  // node bytes after them.
  EXPECT_EQ(Get(3, 0), (Bytes{0x00, 0x00, 0x00, 0x01, 0x00, 0x80, 0xC7, 0x12, 0x34, 0x56}));
  ztq::test::Answer ip = Dispatch(Cell(4, 0), kRequestGet);
  EXPECT_EQ(ip.asnType, ASN_IPADDRESS);
  EXPECT_EQ(ip.bytes, (Bytes{10, 1, 2, 3}));
  // The community arrives as hex digits: 70 75 62 6C 69 63 are the letters of "public".
  EXPECT_EQ(Dispatch(Cell(5, 0), kRequestGet).Text(), "public");
  EXPECT_EQ(Get(6, 0), (Bytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD,
                              0xEE, 0xFF}));
}

TEST_F(ClientProviderTest, TheTimeBeforeAnyReport) {
  EXPECT_EQ(Scan().bytes, (Bytes{0x07, 0xCD, 0x02, 0x1C, 0x00, 0x00, 0x00}));
  ztq::test::Answer next = Dispatch(kTime, kRequestGetNext);
  EXPECT_EQ(next.Below(), kTime + ".0");
  EXPECT_EQ(next.bytes, (Bytes{0x07, 0xCD, 0x02, 0x1C, 0x00, 0x00, 0x00}));
  EXPECT_EQ(HandlerStatus(kTime, kTime + ".0", kRequestGetNext), MIB_TRY_NEXT) << "0 is the only instance";
  // rfind at position 0 tests for a prefix, so npos means that the next name lies outside 11.2.12.
  EXPECT_EQ(Dispatch(kTime + ".0", kRequestGetNext).Below().rfind("11.2.12", 0), std::string::npos)
      << "an empty table: on past the group";
}

TEST_F(ClientProviderTest, TheTimeIsTheLocalTimeOfTheLastStore) {
  SYSTEMTIME before{};
  GetLocalTime(&before);
  Client("a.ini", "A", 1);
  Bytes time = Scan().bytes;
  ASSERT_EQ(time.size(), 7u);
  // The year is sent high byte first: 07 CD is 7 * 256 + 205 = 1997.
  EXPECT_EQ(time[0] * 256 + time[1], before.wYear);
  EXPECT_EQ(time[2], before.wMonth);
  EXPECT_EQ(time[3], before.wDay);
}

TEST_F(ClientProviderTest, SameGuidKeepsItsSlotAndTheLaterReportWins) {
  Client("a.ini", "FIRST", 7);
  Client("b.ini", "SECOND", 7);
  Scan();
  EXPECT_EQ(Dispatch(Cell(2, 0), kRequestGet).Text(), "SECOND") << "files are read in name order";
  // Both files were read in one scan, and the second overwrote slot 0 instead of opening slot 1.
  // Status 2 is noSuchName.
  EXPECT_EQ(Dispatch(Cell(2, 1), kRequestGet).status, 2u);
  Client("c.ini", "THIRD", 7);
  Scan();
  EXPECT_EQ(Dispatch(Cell(2, 0), kRequestGet).Text(), "THIRD");
}

TEST_F(ClientProviderTest, TheEleventhClientTakesTheOldestSlot) {
  for (int i = 0; i < 10; ++i) {
    // One scan for each file gives each slot its own age: slots 0 to 9 are stored at ticks 1000 to
    // 1009.
    ZtqTestSetTickCount(TRUE, 1000 + static_cast<DWORD>(i));
    Client("c" + std::to_string(i) + ".ini", "PC" + std::to_string(i), i + 1);
    Scan();
  }
  // Slot 0 reports again: slot 1 is now the oldest.
  ZtqTestSetTickCount(TRUE, 2000);
  // The same GUID refreshes slot 0 to tick 2000, which leaves slot 1, at 1001, with the lowest
  // tick.
  Client("again.ini", "PC0", 1);
  Scan();
  ZtqTestSetTickCount(TRUE, 2001);
  Client("new.ini", "ELEVENTH", 99);
  Scan();
  EXPECT_EQ(Dispatch(Cell(2, 0), kRequestGet).Text(), "PC0");
  EXPECT_EQ(Dispatch(Cell(2, 1), kRequestGet).Text(), "ELEVENTH");
  EXPECT_EQ(Dispatch(Cell(2, 2), kRequestGet).Text(), "PC2");
  // The replaced slot carries the tick of the new store, so it is now the youngest.
  EXPECT_EQ(ClientTable[1].lastUpdate, 2001u);
}

TEST_F(ClientProviderTest, EqualAgesGiveTheLowestSlot) {
  ZtqTestSetTickCount(TRUE, 5);
  for (int i = 0; i < 11; ++i) Client("c" + std::to_string(i) + ".ini", "PC" + std::to_string(i), i + 1);
  // Read as c0, c1, c10, c2, ... c9, all at tick 5: the eleventh, c9,
  // replaces the lowest slot.
  Scan();
  EXPECT_EQ(std::string(ClientTable[0].name), "PC9");
  EXPECT_EQ(std::string(ClientTable[1].name), "PC1");
  EXPECT_EQ(std::string(ClientTable[2].name), "PC10");
  // Name order puts c10 third, in slot 2, which moves c2 to slot 3 and c8 to slot 9. That fills
  // the table before c9 is read.
  EXPECT_EQ(std::string(ClientTable[9].name), "PC8");
}

TEST_F(ClientProviderTest, AReportWithoutANameFreesTheClientsSlot) {
  Client("a.ini", "ZERO", 1);
  Client("b.ini", "ONE", 2);
  Client("c.ini", "TWO", 3);
  Scan();
  // GUID 2 finds client ONE in slot 1. The record stored there has an empty name, which is what
  // marks a slot as free.
  Report("d.ini", "GUID=" + Guid(2) + "\n");
  Scan();
  // A freed slot leaves a gap: the walk steps from slot 0 to slot 2 and the others do not move up.
  EXPECT_EQ(Walk(Column(2), Column(2)), (Names{Cell(2, 0), Cell(2, 2)}));
  EXPECT_EQ(Dispatch(Cell(2, 0), kRequestGetNext).Below(), Cell(2, 2));
  EXPECT_EQ(Dispatch(Cell(1, 1), kRequestGet).status, 2u);
}

TEST_F(ClientProviderTest, GetnextWalksTheOccupiedSlotsColumnByColumn) {
  Client("a.ini", "ZERO", 1);
  Client("b.ini", "ONE", 2);
  Scan();
  EXPECT_EQ(Dispatch(Column(2), kRequestGetNext).Below(), Cell(2, 0));
  EXPECT_EQ(Dispatch(Cell(2, 0), kRequestGetNext).Below(), Cell(2, 1));
  EXPECT_EQ(Dispatch(Cell(2, 1), kRequestGetNext).Below(), Cell(3, 0)) << "past the last slot, the next column";
  // A start beyond the ten slots is handled like one at the last occupied slot.
  EXPECT_EQ(Dispatch(Cell(2, 11), kRequestGetNext).Below(), Cell(3, 0));
  EXPECT_EQ(Dispatch(Cell(2, 4294967295u), kRequestGetNext).Below(), Cell(3, 0)) << "no wrap to slot 0";
  Names all = Walk(kTime, "11.2.12");
  // One time stamp, then six columns of two occupied slots each: 13 names.
  EXPECT_EQ(all.size(), 1u + 6 * 2);
  EXPECT_EQ(all.front(), kTime + ".0");
  EXPECT_EQ(all.back(), Cell(6, 1));
}

TEST_F(ClientProviderTest, GetOfSlotTenOrBeyondIsNoSuchName) {
  Client("a.ini", "ZERO", 1);
  Scan();
  // The table has slots 0 to 9, so 10 is the first number outside it.
  EXPECT_EQ(Dispatch(Cell(1, 10), kRequestGet).status, 2u);
  EXPECT_EQ(Dispatch(Cell(1, 4294967295u), kRequestGet).status, 2u);
}

// The length is the digit count divided by two, rounded down, while the record also keeps an odd
// last digit as the high half of one more byte. "41424" has 5 digits: length 2, with 41 42 40
// stored.
TEST_F(ClientProviderTest, CommunityLengthIsHalfItsDigits) {
  struct Case {
    const char* text;
    Bytes sent;
    Bytes stored;  // the first bytes of the record
  } cases[] = {
      {"414", {0x41}, {0x41, 0x40}},  // 3 digits: 1 byte sent, the half byte kept in the record
      {"41424", {0x41, 0x42}, {0x41, 0x42, 0x40}},
      {"4", {}, {0x40}},                // length 0 sends nothing, even with a byte stored
      {"zz41", {0x00, 0x41}, {0x00, 0x41}},  // other characters count as 0
  };
  for (const Case& c : cases) {
    // These reports carry no GUID, yet each one lands in slot 0 again, so a single file name can
    // be rewritten for all the cases.
    Report("a.ini", std::string("ComputerName=PC\nCommunity=") + c.text + "\n");
    Scan();
    EXPECT_EQ(ClientTable[0].communityLength, static_cast<INT>(c.sent.size())) << c.text;
    EXPECT_EQ(Get(5, 0), c.sent) << c.text;
    // Compares only as many bytes as the case lists, which lets it see the half byte beyond
    // communityLength.
    EXPECT_TRUE(std::equal(c.stored.begin(), c.stored.end(), ClientTable[0].community)) << c.text;
  }
  // 120 digits would make 60 bytes; the record and the answer both stop at 48.
  Report("a.ini", "ComputerName=PC\nCommunity=" + std::string(120, 'A') + "\n");
  Scan();
  EXPECT_EQ(ClientTable[0].communityLength, 48);
  EXPECT_EQ(Get(5, 0), Bytes(48, 0xAA));
}

// Each part is read as a signed number and cut to its low byte: 300 becomes 44 and -1 becomes 255.
// Leading blanks and a plus sign are accepted, and reading stops at the first character that is no
// digit, so "12abc" is 12. Empty, missing or non-numeric parts are 0, and parts after the fourth
// are ignored.
TEST_F(ClientProviderTest, DottedAddressesReadLikeTheRuntimesNumbers) {
  struct Case {
    const char* text;
    Bytes address;
  } cases[] = {
      {"300.1", {44, 1, 0, 0}},       {"10.1.2.3.4.5", {10, 1, 2, 3}}, {" 7.+8.-1.x", {7, 8, 255, 0}},
      {"1..2", {1, 0, 2, 0}},         {"12abc.5", {12, 5, 0, 0}},      {"99999999999999.1", {255, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    Report("a.ini", std::string("ComputerName=PC\nNetworkAddressIP=") + c.text + "\n");
    Scan();
    EXPECT_EQ(Get(4, 0), c.address) << c.text;
  }
}

TEST_F(ClientProviderTest, IpxWithoutSeparatorStaysZeroAndLongPartsAreBounded) {
  Report("a.ini", "ComputerName=PC\nNetworkAddressIPX=0080C7123456\n");
  Scan();
  // With no @ there is nothing to split at, so all ten bytes stay 0 although the digits themselves
  // are valid.
  EXPECT_EQ(Get(3, 0), Bytes(10, 0));
  // The network part has 13 digits, of which 00000001 are kept. The node has only 4, so AA BB fill
  // its first two bytes and the other four stay 0.
  Report("a.ini", "ComputerName=PC\nNetworkAddressIPX=AABB@0000000199999\n");
  Scan();
  EXPECT_EQ(Get(3, 0), (Bytes{0, 0, 0, 1, 0xAA, 0xBB, 0, 0, 0, 0})) << "8 network digits, then the node";
}

TEST_F(ClientProviderTest, NamesAreCutToFifteenCharacters) {
  Report("a.ini", "ComputerName=ABCDEFGHIJKLMNOPQRSTUVWXYZ\n");
  Scan();
  // 26 letters go in and A to O come out, the 15 characters of a NetBIOS computer name.
  EXPECT_EQ(Dispatch(Cell(2, 0), kRequestGet).Text(), "ABCDEFGHIJKLMNO");
}

TEST_F(ClientProviderTest, AFileWithoutTheSectionStoresAnEmptyRecordAndGoes) {
  Client("a.ini", "KEPT", 5);
  Scan();
  // Without [ClientData] neither a name nor a GUID is found. The file still counts as read, so it
  // is deleted like a proper report.
  prefix_.WriteFile("drive_c/ztqdata/b.ini", "not a settings file\n");
  Scan();
  EXPECT_FALSE(std::filesystem::exists(HostFile("b.ini")));
  EXPECT_EQ(Dispatch(Cell(2, 0), kRequestGet).Text(), "KEPT") << "the empty record took a free slot";
  EXPECT_EQ(Dispatch(Cell(2, 1), kRequestGet).status, 2u);
}

TEST_F(ClientProviderTest, OverlongAndUnplainNamesAreLeftUnread) {
  // c:\ztqdata\ is 11 characters: 116 more fit in 127.
  std::string fits = std::string(112, 'f') + ".ini";
  // With its extension this is 117 characters, 128 with the folder: one more than fits.
  std::string tooLong = std::string(113, 'l') + ".ini";
  Client(fits, "FITS", 1);
  Client(tooLong, "LONG", 2);
  // A folder whose name ends like a report's; the scan must neither open it nor remove it.
  std::filesystem::create_directories(HostFile("folder.ini"));
  Scan();
  EXPECT_EQ(Dispatch(Cell(2, 0), kRequestGet).Text(), "FITS");
  EXPECT_EQ(Dispatch(Cell(2, 1), kRequestGet).status, 2u);
  EXPECT_FALSE(std::filesystem::exists(HostFile(fits)));
  EXPECT_TRUE(std::filesystem::exists(HostFile(tooLong))) << "never read, never deleted";
  EXPECT_TRUE(std::filesystem::exists(HostFile("folder.ini")));
  // One diagnostic a scan names the first file left unread.
  std::ifstream log(prefix_.path() + "/event.log");
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  // The count is 1, so the folder is passed over without being counted as an unread file.
  EXPECT_NE(text.find("1 client file(s) left unread"), std::string::npos) << text;
  EXPECT_NE(text.find(tooLong.substr(0, 40)), std::string::npos);
}

TEST_F(ClientProviderTest, NoFolderNoChange) {
  EXPECT_EQ(Scan().status, 0u);
  // An empty name makes the ztqdata folder itself: the first scan ran without the folder, the
  // second finds it empty.
  std::filesystem::create_directories(HostFile(""));
  EXPECT_EQ(Scan().status, 0u);
  EXPECT_EQ(HandlerStatus(Column(1), Column(1), kRequestGetNext), MIB_TRY_NEXT);
}

TEST_F(ClientProviderTest, TheGroupIsHiddenWhileTheSettingIsOff) {
  Client("a.ini", "ZERO", 1);
  Scan();
  // Written but not yet scanned when the setting goes off, so its survival shows that the GETs
  // below read no reports.
  Client("b.ini", "ONE", 2);
  SetServer(0);
  for (int column = 1; column <= 6; ++column) {
    // The setting is checked before the slot: slot 0 is occupied, yet even its exact name is
    // passed on.
    EXPECT_EQ(HandlerStatus(Column(column), Cell(column, 0), kRequestGet), MIB_TRY_NEXT);
    EXPECT_EQ(HandlerStatus(Column(column), Column(column), kRequestGetNext), MIB_TRY_NEXT);
  }
  EXPECT_EQ(HandlerStatus(kTime, kTime + ".0", kRequestGet), MIB_TRY_NEXT);
  EXPECT_EQ(Dispatch(kTime + ".0", kRequestGet).status, 2u);
  EXPECT_EQ(Dispatch(Cell(2, 0), kRequestGet).status, 2u);
  EXPECT_EQ(Dispatch(kTime, kRequestGetNext).Below().rfind("11.2.12", 0), std::string::npos) << "a walk passes the group";
  EXPECT_TRUE(std::filesystem::exists(HostFile("b.ini"))) << "no file is read";
  SetServer(1);
  // Turning the setting off hides the rows without clearing them, so ZERO is back with no new
  // report.
  EXPECT_EQ(Dispatch(Cell(2, 0), kRequestGet).Text(), "ZERO") << "the table is kept";
}

// Stands outside the fixture, so it needs its own prefix and must switch the setting on itself;
// while off, the handlers answer reads with MIB_TRY_NEXT.
TEST(ClientHandlers, OtherRequestTypesAreGenErrWhileServing) {
  ztq::test::TestPrefix prefix;
  HKEY key = nullptr;
  DWORD on = 1, disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zentiq\\Fenwarde\\SNMPAgent", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, &disposition),
            ERROR_SUCCESS);
  RegSetValueExA(key, "PretendToBeAServer", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
  RegCloseKey(key);
  for (MibHandler handler : {ClientTableTimeHandler, ClientColumnHandler}) {
    BYTE buffer[kValueBufferSize];
    // The zeroed binding and variable name no instance, so the request type alone has to lead to
    // genErr.
    RFC1157VarBind binding{};
    MibVariable variable{};
    EXPECT_EQ(handler(buffer, SNMP_PDU_SET, &variable, &binding), UINT{SNMP_ERRORSTATUS_GENERR});
  }
}

// The result is the number of bytes written, and a lone last digit counts as a whole byte: "12345"
// gives 12 34 50 and returns 3, where the community length would be 2. The maximum counts bytes,
// not digits, and a character that is no hex digit reads as 0.
TEST(ReadHexTest, TwoDigitsAByteUpToTheMaximum) {
  struct Case {
    const char* text;
    int maximum;
    Bytes bytes;
  } cases[] = {
      {"0aF1", 16, {0x0A, 0xF1}}, {"12345", 16, {0x12, 0x34, 0x50}}, {"123456", 2, {0x12, 0x34}},
      {"g1", 16, {0x01}},         {"", 16, {}},                       {"ff", 0, {}},
  };
  for (const Case& c : cases) {
    BYTE out[16] = {};
    int written = ReadHex(out, c.text, c.maximum);
    EXPECT_EQ(Bytes(out, out + written), c.bytes) << c.text;
  }
}

}  // namespace
