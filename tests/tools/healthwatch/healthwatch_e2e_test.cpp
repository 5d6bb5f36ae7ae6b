// End to end: changes in a fixture machine (a hwmon sensor past its critical
// limit, the chassis intrusion flag, a drive whose self-assessment fails),
// seen by ztq-healthwatch --once against a kept state, become traps of
// ztq-snmpd (serving the agent of the build in live mode over the same
// machine) in snmptrapd's log: each change once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/host/service_fixture.h"
#include "maker/live/rootsources/root_sources.h"
#include "tests/support/file_text.h"
#include "tests/support/hardware/fixture_files.h"

namespace ztq::test {
namespace {

namespace fs = std::filesystem;

const std::string kEnterprise = ".1.3.6.1.4.1." + std::to_string(ZTQ_ENTERPRISE);

fs::path Smartctl() { return fs::path(SourceDir()) / "tests/maker/live/fixtures/smartctl"; }

class HealthWatchTest : public ServiceTest {
 protected:
  void SetUp() override {
    chip = fs::path(machine.path()) / "sys/class/hwmon/hwmon0";
    WriteFixtureFile(chip / "name", "nct6779\n");
    WriteFixtureFile(chip / "temp1_input", "45000\n");
    WriteFixtureFile(chip / "temp1_label", "CPUTIN\n");
    WriteFixtureFile(chip / "temp1_crit", "100000\n");
    WriteFixtureFile(chip / "intrusion0_alarm", "0\n");
    fs::create_directories(fs::path(machine.path()) / "sys/block/sda");
    fs::copy_file(Smartctl() / "sda.json", fs::path(reports.path()) / "sda.json");
    // The service's stand-ins and the watcher read the same machine.
    setenv("ZTQ_HARDWARE_ROOT", machine.path().c_str(), 1);
    setenv("ZTQ_SMARTCTL", (Smartctl() / "fake-smartctl").c_str(), 1);
    setenv("ZTQ_FAKE_SMARTCTL_DIR", reports.path().c_str(), 1);
  }
  void TearDown() override {
    ServiceTest::TearDown();
    unsetenv("ZTQ_HARDWARE_ROOT");
    unsetenv("ZTQ_SMARTCTL");
    unsetenv("ZTQ_FAKE_SMARTCTL_DIR");
    unsetenv("ZTQ_IPMITOOL");
  }
  CommandResult Watch() {
    return RunCommand({BinaryDir() + "/bin/ztq-healthwatch", "--once", "--state", state, "--root", machine.path(),
                       "--prefix", prefix_.path()});
  }
  // The traps of the log, as "specific last-binding".
  std::vector<std::string> Traps(const TrapReceiver& receiver) {
    std::vector<std::string> traps;
    std::regex specific("specific=\\.?([0-9]+) ");
    for (const ReceivedTrap& trap : ParseReceivedTraps(receiver.Log())) {
      std::smatch match;
      if (!std::regex_search(trap.header, match, specific) || trap.bindings.empty()) continue;
      traps.push_back(match[1].str() + " " + trap.bindings.back());
    }
    return traps;
  }

  TemporaryDirectory machine, reports;
  fs::path chip;
  std::string state = prefix_.path() + "/healthwatch-state.json";
};

TEST_F(HealthWatchTest, EachChangeBecomesItsTrapOnce) {
  TrapReceiver receiver;
  ASSERT_TRUE(receiver.started());
  Start({"--agent", ZTQ_AGENT_LIBRARY, "--live", "--trapsink", receiver.address()});

  CommandResult baseline = Watch();
  ASSERT_EQ(baseline.status, 0) << baseline.errors;
  EXPECT_TRUE(fs::exists(state));

  WriteFixtureFile(chip / "temp1_input", "101000\n");
  WriteFixtureFile(chip / "intrusion0_alarm", "1\n");
  // The same drive, its self-assessment now failing.
  std::ifstream in(Smartctl() / "sda.json");
  std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string passed = "\"passed\": true";
  report.replace(report.find(passed), passed.size(), "\"passed\": false");
  WriteFixtureFile(fs::path(reports.path()) / "sda.json", report);
  CommandResult changed = Watch();
  ASSERT_EQ(changed.status, 0) << changed.errors;
  ASSERT_TRUE(receiver.WaitFor("END", 3)) << receiver.Log() << daemon_->Log() << changed.errors;
  std::vector<std::string> traps = Traps(receiver);
  ASSERT_EQ(traps.size(), 3u) << receiver.Log();
  EXPECT_EQ(traps[0], "2007 " + kEnterprise +
                          ".2.2.4.16 = STRING: \"Sensor \\\"CPUTIN\\\" (nct6779 (hwmon0)) is failed: 101000 millidegrees C\"");
  EXPECT_EQ(traps[1], "2007 " + kEnterprise + ".2.2.4.16 = STRING: \"Chassis intrusion: the hood was opened\"");
  // The drive-bay trap: bay 1, and its serial number read from the service's
  // own probe of the machine, with its terminating zero byte.
  std::string serial;
  for (char c : std::string("S3Z1NB0K123456A")) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(c));
    serial += hex;
  }
  EXPECT_EQ(traps[2], "2012 " + kEnterprise + ".2.2.10.2.1.3.1 = Hex-STRING: " + serial + "00 ") << receiver.Log();

