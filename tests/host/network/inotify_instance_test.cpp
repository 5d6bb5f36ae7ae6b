// ztq-snmpd holds one inotify instance, however many folders it watches (the
// prefix for the drive map, the folders of hosts.allow and hosts.deny): a
// computer running a thousand of them stays within fs.inotify's limits. Where
// the kernel refuses the instance the service says so once and looks at the
// files instead, still seeing their changes.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/service_fixture.h"

namespace ztq::test {
namespace {

int InotifyInstancesOf(pid_t pid) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code unreadable;
    if (std::filesystem::read_symlink(entry.path(), unreadable) == "anon_inode:inotify") ++count;
  }
  return count;
}

// Walks the private MIB; whether a logical drive of `letter` is listed.
bool ListsDrive(const SnmpDaemon& daemon, char letter) {
  std::vector<std::string> args = V2c(daemon, "snmpwalk");
  args.push_back(".1.3.6.1.4.1");
  CommandResult walk = RunCommand(args);
  return walk.output.find(std::string("STRING: \"") + letter + ":") != std::string::npos;
}

constexpr char kRefused[] = "the kernel refused an inotify instance";

// The sample machine (examples/desktop.json), served by a ztq-snmpd started
// with `launcher` words before it.
class InotifyInstanceTest : public ServiceTest {
 protected:
  void StartSample(const std::vector<std::string>& launcher) {
    std::ifstream in(std::filesystem::path(SourceDir()) / "examples" / "desktop.json");
    std::stringstream profile;
    profile << in.rdbuf();
    prefix_.WriteFile("hardware.json", profile.str());
    setenv("ZTQ_BARE_MACHINE", "0", 1);  // a fresh installation, as the sample machine is
    std::filesystem::create_directories(prefix_.path() + "/data");
    daemon_ = std::make_unique<SnmpDaemon>(prefix_.path(), std::vector<std::string>{"--agent", ZTQ_AGENT_LIBRARY},
                                           true, "", launcher);
    ASSERT_TRUE(daemon_->started()) << daemon_->Log();
  }
  void TearDown() override {
    ServiceTest::TearDown();
    setenv("ZTQ_BARE_MACHINE", "1", 1);
  }
  void MapDriveD() { prefix_.WriteFile("drives", "D: " + prefix_.path() + "/data fixed label=DATA\n"); }
};

TEST_F(InotifyInstanceTest, TheServiceHoldsOneInstanceForAllItsWatches) {
  StartSample({});
  EXPECT_FALSE(ListsDrive(*daemon_, 'D'));
  // The drive map is watched by now, and hosts.allow's folder since start-up.
  EXPECT_EQ(InotifyInstancesOf(daemon_->pid()), 1);
  MapDriveD();
  EXPECT_TRUE(ListsDrive(*daemon_, 'D'));
  EXPECT_EQ(InotifyInstancesOf(daemon_->pid()), 1);
  EXPECT_EQ(Occurrences(daemon_->Log(), kRefused), 0) << daemon_->Log();
}

TEST_F(InotifyInstanceTest, ARefusedInstanceIsSaidOnceAndTheFilesAreLookedAt) {
  // A user namespace of its own whose inotify limit is 0: the kernel
  // refuses every instance, as when fs.inotify.max_user_instances is spent.
  CommandResult probe = RunCommand({"unshare", "-Ur", "sh", "-c", "echo 0 > /proc/sys/user/max_inotify_instances"});
  if (probe.status != 0) GTEST_SKIP() << "no user namespace with its own inotify limit here: " << probe.errors;
  StartSample({"unshare", "-Ur", "sh", "-c", "echo 0 > /proc/sys/user/max_inotify_instances && exec \"$@\"", "sh"});
  EXPECT_FALSE(ListsDrive(*daemon_, 'D'));
  EXPECT_EQ(InotifyInstancesOf(daemon_->pid()), 0);
  MapDriveD();
  EXPECT_TRUE(ListsDrive(*daemon_, 'D'));
  EXPECT_TRUE(ListsDrive(*daemon_, 'D'));
  EXPECT_EQ(Occurrences(daemon_->Log(), kRefused), 1) << daemon_->Log();
  EXPECT_NE(daemon_->Log().find("fs.inotify.max_user_instances"), std::string::npos);
}

}  // namespace
}  // namespace ztq::test
