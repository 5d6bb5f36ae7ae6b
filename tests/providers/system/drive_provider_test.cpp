// The logical-drive table E.11.2.4.1.1 through the dispatcher, on the
// A:/C:/D:/E:/F: machine of a test prefix (removable, fixed, CD-ROM,
// network, fixed): the fixed drives are instances 1 (C:) and 4 (F:).
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/test_control.h"
#include "platform/win32.h"
#include "providers/system/drives.h"
#include "tests/providers/system/query_support.h"
#include "tests/support/test_prefix.h"

namespace {

using ztq::test::Dispatch;
using ztq::test::Walk;
using Names = std::vector<std::string>;

const std::string kTable = "11.2.4.1.1";
std::string Column(int column) { return kTable + "." + std::to_string(column); }
std::string Cell(int column, const std::string& instance) { return Column(column) + "." + instance; }

constexpr ULONGLONG kBlock = 4096;
// With 4096-byte blocks this is 256, so the 400 MB drive of SetUp has 102400 blocks.
constexpr ULONGLONG kBlocksPerMegabyte = 1048576 / kBlock;

// Puts a known drive table in a prefix of its own and overrides the size of C:, so the expected
// numbers don't depend on the disk the tests run on. Tests change the table with MapDrives and the
// size with ZtqTestSetDriveSpace.
class DriveProviderTest : public testing::Test {
 protected:
  void SetUp() override {
    // The mapped directories are made first, so that the table written next names paths that
    // exist.
    for (const char* name : {"a", "d", "e", "f", "drive_c"})
      std::filesystem::create_directories(prefix_.path() + "/" + name);
    MapDrives("");
    // C: 400 MB with 100 MB free.
    ZtqTestSetDriveSpace('C', kBlock, 400 * kBlocksPerMegabyte, 100 * kBlocksPerMegabyte, 100 * kBlocksPerMegabyte);
  }
  // The size overrides and hidden entries are set outside the fixture object, so they are undone
  // here or they would reach the next test. A block size of 0 drops an override, as
  // RealSizesComeFromTheFilesystem relies on.
  void TearDown() override {
    for (char letter : std::string("ABCDEFG")) ZtqTestSetDriveSpace(letter, 0, 0, 0, 0);
    ZtqTestHideModule("kernel32.dll", FALSE);
    ZtqTestHideProcedure("kernel32.dll", "GetDiskFreeSpaceExA", FALSE);
  }
  // Writes the whole table anew, so a later call replaces the one from SetUp. Instances are
  // positions counted from 0 over the mapped drives of whatever type: A: 0, C: 1, D: 2, E: 3, F:
  // 4. A drive in `extra` or `before` can therefore renumber the others.
  void MapDrives(const std::string& extra, const std::string& before = "") {
    const std::string& p = prefix_.path();
    prefix_.WriteFile("drives", before + "A: " + p + "/a removable\n"
                                         "C: " + p + "/drive_c fixed label=SYSTEM filesystem=NTFS\n"
                                         "D: " + p + "/d cdrom\n"
                                         "E: " + p + "/e remote\n"
                                         "F: " + p + "/f fixed filesystem=FAT32\n" + extra);
  }
  ztq::test::TestPrefix prefix_;
};

TEST_F(DriveProviderTest, IndexColumnListsTheFixedDrivesByPosition) {
  // Positions 0, 2 and 3 are removable, CD-ROM and network drives, which leaves 1 and 4.
  EXPECT_EQ(Walk(Column(1), Column(1)), (Names{Cell(1, "1"), Cell(1, "4")}));
  ztq::test::Answer first = Dispatch(Column(1), kRequestGetNext);
  EXPECT_EQ(first.status, 0u);
  EXPECT_EQ(first.asnType, ASN_INTEGER);
  EXPECT_EQ(first.number, 1);
  EXPECT_EQ(Dispatch(Cell(1, "4"), kRequestGetNext).Below(), Cell(2, "1")) << "after the last, the next column";
}

TEST_F(DriveProviderTest, GetnextSkipsTheGaps) {
  struct Case {
    const char* from;
    // The start need not be an existing instance: from 2 or 3 the next fixed position is 4. Taken
    // as signed 32-bit values, 4294967295 is -1 and 2147483648 is the lowest INT. Both lie before
    // position 0, which fits the answer 1.
    const char* answer;
  } cases[] = {{"0", "1"}, {"1", "4"}, {"2", "4"}, {"3", "4"}, {"4294967295", "1"}, {"2147483648", "1"}};
  for (const Case& c : cases) {
    ztq::test::Answer answer = Dispatch(Cell(1, c.from), kRequestGetNext);
    EXPECT_EQ(answer.Below(), Cell(1, c.answer)) << "from " << c.from;
  }
}

TEST_F(DriveProviderTest, GetAnswersOnlyFixedDrives) {
  struct Case {
    const char* instance;
    // Status 2 is noSuchName. Positions 0, 2 and 3 hold drives of other types and 5 is past the
    // end. An exact request for 4294967295 finds nothing, although GETNEXT from there does.
    UINT status;
  } cases[] = {{"0", 2}, {"1", 0}, {"2", 2}, {"3", 2}, {"4", 0}, {"5", 2}, {"4294967295", 2}};
  // Column 1 is the index, 2 a text and 5 a computed number; they must agree on which instances
  // exist.
  for (int column : {1, 2, 5}) {
    for (const Case& c : cases) EXPECT_EQ(Dispatch(Cell(column, c.instance), kRequestGet).status, c.status) << c.instance;
  }
  EXPECT_EQ(Dispatch(Cell(1, "4"), kRequestGet).number, 4);
}

TEST_F(DriveProviderTest, OnlyFixedDrivesAreInstancesWhateverTheirPlace) {
  MapDrives("", "B: " + prefix_.path() + "/f remote\n");  // B: between A: and C: moves every position
  // One more drive ahead of C: moves it from 1 to 2 and F: from 4 to 5. The remote B: takes a
  // position but isn't an instance itself.
  EXPECT_EQ(Walk(Column(1), Column(1)), (Names{Cell(1, "2"), Cell(1, "5")}));
}

TEST_F(DriveProviderTest, DescriptionNamesLetterLabelAndFileSystem) {
  EXPECT_EQ(Dispatch(Cell(2, "1"), kRequestGet).Text(), "C: SYSTEM [NTFS]");
  // The blanks around the label stay when the label is empty, so "F:", blank, nothing, blank,
  // "[FAT32]" gives two in a row.
  EXPECT_EQ(Dispatch(Cell(2, "4"), kRequestGet).Text(), "F:  [FAT32]") << "no label: two blanks";
}

TEST_F(DriveProviderTest, SizesInMegabytesAndClusters) {
  struct Case {
    int column;
    // Of 400 MB, 100 MB are free: 300 MB used, which is 75 percent. In clusters that is 400 * 256
    // = 102400 in total and 300 * 256 = 76800 used.
    AsnInteger32 value;
  } cases[] = {{3, 400}, {4, 300}, {5, 75}, {6, 102400}, {7, 76800}};
  for (const Case& c : cases) {
    ztq::test::Answer answer = Dispatch(Cell(c.column, "1"), kRequestGet);
    EXPECT_EQ(answer.status, 0u);
    EXPECT_EQ(answer.number, c.value) << "column " << c.column;
  }
  ZtqTestSetDriveSpace('C', kBlock, 400 * kBlocksPerMegabyte, 101 * kBlocksPerMegabyte, 101 * kBlocksPerMegabyte);
  // 299 of 400 MB is 74.75 percent; rounding to the nearest would give 75.
  EXPECT_EQ(Dispatch(Cell(5, "1"), kRequestGet).number, 74) << "truncated";
}

TEST_F(DriveProviderTest, WithoutGetDiskFreeSpaceExTheClustersGiveTheBytes) {
  // 32 TB in 4 KB clusters: the cluster counts stop at 2^32 - 1, the bytes do not.
  ZtqTestSetDriveSpace('C', kBlock, 1ull << 33, 1ull << 32, 1ull << 32);
  // 2^33 blocks of 2^12 bytes are 2^45 bytes, or 2^25 MB; half of them are free.
  EXPECT_EQ(Dispatch(Cell(3, "1"), kRequestGet).number, 33554432);
  EXPECT_EQ(Dispatch(Cell(4, "1"), kRequestGet).number, 16777216);
  ZtqTestHideProcedure("kernel32.dll", "GetDiskFreeSpaceExA", TRUE);
  EXPECT_EQ(Dispatch(Cell(3, "1"), kRequestGet).number, 16777215) << "(2^32 - 1) clusters of 4 KB";
  // Total and free both stop at 2^32 - 1 clusters, so their difference, the used space, comes out
  // as 0.
  EXPECT_EQ(Dispatch(Cell(4, "1"), kRequestGet).number, 0);
  ZtqTestHideProcedure("kernel32.dll", "GetDiskFreeSpaceExA", FALSE);
  ZtqTestHideModule("kernel32.dll", TRUE);
  // A module that isn't found must lead to the same cluster fallback as a missing procedure.
  EXPECT_EQ(Dispatch(Cell(3, "1"), kRequestGet).number, 16777215);
  ZtqTestHideModule("kernel32.dll", FALSE);
  // The exact size is back as soon as the module is, so a failed lookup must not be remembered
  // between requests.
  EXPECT_EQ(Dispatch(Cell(3, "1"), kRequestGet).number, 33554432);
}

TEST_F(DriveProviderTest, UsedClustersAndUsedBytesAgree) {
  // 100 MB free, of which 80 MB for ordinary users: both columns count 300 MB used.
  ZtqTestSetDriveSpace('C', kBlock, 400 * kBlocksPerMegabyte, 100 * kBlocksPerMegabyte, 80 * kBlocksPerMegabyte);
  // Used space is the total less all free blocks. Taking the 80 MB open to ordinary users instead
  // would give 320.
  EXPECT_EQ(Dispatch(Cell(4, "1"), kRequestGet).number, 300);
  EXPECT_EQ(Dispatch(Cell(7, "1"), kRequestGet).number, static_cast<AsnInteger32>(300 * kBlocksPerMegabyte));
}

TEST_F(DriveProviderTest, LargeDrivesKeepTheirPercentage) {
  // 50 TB with 45 TB used: used megabytes times 100 is beyond 32 bits.
  ULONGLONG total = 50ull << 28, free = 5ull << 28;  // blocks of 4 KB
  ZtqTestSetDriveSpace('C', kBlock, total, free, free);
  EXPECT_EQ(Dispatch(Cell(3, "1"), kRequestGet).number, 52428800);
  EXPECT_EQ(Dispatch(Cell(4, "1"), kRequestGet).number, 47185920);
  // 47185920 * 100 is 4718592000, above the 4294967295 that 32 bits hold, so the product needs a
  // wider type to come out at 90.
  EXPECT_EQ(Dispatch(Cell(5, "1"), kRequestGet).number, 90);
}

TEST_F(DriveProviderTest, DrivesBelowOneMegabyteTakeThePercentageFromTheBytes) {
  ZtqTestSetDriveSpace('C', kBlock, 128, 32, 32);  // 512 KB, 128 KB free
  EXPECT_EQ(Dispatch(Cell(3, "1"), kRequestGet).number, 0);
  EXPECT_EQ(Dispatch(Cell(4, "1"), kRequestGet).number, 0);
  // Both megabyte columns are 0 here, so the percentage can't come from them: 96 of 128 blocks
  // used is 75.
  EXPECT_EQ(Dispatch(Cell(5, "1"), kRequestGet).number, 75);
  ZtqTestSetDriveSpace('C', kBlock, 0, 0, 0);  // no bytes at all
  // A total of zero must be caught before the division. The nonzero block size keeps this an
  // override rather than a return to the real size.
  EXPECT_EQ(Dispatch(Cell(5, "1"), kRequestGet).number, 0);
}

// The index column needs just the drive's type and position, while the others need the volume
// itself. G: therefore shows in column 1 and is passed over in the rest.
TEST_F(DriveProviderTest, UnreadableVolumeIsListedButHasNoOtherColumns) {
  MapDrives("G: /no/such/volume fixed\n");  // position 5
  EXPECT_EQ(Walk(Column(1), Column(1)), (Names{Cell(1, "1"), Cell(1, "4"), Cell(1, "5")}));
  EXPECT_EQ(Walk(Column(2), Column(2)), (Names{Cell(2, "1"), Cell(2, "4")}));
  EXPECT_EQ(Dispatch(Cell(2, "4"), kRequestGetNext).Below(), Cell(3, "1")) << "the walk ends at G:, on to column 3";
  for (int column = 2; column <= 7; ++column) EXPECT_EQ(Dispatch(Cell(column, "5"), kRequestGet).status, 2u);
}

TEST_F(DriveProviderTest, RealSizesComeFromTheFilesystem) {
  ZtqTestSetDriveSpace('C', 0, 0, 0, 0);
  struct statvfs st {};
  ASSERT_EQ(statvfs((prefix_.path() + "/drive_c").c_str(), &st), 0);
  // The block count is widened to 64 bits before it is multiplied, and the division truncates as
  // the provider's does.
  auto megabytes = static_cast<AsnInteger32>(ULONGLONG{st.f_blocks} * st.f_frsize / 1048576);
  EXPECT_EQ(Dispatch(Cell(3, "1"), kRequestGet).number, megabytes);
  // A cluster count above 2^31 - 1 arrives as a negative number. Going through UINT restores it:
  // 3000000000 is reported as -1294967296 and reads back as 3000000000. Without that step the
  // widening would extend the sign.
  EXPECT_EQ(static_cast<ULONGLONG>(static_cast<UINT>(Dispatch(Cell(6, "1"), kRequestGet).number)),
            std::min<ULONGLONG>(st.f_blocks, 0xFFFFFFFF));
}

// Calls the two handlers directly, past the dispatcher, with an empty variable and binding.
TEST(DriveHandlers, OtherRequestTypesAreGenErr) {
  ztq::test::TestPrefix prefix;
  for (MibHandler handler : {DriveIndexHandler, DriveColumnHandler}) {
    BYTE buffer[kValueBufferSize];
    RFC1157VarBind binding{};
    MibVariable variable{};
    EXPECT_EQ(handler(buffer, SNMP_PDU_SET, &variable, &binding), UINT{SNMP_ERRORSTATUS_GENERR});
  }
}

TEST(DriveSearch, FindsExactAndNext) {
  ztq::test::TestPrefix prefix;  // C: alone, fixed
  prefix.WriteFile("drives", "C: " + prefix.path() + "/drive_c fixed\n");
  INT instance = 0;
  EXPECT_TRUE(FindFixedDrive(&instance, kDriveExact));
  instance = -1;
  EXPECT_FALSE(FindFixedDrive(&instance, kDriveExact));
  // Continues from the -1 that the failed exact search left in place. The next search looks for a
  // position above the given one and writes the find back, so -1 leads to 0 and 0 leads nowhere.
  EXPECT_TRUE(FindFixedDrive(&instance, kDriveNext));
  EXPECT_EQ(instance, 0);
  EXPECT_FALSE(FindFixedDrive(&instance, kDriveNext));
}

}  // namespace