  // Nothing changed: nothing more.
  ASSERT_EQ(Watch().status, 0);
  // Back to normal: the sensor's recovery (the hood flag stays until cleared).
  WriteFixtureFile(chip / "temp1_input", "45000\n");
  ASSERT_EQ(Watch().status, 0);
  ASSERT_TRUE(receiver.WaitFor("END", 4)) << receiver.Log();
  traps = Traps(receiver);
  ASSERT_EQ(traps.size(), 4u) << receiver.Log();
  EXPECT_EQ(traps[3], "2007 " + kEnterprise +
                          ".2.2.4.16 = STRING: \"Sensor \\\"CPUTIN\\\" (nct6779 (hwmon0)) is ok again: 45000 millidegrees C\"");
}

TEST_F(HealthWatchTest, WithoutTheServiceTheChangeIsKeptForTheNextLook) {
  ASSERT_EQ(Watch().status, 0);
  WriteFixtureFile(chip / "intrusion0_alarm", "1\n");
  ASSERT_EQ(Watch().status, 0);  // not delivered: no service
  TrapReceiver receiver;
  ASSERT_TRUE(receiver.started());
  Start({"--agent", ZTQ_AGENT_LIBRARY, "--live", "--trapsink", receiver.address()});
  ASSERT_EQ(Watch().status, 0);
  ASSERT_TRUE(receiver.WaitFor("END", 1)) << receiver.Log();
  std::vector<std::string> traps = Traps(receiver);
  ASSERT_EQ(traps.size(), 1u);
  EXPECT_EQ(traps[0], "2007 " + kEnterprise + ".2.2.4.16 = STRING: \"Chassis intrusion: the hood was opened\"");
}

// A new memory error: event 22, trap 1002 with the event record's texts as
// the service reads them from its own probe of the machine.
TEST_F(HealthWatchTest, ANewHardwareErrorBecomesTrap1002) {
  fs::path mc = fs::path(machine.path()) / "sys/devices/system/edac/mc/mc0";
  WriteFixtureFile(mc / "mc_name", "skx_edac\n");
  WriteFixtureFile(mc / "ce_count", "0\n");
  WriteFixtureFile(mc / "ue_count", "0\n");
  ASSERT_EQ(Watch().status, 0);
  WriteFixtureFile(mc / "ce_count", "2\n");
  TrapReceiver receiver;
  ASSERT_TRUE(receiver.started());
  Start({"--agent", ZTQ_AGENT_LIBRARY, "--live", "--trapsink", receiver.address()});
  ASSERT_EQ(Watch().status, 0);
  ASSERT_TRUE(receiver.WaitFor("END", 1)) << receiver.Log();
  std::vector<ReceivedTrap> traps = ParseReceivedTraps(receiver.Log());
  ASSERT_EQ(traps.size(), 1u);
  EXPECT_NE(traps[0].header.find("specific=.1002 "), std::string::npos) << traps[0].header;
  ASSERT_EQ(traps[0].bindings.size(), 5u) << receiver.Log();
  // The description and the source, each with its terminating zero byte.
  EXPECT_EQ(traps[0].bindings[2].rfind(kEnterprise + ".1.2.14.1.1.10.1 = ", 0), 0u) << traps[0].bindings[2];
  EXPECT_NE(receiver.Log().find("= Hex-STRING: 32 20 63 6F 72 72 65 63 74 65 64 2C"), std::string::npos) << receiver.Log();  // "2 corrected"
  EXPECT_EQ(traps[0].bindings[3].rfind(kEnterprise + ".1.2.14.1.1.11.1 = ", 0), 0u) << traps[0].bindings[3];
  EXPECT_EQ(traps[0].bindings[4], kEnterprise + ".1.2.14.1.1.1.1 = INTEGER: 1");
}

