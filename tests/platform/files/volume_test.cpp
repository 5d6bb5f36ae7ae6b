// Drive types, file-system names and labels derived from the mount table,
// sysfs and the label links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/files/volume.h"
#include "platform/win32.h"
#include "tests/support/test_prefix.h"

namespace {

using ztq::platform::DriveTypeOfFilesystem;
using ztq::platform::MountHolding;
using ztq::platform::ParseMountInfo;

const char kMountInfo[] =
    "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "40 28 8:17 / /media/usb\\040stick rw,nosuid shared:40 master:2 - vfat /dev/sdb1 rw\n"
    "41 28 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
    "42 28 0:50 / /srv/share rw - nfs4 server:/export rw\n"
    "43 28 0:24 / /dev/shm rw - tmpfs tmpfs rw\n"
    "44 28 0:25 / /dev/shm rw - tmpfs tmpfs rw\n"
    "garbage line\n"
    "45 28 0:26 / /mnt/no-separator rw ext4\n";

TEST(MountInfo, ParsesFieldsAndUnescapesNames) {
  auto mounts = ParseMountInfo(kMountInfo);
  ASSERT_EQ(mounts.size(), 6u) << "the malformed lines are skipped";
  EXPECT_EQ(mounts[1].mountPoint, "/media/usb stick");
  EXPECT_EQ(mounts[1].fsType, "vfat");
  EXPECT_EQ(mounts[1].source, "/dev/sdb1");
  EXPECT_EQ(mounts[1].major, 8u);
  EXPECT_EQ(mounts[1].minor, 17u);
}

TEST(MountInfo, TheLongestHoldingMountPointWinsAndTheLastOfAStack) {
  auto mounts = ParseMountInfo(kMountInfo);
  EXPECT_EQ(MountHolding("/media/usb stick/photos", mounts)->fsType, "vfat");
  EXPECT_EQ(MountHolding("/media/usb stickers", mounts)->fsType, "ext4") << "a name prefix is no parent";
  EXPECT_EQ(MountHolding("/media/cdrom", mounts)->fsType, "iso9660");
  EXPECT_EQ(MountHolding("/dev/shm/x", mounts)->minor, 25u);
  EXPECT_EQ(MountHolding("/home", mounts)->mountPoint, "/");
}

TEST(DriveTypes, FollowTheFilesystem) {
  struct Case {
    const char* fsType;
    bool removable;
    unsigned type;
  } cases[] = {
      {"ext4", false, DRIVE_FIXED},       {"xfs", false, DRIVE_FIXED},      {"vfat", true, DRIVE_REMOVABLE},
      {"iso9660", true, DRIVE_CDROM},     {"udf", false, DRIVE_CDROM},      {"nfs", false, DRIVE_REMOTE},
      {"nfs4", false, DRIVE_REMOTE},      {"cifs", false, DRIVE_REMOTE},    {"smb3", false, DRIVE_REMOTE},
      {"fuse.sshfs", false, DRIVE_REMOTE}, {"9p", false, DRIVE_REMOTE},     {"tmpfs", false, DRIVE_RAMDISK},
      {"ramfs", false, DRIVE_RAMDISK},    {"overlay", false, DRIVE_FIXED},
  };
  for (const Case& c : cases) EXPECT_EQ(DriveTypeOfFilesystem(c.fsType, c.removable), c.type) << c.fsType;
}

TEST(DriveTypes, SysfsTellsRemovableDisksAndTheirPartitions) {
  ztq::test::TemporaryDirectory sysDirectory("ztq-sys");
  const std::string& sys = sysDirectory.path();
  std::filesystem::create_directories(sys + "/devices/sdb/sdb1");
  std::filesystem::create_directories(sys + "/devices/sda/sda1");
  std::filesystem::create_directories(sys + "/dev/block");
  std::ofstream(sys + "/devices/sdb/removable") << "1\n";
  std::ofstream(sys + "/devices/sda/removable") << "0\n";
  std::filesystem::create_directory_symlink("../../devices/sdb", sys + "/dev/block/8:16");
  std::filesystem::create_directory_symlink("../../devices/sdb/sdb1", sys + "/dev/block/8:17");
  std::filesystem::create_directory_symlink("../../devices/sda/sda1", sys + "/dev/block/8:1");
  EXPECT_TRUE(ztq::platform::RemovableDevice(8, 16, sys));
  EXPECT_TRUE(ztq::platform::RemovableDevice(8, 17, sys)) << "a partition of a removable disk";
  EXPECT_FALSE(ztq::platform::RemovableDevice(8, 1, sys));
  EXPECT_FALSE(ztq::platform::RemovableDevice(8, 99, sys));
  EXPECT_FALSE(ztq::platform::RemovableDevice(0, 24, sys)) << "no block device";
}

TEST(Labels, ComeFromTheLabelLinkOfTheDevice) {
  // Any block device node of this machine stands in for the labelled one.
  std::string device;
  for (const auto& entry : std::filesystem::directory_iterator("/dev")) {
    struct stat st {};
    if (stat(entry.path().c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
      device = entry.path();
      break;
    }
  }
  if (device.empty()) GTEST_SKIP() << "no block device node";
  struct stat st {};
  ASSERT_EQ(stat(device.c_str(), &st), 0);
  ztq::test::TemporaryDirectory labelsDirectory("ztq-labels");
  const std::string& labels = labelsDirectory.path();
  ASSERT_EQ(symlink(device.c_str(), (labels + "/MY\\x20DISK").c_str()), 0);
  EXPECT_EQ(ztq::platform::LabelOfDevice(major(st.st_rdev), minor(st.st_rdev), "", labels), "MY DISK");
  EXPECT_EQ(ztq::platform::LabelOfDevice(0, 0, device, labels), "MY DISK") << "found by the source's node";
  EXPECT_EQ(ztq::platform::LabelOfDevice(0, 30, "tmpfs", labels), "");
  EXPECT_EQ(ztq::platform::LabelOfDevice(1, 1, "", labels + "/missing"), "");
}

TEST(Labels, AreCutToThirtyTwoCharacters) {
  ztq::test::TestPrefix prefix;
  prefix.WriteFile("drives", "C: " + prefix.path() + "/drive_c fixed label=" + std::string(40, 'L') + "\n");
  auto drive = ztq::platform::FindDrive('C');
  ASSERT_TRUE(drive.has_value());
  EXPECT_EQ(ztq::platform::DescribeVolume(*drive).label, std::string(32, 'L'));
}

// The mount table is kept per process between queries: a child made by fork
// reads its own, and the answers agree in both before and after.
TEST(DriveTypes, AForkedChildReadsTheMountTableItself) {
  ztq::test::TestPrefix prefix;
  std::filesystem::create_directories(prefix.path() + "/drive_c");
  prefix.WriteFile("drives", "D: /dev/shm\n");
  UINT fixed = GetDriveTypeA("C:\\");
  UINT shm = GetDriveTypeA("D:\\");
  ASSERT_NE(fixed, DRIVE_NO_ROOT_DIR);
  pid_t child = fork();
  if (child == 0) _exit(GetDriveTypeA("C:\\") == fixed && GetDriveTypeA("D:\\") == shm ? 0 : 1);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(GetDriveTypeA("C:\\"), fixed);
  EXPECT_EQ(GetDriveTypeA("D:\\"), shm);
}

}  // namespace
