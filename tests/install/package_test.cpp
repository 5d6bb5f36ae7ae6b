// The Debian package, as an administrator meets it: built by the build,
// accepted by lintian, installed with dpkg -i on this machine, the installed
// ztq-snmpd run with the installed configuration under the service account
// and walked by MIB names, then removed and purged with nothing of it left
// beyond what Debian keeps (the system account, which the test then removes
// itself when the machine had none before).
//
// It changes the machine (dpkg, an account), so it runs only as root, one
// run at a time across builds (a lock file), and puts back the state it
// found: a ztqagent package left installed by an earlier run is purged first.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <fstream>
#include <set>
#include <thread>

#include "tests/host/snmpd_harness.h"
#include "tests/install/installed_tools.h"
#include "tests/support/file_text.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPackage = "ztqagent";
constexpr const char* kStateFolder = "/var/lib/ztqagent";
constexpr const char* kConfiguration = "/etc/ztq-snmpd.conf";
const std::string kUnitLink = "/etc/systemd/system/multi-user.target.wants/ztq-snmpd.service";

bool Installed() {
  CommandResult status = RunCommand({"dpkg-query", "-W", "-f=${db:Status-Abbrev}", kPackage});
  return status.status == 0 && !status.output.empty() && status.output[0] != 'u' && status.output[1] != 'n';
}