// A SATA disk of the desktop fixture failing: its bay's trap 2012 and the
// SCSI physical drive's trap 5006, whose binding names the drive
// (controller 0, bus 1, target 0) and carries its new status.
TEST_F(HealthWatchTest, AFailingScsiDiskRaisesItsBayAndDriveTraps) {
  fs::remove_all(machine.path());
  fs::copy(fs::path(SourceDir()) / "tests/maker/live/fixtures/desktop", machine.path(),
           fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::copy_file(Smartctl() / "nvme0n1.json", fs::path(reports.path()) / "nvme0n1.json");
  TrapReceiver receiver;
  ASSERT_TRUE(receiver.started());
  Start({"--agent", ZTQ_AGENT_LIBRARY, "--live", "--trapsink", receiver.address()});
  ASSERT_EQ(Watch().status, 0);
  fs::copy_file(Smartctl() / "cases/ata-reallocated.json", fs::path(reports.path()) / "sda.json",
                fs::copy_options::overwrite_existing);
  CommandResult changed = Watch();
  ASSERT_EQ(changed.status, 0) << changed.errors;
  ASSERT_TRUE(receiver.WaitFor("END", 2)) << receiver.Log() << changed.errors;
  std::vector<std::string> traps = Traps(receiver);
  ASSERT_EQ(traps.size(), 2u) << receiver.Log();
  EXPECT_EQ(traps[0].substr(0, 5), "2013 ") << traps[0];  // bay 2 (/dev/sda after /dev/nvme0n1) degraded
  EXPECT_NE(traps[0].find(".2.2.10.2.1.3.2 = "), std::string::npos) << traps[0];
  EXPECT_EQ(traps[1], "5006 " + kEnterprise + ".5.2.4.1.1.9.0.1.0 = INTEGER: 3");
}

// Corrected errors on the desktop's second module (DIMM_B1, module 1):
// trap 14001, whose binding's instance is the parameter (1 << 26) and whose
// value is the module's number.
TEST_F(HealthWatchTest, AModulesMemoryErrorsBecomeTheMemoryTrap) {
  fs::remove_all(machine.path());
  fs::copy(fs::path(SourceDir()) / "tests/maker/live/fixtures/desktop", machine.path(),
           fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::copy_file(Smartctl() / "nvme0n1.json", fs::path(reports.path()) / "nvme0n1.json");
  fs::path dimm = fs::path(machine.path()) / "sys/devices/system/edac/mc/mc0/dimm1";
  WriteFixtureFile(dimm / "dimm_label", "CPU_SrcID#0_MC#0_Chan#1_DIMM_B1\n");
  WriteFixtureFile(dimm / "dimm_ce_count", "0\n");
  WriteFixtureFile(dimm / "dimm_ue_count", "0\n");
  TrapReceiver receiver;
  ASSERT_TRUE(receiver.started());
  Start({"--agent", ZTQ_AGENT_LIBRARY, "--live", "--trapsink", receiver.address()});
  ASSERT_EQ(Watch().status, 0);
  WriteFixtureFile(dimm / "dimm_ce_count", "5\n");
  ASSERT_EQ(Watch().status, 0);
  ASSERT_TRUE(receiver.WaitFor("END", 1)) << receiver.Log();
  std::vector<std::string> traps = Traps(receiver);
  ASSERT_EQ(traps.size(), 1u) << receiver.Log();
  EXPECT_EQ(traps[0], "14001 " + kEnterprise + ".14.2.2.1.1.1.67108864 = INTEGER: 1");
}

// Each look publishes what root read of the root-only sources for the
// unprivileged service: a file of this account, mode 0640, in the prefix's
// group, in a folder of its own (mode 0750), never written through a link.
TEST_F(HealthWatchTest, EachLookPublishesTheRootOnlySourcesInThePrefix) {
  fs::path table = fs::path(machine.path()) / "sys/firmware/dmi/tables/DMI";
  std::string bytes = ReadWholeFile(SourceDir() + "/tests/maker/live/fixtures/desktop/sys/firmware/dmi/tables/DMI");
  WriteFixtureFile(table, bytes);
  fs::path folder = fs::path(prefix_.path()) / "live";
  fs::path file = folder / "root-sources.json";
  struct stat machineStat {};
  ASSERT_EQ(stat(prefix_.path().c_str(), &machineStat), 0);
  // What another account could have left there beforehand: a folder anyone
  // may write, and a link where the file goes.
  TemporaryDirectory elsewhere;
  fs::path target = fs::path(elsewhere.path()) / "target";
  WriteFixtureFile(target, "untouched");
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms(0777));
  fs::create_symlink(target, file);

  CommandResult run = Watch();
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(ReadWholeFile(target.string()), "untouched");
  struct stat st {};
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_gid, machineStat.st_gid);
  ASSERT_EQ(lstat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_gid, machineStat.st_gid);
  // Nothing else is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  std::string error;
  std::optional<maker::live::RootSources> sources = maker::live::ReadRootSources(ReadWholeFile(file.string()), &error);
  ASSERT_TRUE(sources) << error;
  EXPECT_EQ(sources->root, fs::canonical(machine.path()).string());
  EXPECT_EQ(sources->smbios, bytes);
  ASSERT_EQ(sources->smartctl.count("sda"), 1u);
  EXPECT_NE(sources->smartctl["sda"].find("S3Z1NB0K123456A"), std::string::npos);
  // The next look replaces it.
  fs::remove(table);
  ASSERT_EQ(Watch().status, 0);
  sources = maker::live::ReadRootSources(ReadWholeFile(file.string()), &error);
  ASSERT_TRUE(sources) << error;
  EXPECT_FALSE(sources->smbios);
}

