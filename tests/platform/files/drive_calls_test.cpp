// The drive calls of the platform layer over the drive map of a test prefix.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/core/test_control.h"
#include "platform/win32.h"
#include "tests/support/test_prefix.h"

namespace {

constexpr long kTmpfsMagic = 0x01021994;

class DriveCallsTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a", "d", "e", "f"}) std::filesystem::create_directories(prefix_.path() + "/" + name);
  }
  void TearDown() override {
    for (char letter : std::string("ACDEFG")) ZtqTestSetDriveSpace(letter, 0, 0, 0, 0);
  }
  // The A:/C:/D:/E:/F: machine: removable, fixed, CD-ROM, network, fixed.
  void MapFiveDrives(const std::string& extra = "") {
    const std::string& p = prefix_.path();
    prefix_.WriteFile("drives", "# test machine\n"
                                "A: " + p + "/a removable\n"
                                "C: " + p + "/drive_c fixed label=SYSTEM filesystem=NTFS\n"
                                "D: " + p + "/d cdrom\n"
                                "\n"
                                "E: " + p + "/e remote\n"
                                "F: " + p + "/f fixed\n" + extra);
  }
  std::string DriveStrings() {
    char buffer[256];
    DWORD length = GetLogicalDriveStringsA(255, buffer);
    return std::string(buffer, length);
  }
  ztq::test::TestPrefix prefix_;
};

TEST_F(DriveCallsTest, ListsEveryMappedLetterInOrder) {
  EXPECT_EQ(DriveStrings(), std::string("C:\\\0", 4)) << "a bare prefix has drive C: only";
  MapFiveDrives("B: /no/such/directory\n");
  EXPECT_EQ(DriveStrings(), std::string("A:\\\0B:\\\0C:\\\0D:\\\0E:\\\0F:\\\0", 24));
}

TEST_F(DriveCallsTest, TooSmallBufferAnswersTheSizeNeededAndWritesNothing) {
  MapFiveDrives();
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(GetLogicalDriveStringsA(sizeof buffer, buffer), 21u);
  EXPECT_EQ(buffer[0], 'x');
  char exact[21];
  EXPECT_EQ(GetLogicalDriveStringsA(sizeof exact, exact), 20u) << "20 characters and the closing NUL";
  EXPECT_EQ(GetLogicalDriveStringsA(20, exact), 21u);
}

TEST_F(DriveCallsTest, MalformedLinesAreSkipped) {
  const std::string& p = prefix_.path();
  prefix_.WriteFile("drives", "D " + p + "/d\n"              // no colon
                              "1: " + p + "/d\n"             // no letter
                              "D: relative/d\n"              // not absolute
                              "D: " + p + "/d floppy\n"      // unknown type
                              "E: " + p + "/e cdrom label=CD\n");
  EXPECT_EQ(DriveStrings(), std::string("C:\\\0E:\\\0", 8));
  EXPECT_EQ(GetDriveTypeA("E:\\"), UINT{DRIVE_CDROM});
}

TEST_F(DriveCallsTest, DeclaredTypesWin) {
  MapFiveDrives();
  struct Case {
    const char* root;
    UINT type;
  } cases[] = {{"A:\\", DRIVE_REMOVABLE}, {"C:\\", DRIVE_FIXED}, {"d:\\", DRIVE_CDROM}, {"E:", DRIVE_REMOTE},
               {"F:/", DRIVE_FIXED},      {"G:\\", DRIVE_NO_ROOT_DIR}, {"C:\\x", DRIVE_NO_ROOT_DIR}};
  for (const Case& c : cases) EXPECT_EQ(GetDriveTypeA(c.root), c.type) << c.root;
  EXPECT_EQ(GetDriveTypeA(nullptr), UINT{DRIVE_FIXED}) << "null is the current drive, C:";
}

TEST_F(DriveCallsTest, MissingDirectoryIsADriveWithoutMedium) {
  prefix_.WriteFile("drives", "G: /no/such/dir fixed\nH: /no/such/dir\n");
  EXPECT_EQ(GetDriveTypeA("G:\\"), UINT{DRIVE_FIXED});
  EXPECT_EQ(GetDriveTypeA("H:\\"), UINT{DRIVE_NO_ROOT_DIR});
  char label[80], fs[80];
  DWORD a, b, c, d;
  EXPECT_FALSE(GetVolumeInformationA("G:\\", label, 80, nullptr, nullptr, nullptr, fs, 80));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_NOT_READY});
  EXPECT_FALSE(GetDiskFreeSpaceA("G:\\", &a, &b, &c, &d));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_NOT_READY});
  EXPECT_FALSE(GetVolumeInformationA("Q:\\", label, 80, nullptr, nullptr, nullptr, fs, 80));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_PATH_NOT_FOUND});
}