// The dpkg front end may be busy (another administrator's apt); dpkg says so
// and exits 2. Other failures stand.
CommandResult Dpkg(const std::vector<std::string>& args) {
  std::vector<std::string> command = {"env", "DEBIAN_FRONTEND=noninteractive", "dpkg"};
  command.insert(command.end(), args.begin(), args.end());
  CommandResult result;
  for (int attempt = 0; attempt < 30; ++attempt) {
    result = RunCommand(command, 120);
    if (result.status != 2 || result.errors.find("lock") == std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  return result;
}

// Every path of the system's folders whose name holds "ztq": what the
// package could leave behind.
std::set<std::string> OurPaths() {
  std::set<std::string> found;
  for (const char* top : {"/etc", "/lib", "/usr", "/var/lib", "/var/cache", "/var/log", "/run"}) {
    std::error_code error;
    fs::recursive_directory_iterator it(top, fs::directory_options::skip_permission_denied, error), end;
    for (; !error && it != end; it.increment(error)) {
      if (it->path().filename().string().find("ztq") != std::string::npos) found.insert(it->path().string());
      if (it->is_symlink(error)) it.disable_recursion_pending();
    }
  }
  return found;
}

// One run at a time on this machine, whichever build it comes from.
class MachineLock {
 public:
  MachineLock() : fd_(open("/run/lock/ztqagent-package-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~MachineLock() {
    if (fd_ >= 0) close(fd_);
  }

 private:
  int fd_;
};

// invoke-rc.d's policy, while it lives: no service is started or stopped
// (unless the machine has a policy of its own, which is left as it is).
class PolicyRcD {
 public:
  PolicyRcD() {
    if (fs::exists(kPath)) return;
    std::ofstream(kPath) << "#!/bin/sh\nexit 101\n";
    fs::permissions(kPath, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    made_ = true;
  }
  ~PolicyRcD() {
    if (made_) fs::remove(kPath);
  }

 private:
  static constexpr const char* kPath = "/usr/sbin/policy-rc.d";
  bool made_ = false;
};

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "installs a Debian package on this machine: run as root to test it";
    if (RunCommand({"sh", "-c", "command -v dpkg"}).status != 0) GTEST_SKIP() << "not a Debian system (no dpkg)";
    lock_ = std::make_unique<MachineLock>();
    work_ = MakeTemporaryDirectory("ztq-package");
    hadAccount_ = getpwnam(kPackage) != nullptr;
    hadGroup_ = getgrnam(kPackage) != nullptr;
  }
  void TearDown() override {
    if (work_.empty()) return;
    if (Installed()) Dpkg({"--purge", kPackage});
    // The package keeps the account as Debian does; the machine had none.
    if (!hadAccount_ && getpwnam(kPackage) != nullptr) RunCommand({"deluser", "--system", "--quiet", kPackage});
    if (!hadGroup_ && getgrnam(kPackage) != nullptr) RunCommand({"delgroup", "--system", "--quiet", kPackage});
    RemoveTree(work_);
    setenv("ZTQ_BARE_MACHINE", "1", 1);
  }

  std::unique_ptr<MachineLock> lock_;
  std::string work_;
  bool hadAccount_ = false;
  bool hadGroup_ = false;
};

TEST_F(PackageTest, InstallsRunsUnderTheServiceAccountAndPurgesCleanly) {
  // Built by the build: CPack over the install rules, as the package target does.
  CommandResult built = RunCommand({ZTQ_CPACK, "--config", BinaryDir() + "/CPackConfig.cmake", "-B", work_}, 280);
  ASSERT_EQ(built.status, 0) << built.output << built.errors;
  std::string deb;
  for (const auto& entry : fs::directory_iterator(work_))
    if (entry.path().extension() == ".deb") deb = entry.path().string();
  ASSERT_FALSE(deb.empty()) << built.output;

  // lintian leaves a cache file in its temporary folder: the test's own.
  CommandResult lint = RunCommand({"env", "TMPDIR=" + work_, "lintian", "--fail-on", "error", deb}, 280);
  EXPECT_EQ(lint.status, 0) << lint.output;
  // The override of the 0640 configuration is the one lintian needs.
  EXPECT_EQ(lint.output.find("non-standard-file-perm"), std::string::npos) << lint.output;
  EXPECT_EQ(lint.output.find("-override"), std::string::npos) << lint.output;
  EXPECT_EQ(lint.output.find("copyright"), std::string::npos) << lint.output;

  // A run before this one may have left the package installed.
  if (Installed()) {
    ASSERT_EQ(Dpkg({"--purge", kPackage}).status, 0);
  }
  const std::set<std::string> before = OurPaths();

  // Without systemd the maintainer scripts start the service through its
  // init script: invoke-rc.d's policy keeps it from doing so here, where the
  // test starts its own (and 1161 may be another's).
  PolicyRcD noStarts;
  CommandResult installed = Dpkg({"-i", deb});
  ASSERT_EQ(installed.status, 0) << installed.output << installed.errors;
  std::set<std::string> files;
  for (const std::string& line : Lines(RunCommand({"dpkg-query", "-L", kPackage}).output))
    if (fs::is_regular_file(line)) files.insert(line);
  EXPECT_GT(files.size(), 20u);
  // Nothing that other net-snmp programs read: under /usr/share/snmp only
  // MIB modules.
  for (const std::string& file : files) {
    if (file.rfind("/usr/share/snmp/", 0) != 0) continue;
    EXPECT_TRUE(file.rfind("/usr/share/snmp/mibs/", 0) == 0 && fs::path(file).extension() == ".txt") << file;
  }
  std::string conffiles = RunCommand({"dpkg-query", "-W", "-f=${Conffiles}", kPackage}).output;
  for (const char* conffile : {"/etc/default/ztq-snmpd", "/etc/init.d/ztq-snmpd"})
    EXPECT_NE(conffiles.find(conffile), std::string::npos) << conffiles;
  // The init script's links, made because systemd does not run here.
  if (!fs::is_directory("/run/systemd/system")) {
    bool linked = false;
    for (const auto& entry : fs::directory_iterator("/etc/rc2.d"))
      linked = linked || (entry.path().filename().string().rfind('S', 0) == 0 &&
                          entry.path().filename().string().find("ztq-snmpd") != std::string::npos);
    EXPECT_TRUE(linked) << "update-rc.d did not link the init script";
  }

  {
    SCOPED_TRACE("installed");
    passwd* account = getpwnam(kPackage);
    group* accountGroup = getgrnam(kPackage);
    ASSERT_NE(account, nullptr);
    ASSERT_NE(accountGroup, nullptr);
    EXPECT_LT(account->pw_uid, 1000u) << "not a system account";
    EXPECT_EQ(account->pw_gid, accountGroup->gr_gid);
    EXPECT_STREQ(account->pw_shell, "/usr/sbin/nologin");
    struct stat state {};
    ASSERT_EQ(stat(kStateFolder, &state), 0);
    EXPECT_EQ(state.st_uid, account->pw_uid);
    EXPECT_EQ(state.st_gid, accountGroup->gr_gid);
    EXPECT_EQ(state.st_mode & 07777, 0750u);
    struct stat config {};
    ASSERT_EQ(stat(kConfiguration, &config), 0);
    EXPECT_EQ(config.st_gid, accountGroup->gr_gid);
    EXPECT_EQ(config.st_mode & 07777, 0640u);
    EXPECT_NE(RunCommand({"dpkg-query", "-W", "-f=${Conffiles}", kPackage}).output.find(kConfiguration),
              std::string::npos);
    // Enabled, although systemd is not running here.
    std::error_code error;
    EXPECT_EQ(fs::read_symlink(kUnitLink, error).filename(), "ztq-snmpd.service") << error.message();

    // The unit's command, with the installed configuration, under the
    // account; the address a free port instead of the configured one.
    setenv("ZTQ_BARE_MACHINE", "0", 1);
    SnmpDaemon daemon(kStateFolder, {"--live", "--config", kConfiguration}, true, "/usr/sbin/ztq-snmpd",
                      {"/usr/bin/setpriv", "--reuid=ztqagent", "--regid=ztqagent", "--init-groups", "--"});
    ASSERT_TRUE(daemon.started()) << daemon.Log();
    EXPECT_NE(daemon.Log().find("loaded extension agent "), std::string::npos) << daemon.Log();
    std::string status = ReadWholeFile("/proc/" + std::to_string(daemon.pid()) + "/status");
    std::string uid = std::to_string(account->pw_uid);
    EXPECT_NE(status.find("\nUid:\t" + uid + "\t" + uid + "\t" + uid + "\t" + uid + "\n"), std::string::npos) << status;

    // As any user of the machine walks it: its own snmp.conf files, the
    // package's MIB folder and snippet, the documented command.
    ToolHome tools;
    CommandResult walk = tools.Run({"snmpwalk", "-v2c", "-c", "public", "-M", "-/usr/share/ztqagent/mibs", "-m",
                                    "ZTQ-AGENT-MIB", daemon.address(), "ztqAgentMIB"});
    EXPECT_EQ(walk.status, 0);
    EXPECT_EQ(tools.Problems(walk), std::vector<std::string>{});
    std::vector<std::string> variables = VariableLines(walk.output);
    EXPECT_GT(variables.size(), 100u) << walk.output;
    for (const std::string& line : variables) EXPECT_EQ(line.rfind("ZTQ-AGENT-MIB::ztq", 0), 0u) << line;
    CommandResult name = tools.Run(
        {"snmptranslate", "-M", "-/usr/share/ztqagent/mibs", "-m", "ZTQ-AGENT-MIB", "-On", "SNMPv2-MIB::sysName.0"});
    EXPECT_EQ(tools.Problems(name), std::vector<std::string>{});
    EXPECT_EQ(Lines(name.output), std::vector<std::string>{".1.3.6.1.2.1.1.5.0"});
    EXPECT_EQ(daemon.Stop(), 0) << daemon.Log();
  }

  {
    // The init script of machines without systemd, as an administrator runs
    // it: the service starts in the background as the account, answers,
    // reloads, says how it is, and stops with its pid file gone. The
    // configuration names a free port (1161 may be another's).
    SCOPED_TRACE("init script");
    const std::string script = "/etc/init.d/ztq-snmpd";
    const std::string pidFile = "/run/ztq-snmpd/ztq-snmpd.pid";
    std::string address = "udp:127.0.0.1:" + std::to_string(FreeUdpPort());
    std::ofstream(kConfiguration) << "agentaddress " << address << "\nrocommunity public 127.0.0.1\n";
    CommandResult started = RunCommand({script, "start"}, 60);
    EXPECT_EQ(started.status, 0) << started.output << started.errors;
    ASSERT_TRUE(WaitUntil([&] { return ReadWholeFile(pidFile).find('\n') != std::string::npos; }, 20));
    pid_t pid = std::stoi(ReadWholeFile(pidFile));
    std::string status = ReadWholeFile("/proc/" + std::to_string(pid) + "/status");
    std::string uid = std::to_string(getpwnam(kPackage)->pw_uid);
    EXPECT_NE(status.find("\nUid:\t" + uid + "\t"), std::string::npos) << status;
    SnmpAnswer answer;
    EXPECT_TRUE(WaitUntil([&] {
      answer = Request(address, "2c", "get", {".1.3.6.1.2.1.1.5.0"});
      return answer.answered;
    }, 20)) << answer.output;
    EXPECT_EQ(RunCommand({script, "status"}).status, 0);
    EXPECT_EQ(RunCommand({script, "reload"}).status, 0);
    EXPECT_TRUE(Request(address, "2c", "get", {".1.3.6.1.2.1.1.5.0"}).answered) << "not serving after a reload";
    CommandResult stopped = RunCommand({script, "stop"}, 60);
    EXPECT_EQ(stopped.status, 0) << stopped.output << stopped.errors;
    EXPECT_TRUE(WaitUntil([&] { return kill(pid, 0) != 0; }, 20));
    EXPECT_FALSE(fs::exists(pidFile));
    EXPECT_EQ(RunCommand({script, "status"}).status, 3) << "not running";
  }

  {
    SCOPED_TRACE("removed");
    CommandResult removed = Dpkg({"--remove", kPackage});
    ASSERT_EQ(removed.status, 0) << removed.output << removed.errors;
    EXPECT_FALSE(fs::exists("/usr/sbin/ztq-snmpd"));
    // What Debian keeps until the purge: the changed configuration, the state.
    EXPECT_TRUE(fs::exists(kConfiguration));
    EXPECT_TRUE(fs::exists(kStateFolder));
  }

  {
    SCOPED_TRACE("purged");
    CommandResult purged = Dpkg({"--purge", kPackage});
    ASSERT_EQ(purged.status, 0) << purged.output << purged.errors;
    EXPECT_FALSE(Installed());
    for (const std::string& file : files) EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_FALSE(fs::exists(kStateFolder));
    EXPECT_FALSE(fs::exists(kConfiguration));
    EXPECT_FALSE(fs::is_symlink(kUnitLink));
    std::set<std::string> after = OurPaths();
    std::vector<std::string> left;
    for (const std::string& path : after)
      if (before.count(path) == 0) left.push_back(path);
    EXPECT_EQ(left, std::vector<std::string>{});
    // Debian keeps system accounts.
    EXPECT_NE(getpwnam(kPackage), nullptr);
  }
}

}  // namespace
}  // namespace ztq::test