// A link in place of the folder is refused: nothing is written where it leads.
TEST_F(HealthWatchTest, ALinkInPlaceOfThePublishedFolderIsNotFollowed) {
  TemporaryDirectory elsewhere;
  fs::create_symlink(elsewhere.path(), fs::path(prefix_.path()) / "live");
  CommandResult run = Watch();
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

// The deployment: the service under an account of its own cannot read the
// SMBIOS table (root's only) nor ask smartctl and ipmitool; the watcher, as
// root, publishes them, and the service's tables show them.
TEST_F(HealthWatchTest, TheUnprivilegedServiceAnswersTheRootOnlySourcesFromTheWatchersCopy) {
  if (geteuid() != 0 || FindProgram({"/usr/bin/setpriv", "/bin/setpriv"}).empty())
    GTEST_SKIP() << "needs root and setpriv to run the service under another account";
  fs::remove_all(machine.path());
  fs::copy(fs::path(SourceDir()) / "tests/maker/live/fixtures/desktop", machine.path(),
           fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::permissions(machine.path(), fs::perms(0755));
  fs::permissions(fs::path(machine.path()) / "sys/firmware/dmi/tables/DMI", fs::perms(0400));
  WriteFixtureFile(fs::path(machine.path()) / "dev/ipmi0", "");
  fs::copy_file(Smartctl() / "nvme0n1.json", fs::path(reports.path()) / "nvme0n1.json");
  setenv("ZTQ_IPMITOOL", (fs::path(SourceDir()) / "tests/maker/live/fixtures/ipmi/fake-ipmitool").c_str(), 1);
  // The service's machine belongs to its account, as the package installs it.
  const uid_t account = 65534;
  ASSERT_EQ(chown(prefix_.path().c_str(), account, account), 0);
  ASSERT_EQ(chmod(prefix_.path().c_str(), 0750), 0);
  CommandResult watched = Watch();
  ASSERT_EQ(watched.status, 0) << watched.errors;
  // Neither tool for the service: only the copy can tell it.
  unsetenv("ZTQ_SMARTCTL");
  unsetenv("ZTQ_IPMITOOL");
  std::string id = std::to_string(account);
  daemon_ = std::make_unique<SnmpDaemon>(prefix_.path(), std::vector<std::string>{"--agent", ZTQ_AGENT_LIBRARY, "--live"},
                                         true, "",
                                         std::vector<std::string>{"setpriv", "--reuid", id, "--regid", id,
                                                                  "--clear-groups", "--"});
  ASSERT_TRUE(daemon_->started()) << daemon_->Log();
  auto get = [&](const std::string& oid) {
    CommandResult got = RunCommand([&] {
      std::vector<std::string> args = V2c(*daemon_, "snmpget");
      args.push_back(kEnterprise + oid);
      return args;
    }());
    std::vector<WalkLine> lines = ParseVarBindLines(got.output);
    return lines.size() == 1 ? lines[0].value : "(no answer: " + got.output + got.errors + ")";
  };
  EXPECT_EQ(get(".2.2.11.1.0"), "INTEGER: 2") << daemon_->Log();   // the BMC, from ipmitool
  EXPECT_EQ(get(".2.2.10.2.1.10.1"), "INTEGER: 3") << daemon_->Log();  // bay 1 is NVMe, from smartctl
  EXPECT_EQ(get(".2.2.10.2.1.8.2"), "INTEGER: 2") << daemon_->Log();   // bay 2 (sda) is ok
  EXPECT_EQ(get(".1.2.12.1.1.3.1"), "INTEGER: 32768") << daemon_->Log();  // DIMM_B1 (module 1): MB, from the SMBIOS table
}

TEST(HealthWatchCommandTest, WrongArgumentsAreRefusedWithUsage) {
  for (std::vector<std::string> args : {std::vector<std::string>{"--period", "0"}, {"--period", "ten"}, {"--bogus"},
                                        {"--state"}, {"--root", ""}}) {
    std::vector<std::string> command = {BinaryDir() + "/bin/ztq-healthwatch"};
    command.insert(command.end(), args.begin(), args.end());
    CommandResult run = RunCommand(command, 10);
    EXPECT_EQ(run.status, 2) << args[0];
  }
  CommandResult help = RunCommand({BinaryDir() + "/bin/ztq-healthwatch", "--help"}, 10);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--period SECONDS"), std::string::npos);
}

}  // namespace
}  // namespace ztq::test