TEST_F(DriveCallsTest, VolumeInformationGivesDeclaredLabelAndFileSystem) {
  MapFiveDrives();
  char label[80] = "junk", fs[80] = "junk";
  DWORD serial = 0, maxComponent = 0, flags = 0;
  ASSERT_TRUE(GetVolumeInformationA("C:\\", label, 80, &serial, &maxComponent, &flags, fs, 80));
  EXPECT_STREQ(label, "SYSTEM");
  EXPECT_STREQ(fs, "NTFS");
  EXPECT_EQ(maxComponent, 255u);
  EXPECT_NE(flags & 0x2, 0u) << "names keep their case";
  EXPECT_FALSE(GetVolumeInformationA("C:\\", label, 6, nullptr, nullptr, nullptr, fs, 80))
      << "no room for SYSTEM and its NUL";
  EXPECT_TRUE(GetVolumeInformationA("C:\\", nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0));
}

TEST_F(DriveCallsTest, LabelsAndNamesTakeEscapedBlanks) {
  const std::string& p = prefix_.path();
  std::filesystem::create_directories(p + "/with blank");
  prefix_.WriteFile("drives", "F: " + p + "/with\\040blank fixed label=MY\\040DISK filesystem=FAT32\n");
  char label[80], fs[80];
  ASSERT_TRUE(GetVolumeInformationA("F:\\", label, 80, nullptr, nullptr, nullptr, fs, 80));
  EXPECT_STREQ(label, "MY DISK");
  EXPECT_STREQ(fs, "FAT32");
}

TEST_F(DriveCallsTest, FileSystemAndTypeAreDerivedFromTheMount) {
  struct statfs shm {};
  if (statfs("/dev/shm", &shm) != 0 || shm.f_type != kTmpfsMagic) GTEST_SKIP() << "/dev/shm is no tmpfs here";
  ztq::test::TemporaryDirectory scratch("/dev/shm/ztq-drive");
  const std::string& directory = scratch.path();
  prefix_.WriteFile("drives", "R: " + directory + "\n");
  char label[80] = "junk", fs[80];
  EXPECT_EQ(GetDriveTypeA("R:\\"), UINT{DRIVE_RAMDISK});
  ASSERT_TRUE(GetVolumeInformationA("R:\\", label, 80, nullptr, nullptr, nullptr, fs, 80));
  EXPECT_STREQ(fs, "TMPFS");
  EXPECT_STREQ(label, "") << "a memory filesystem has no label";
}

TEST_F(DriveCallsTest, SpaceIsTheFilesystemsOwn) {
  std::string driveC = prefix_.path() + "/drive_c";
  std::filesystem::create_directories(driveC + "/sub");
  DWORD sectors = 0, bytes = 0, freeClusters = 0, totalClusters = 0;
  ASSERT_TRUE(GetDiskFreeSpaceA("C:\\", &sectors, &bytes, &freeClusters, &totalClusters));
  ULARGE_INTEGER available{}, total{}, totalFree{};
  ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\sub", &available, &total, &totalFree));
  struct statvfs st {};
  ASSERT_EQ(statvfs(driveC.c_str(), &st), 0);
  EXPECT_EQ(ULONGLONG{sectors} * bytes, st.f_frsize);
  EXPECT_EQ(totalClusters, st.f_blocks);
  EXPECT_EQ(total.QuadPart, ULONGLONG{st.f_blocks} * st.f_frsize);
  // Free space moves while the tests run; the reserve keeps available below free.
  EXPECT_LE(available.QuadPart, totalFree.QuadPart);
  EXPECT_LE(totalFree.QuadPart, total.QuadPart);
  ULARGE_INTEGER nullTotal{};
  ASSERT_TRUE(GetDiskFreeSpaceExA(nullptr, nullptr, &nullTotal, nullptr)) << "null is drive C:";
  EXPECT_EQ(nullTotal.QuadPart, total.QuadPart);
  EXPECT_FALSE(GetDiskFreeSpaceExA("C:\\no\\such", nullptr, &nullTotal, nullptr));
}

