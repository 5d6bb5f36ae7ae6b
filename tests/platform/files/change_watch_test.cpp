// The process's folder watches on its one inotify instance: every watch
// gets its own changes whichever reader took them from the kernel, and the
// whole process holds one instance however many folders it watches.
#include "platform/files/change_watch.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

using platform::FolderChanges;

// The inotify instances this process holds, from /proc/self/fd.
int InotifyInstances() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target == "anon_inode:inotify") ++count;
  }
  return count;
}

bool Holds(const FolderChanges& changes, const std::string& name) {
  return std::find(changes.names.begin(), changes.names.end(), name) != changes.names.end();
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::string DriveStrings() {
  char buffer[256] = {};
  DWORD length = GetLogicalDriveStringsA(sizeof buffer, buffer);
  std::string letters;
  for (DWORD i = 0; i < length; i += 4) letters.push_back(buffer[i]);
  return letters;
}

class ChangeWatchTest : public testing::Test {
 protected:
  TestPrefix prefix_;
  TemporaryDirectory folder_{"ztq-watch"};
};

TEST_F(ChangeWatchTest, AProcessThatWatchesNothingHoldsNone) {
  if (platform::FolderWatchDescriptor() >= 0) GTEST_SKIP() << "an earlier test of this process watched";
  char name[64] = {};
  DWORD size = sizeof name;
  GetComputerNameA(name, &size);
  EXPECT_EQ(InotifyInstances(), 0);
  EXPECT_LT(platform::FolderWatchDescriptor(), 0);
  EXPECT_EQ(DriveStrings(), "C");  // the first watch makes it
  EXPECT_EQ(InotifyInstances(), 1);
}

TEST_F(ChangeWatchTest, EveryWatchOfTheProcessSharesOneInstance) {
  EXPECT_EQ(DriveStrings(), "C");  // the prefix's watch
  TemporaryDirectory other("ztq-watch");
  int watches[] = {platform::WatchFolder(folder_.path()), platform::WatchFolder(folder_.path()),
                   platform::WatchFolder(other.path())};
  for (int id : watches) EXPECT_GE(id, 0);
  EXPECT_EQ(InotifyInstances(), 1);
  EXPECT_GE(platform::FolderWatchDescriptor(), 0);
  for (int id : watches) platform::EndFolderWatch(id);
  EXPECT_EQ(InotifyInstances(), 1);  // kept for the next watch
}

TEST_F(ChangeWatchTest, TwoWatchesOfOneFolderEachTakeEveryChange) {
  int first = platform::WatchFolder(folder_.path());
  int second = platform::WatchFolder(folder_.path());
  Write(folder_.path() + "/hosts.deny", "ALL: 192.0.2.9\n");
  platform::ReadFolderEvents();
  EXPECT_TRUE(Holds(platform::TakeFolderChanges(first), "hosts.deny"));
  FolderChanges changes = platform::TakeFolderChanges(second);
  EXPECT_TRUE(Holds(changes, "hosts.deny"));
  EXPECT_EQ(changes.names.size(), 1u);  // each name once, however many events it had
  EXPECT_TRUE(platform::TakeFolderChanges(first).names.empty());
  // Ending one leaves the other watching: the kernel's watch is shared.
  platform::EndFolderWatch(first);
  Write(folder_.path() + "/hosts.allow", "ALL: 127.0.0.1\n");
  platform::ReadFolderEvents();
  EXPECT_TRUE(Holds(platform::TakeFolderChanges(second), "hosts.allow"));
  platform::EndFolderWatch(second);
}

TEST_F(ChangeWatchTest, ADriveMapChangeReadByAnotherReaderStillCounts) {
  std::filesystem::create_directories(prefix_.path() + "/d");
  EXPECT_EQ(DriveStrings(), "C");
  int watch = platform::WatchFolder(folder_.path());
  // The service's loop reads the instance before the agent looks again.
  prefix_.WriteFile("drives", "D: " + prefix_.path() + "/d fixed\n");
  platform::ReadFolderEvents();
  EXPECT_EQ(DriveStrings(), "CD");
  // And a change of the other folder, read by the drive map's look, waits
  // for its own watch.
  Write(folder_.path() + "/hosts.allow", "ALL: 127.0.0.1\n");
  EXPECT_EQ(DriveStrings(), "CD");
  EXPECT_TRUE(Holds(platform::TakeFolderChanges(watch), "hosts.allow"));
  platform::EndFolderWatch(watch);
}

TEST_F(ChangeWatchTest, AFolderThatGoesEndsItsWatch) {
  std::string gone = folder_.path() + "/gone";
  std::filesystem::create_directories(gone);
  int watch = platform::WatchFolder(gone);
  ASSERT_GE(watch, 0);
  std::filesystem::remove(gone);
  platform::ReadFolderEvents();
  EXPECT_TRUE(platform::TakeFolderChanges(watch).lost);
  platform::EndFolderWatch(watch);
  EXPECT_LT(platform::WatchFolder(folder_.path() + "/no-such-folder"), 0);
}

TEST_F(ChangeWatchTest, ABusyFolderKeepsABoundedListAndSaysSo) {
  int watch = platform::WatchFolder(folder_.path());
  for (int i = 0; i < 200; ++i) Write(folder_.path() + "/file" + std::to_string(i), "x");
  platform::ReadFolderEvents();
  FolderChanges changes = platform::TakeFolderChanges(watch);
  EXPECT_TRUE(changes.overflow);
  EXPECT_LE(changes.names.size(), 64u);
  platform::EndFolderWatch(watch);
}

TEST_F(ChangeWatchTest, AChildOfForkWatchesOnAnInstanceOfItsOwn) {
  int watch = platform::WatchFolder(folder_.path());
  pid_t child = fork();
  if (child == 0) {
    // Everything may have changed since the fork; then the child's own
    // changes reach it, on one instance (the parent's is closed).
    bool overflowAtFirst = platform::TakeFolderChanges(watch).overflow;
    Write(folder_.path() + "/from-child", "x");
    platform::ReadFolderEvents();
    bool seen = Holds(platform::TakeFolderChanges(watch), "from-child");
    _exit(overflowAtFirst && seen && InotifyInstances() == 1 ? 0 : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The parent's own watch saw the child's file too (same folder), and
  // still works.
  platform::ReadFolderEvents();
  EXPECT_TRUE(Holds(platform::TakeFolderChanges(watch), "from-child"));
  platform::EndFolderWatch(watch);
}

}  // namespace
}  // namespace ztq::test