TEST_F(DriveCallsTest, ForcedFiguresReachBothCalls) {
  ZtqTestSetDriveSpace('c', 4096, 102400, 25600, 20480);
  DWORD sectors = 0, bytes = 0, freeClusters = 0, totalClusters = 0;
  ASSERT_TRUE(GetDiskFreeSpaceA("C:\\", &sectors, &bytes, &freeClusters, &totalClusters));
  EXPECT_EQ(sectors, 8u);
  EXPECT_EQ(bytes, 512u);
  EXPECT_EQ(freeClusters, 25600u) << "the reserve counts as free";
  EXPECT_EQ(totalClusters, 102400u);
  ULARGE_INTEGER available{}, total{}, totalFree{};
  ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &available, &total, &totalFree));
  EXPECT_EQ(total.QuadPart, 400ull << 20);
  EXPECT_EQ(totalFree.QuadPart, 100ull << 20);
  EXPECT_EQ(available.QuadPart, 80ull << 20);
}

TEST_F(DriveCallsTest, ClusterCountsBeyond32BitsAreClamped) {
  ZtqTestSetDriveSpace('C', 4096, 1ull << 33, 1ull << 32, 1ull << 32);
  DWORD sectors = 0, bytes = 0, freeClusters = 0, totalClusters = 0;
  ASSERT_TRUE(GetDiskFreeSpaceA("C:\\", &sectors, &bytes, &freeClusters, &totalClusters));
  EXPECT_EQ(totalClusters, 0xFFFFFFFFu);
  EXPECT_EQ(freeClusters, 0xFFFFFFFFu);
  ULARGE_INTEGER total{};
  ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", nullptr, &total, nullptr));
  EXPECT_EQ(total.QuadPart, (1ull << 33) * 4096);
}

TEST_F(DriveCallsTest, KernelModuleOffersGetDiskFreeSpaceExA) {
  HMODULE kernel = LoadLibraryA("kernel32.dll");
  ASSERT_NE(kernel, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(kernel, "GetDiskFreeSpaceExA")),
            reinterpret_cast<void*>(&GetDiskFreeSpaceExA));
  FreeLibrary(kernel);
}

}  // namespace

namespace {

// Sets the file's modification time `secondsAgo` into the past, as an
// administrator's earlier edit would have left it.
void Backdate(const std::string& path, int secondsAgo) {
  auto when = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(secondsAgo);
  std::filesystem::last_write_time(path, when);
}

// The drive map is kept between calls and read again when the file changes,
// even to a text of the same length, or goes away.
TEST(DriveMap, AnEditedOrRemovedDrivesFileIsReadAgain) {
  ztq::test::TestPrefix prefix;
  std::filesystem::create_directories(prefix.path() + "/one");
  std::filesystem::create_directories(prefix.path() + "/two");
  std::string map = prefix.path() + "/drives";
  char drives[64];

  prefix.WriteFile("drives", "G: " + prefix.path() + "/one fixed\n");
  Backdate(map, 60);
  ASSERT_GT(GetLogicalDriveStringsA(sizeof drives - 1, drives), 0u);
  EXPECT_EQ(GetDriveTypeA("G:\\"), static_cast<UINT>(DRIVE_FIXED));

  prefix.WriteFile("drives", "G: " + prefix.path() + "/two cdrom\n");
  Backdate(map, 30);  // an older time than "now", as a copied-in file keeps
  EXPECT_EQ(GetDriveTypeA("G:\\"), static_cast<UINT>(DRIVE_CDROM));

  std::filesystem::remove(map);
  EXPECT_EQ(GetDriveTypeA("G:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
}

// The drive map file is watched for changes: a drives file that is a link is
// read again when what it points at changes, and a changed prefix brings
// its own map.
TEST(DriveMap, ALinkedDrivesFileAndAnotherPrefixAreReadAgain) {
  ztq::test::TestPrefix prefix;
  std::filesystem::create_directories(prefix.path() + "/one");
  std::string target = prefix.path() + "/map.txt";
  prefix.WriteFile("map.txt", "G: " + prefix.path() + "/one fixed\n");
  Backdate(target, 60);
  ASSERT_EQ(symlink(target.c_str(), (prefix.path() + "/drives").c_str()), 0);
  EXPECT_EQ(GetDriveTypeA("G:\\"), static_cast<UINT>(DRIVE_FIXED));
  prefix.WriteFile("map.txt", "G: " + prefix.path() + "/one cdrom\n");
  Backdate(target, 30);
  EXPECT_EQ(GetDriveTypeA("G:\\"), static_cast<UINT>(DRIVE_CDROM));

  ztq::test::TestPrefix other;
  EXPECT_EQ(GetDriveTypeA("G:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
  std::filesystem::create_directories(other.path() + "/two");
  other.WriteFile("drives", "G: " + other.path() + "/two remote\n");
  EXPECT_EQ(GetDriveTypeA("G:\\"), static_cast<UINT>(DRIVE_REMOTE));
}

}  // namespace
