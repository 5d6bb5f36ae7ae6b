// `cmake --install` of the build into a temporary prefix: everything that
// runs is there, runs from there alone, and serves a new machine that
// net-snmp's tools walk by names; events raised with the installed
// ztq-notify reach snmptrapd.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <algorithm>

#include "tests/host/snmpd_harness.h"
#include "tests/install/installed_tools.h"
#include "tests/support/file_text.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

namespace fs = std::filesystem;

const std::string kLibDir = ZTQ_INSTALL_LIBDIR;  // the private libraries
const std::string kEnterprise = ".1.3.6.1.4.1." + std::to_string(ZTQ_ENTERPRISE);

CommandResult Install(const std::string& prefix, const std::string& destdir = "") {
  std::vector<std::string> command = {"env", "DESTDIR=" + destdir, ZTQ_CMAKE, "--install", BinaryDir(),
                                      "--prefix", prefix};
  return RunCommand(command, 120);
}

class InstalledTreeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    top_ = new std::string(MakeTemporaryDirectory("ztq-installed"));
    prefix_ = new std::string(*top_ + "/opt/ztq");
    installed_ = new CommandResult(Install(*prefix_));
  }
  static void TearDownTestSuite() {
    RemoveTree(*top_);
    delete installed_;
    delete prefix_;
    delete top_;
  }
  void SetUp() override { ASSERT_EQ(installed_->status, 0) << installed_->output << installed_->errors; }
  void TearDown() override { setenv("ZTQ_BARE_MACHINE", "1", 1); }

  static std::string At(const std::string& relative) { return *prefix_ + "/" + relative; }

  // The installed service on a new machine: a fresh installation, whose
  // registry names the agent library through a link in its System32.
  std::unique_ptr<SnmpDaemon> StartInstalled(const std::vector<std::string>& args = {}) {
    setenv("ZTQ_BARE_MACHINE", "0", 1);
    return std::make_unique<SnmpDaemon>(machine_.path(), args, true, At("sbin/ztq-snmpd"));
  }

  // A snmp.conf as on stock Debian ("mibs :"), nothing of ztqagent's in it.
  std::string ToolConfiguration() {
    std::string folder = tools_.path() + "/conf";
    fs::create_directories(folder);
    std::ofstream(folder + "/snmp.conf") << "mibs :\n";
    return folder;
  }
  // The MIB folders the tools are pointed at, as docs/installation.md says
  // for a prefix other than /usr.
  static std::string MibFolders() { return "-" + At("share/ztqagent/mibs") + ":" + At("share/snmp/mibs"); }

  static std::string* top_;
  static std::string* prefix_;
  static CommandResult* installed_;
  TestPrefix machine_;
  ToolHome tools_;
};

std::string* InstalledTreeTest::top_ = nullptr;
std::string* InstalledTreeTest::prefix_ = nullptr;
CommandResult* InstalledTreeTest::installed_ = nullptr;

TEST_F(InstalledTreeTest, EveryPartIsInstalled) {
  const char* const parts[] = {
      "sbin/ztq-snmpd", "bin/ztq-reg", "bin/ztq-notify", "bin/ztq-hwprobe",
      "share/snmp/mibs/ZTQ-AGENT-MIB.txt", "etc/default/ztq-snmpd", "etc/init.d/ztq-snmpd",
      "share/doc/ztqagent/LICENSE",
      "share/ztqagent/mibs/SNMPv2-SMI.txt", "share/ztqagent/mibs/SNMPv2-TC.txt",
      "share/ztqagent/mibs/SNMPv2-CONF.txt", "share/ztqagent/mibs/SNMPv2-MIB.txt",
      "etc/ztq-snmpd.conf", "lib/systemd/system/ztq-snmpd.service",
      "share/doc/ztqagent/README.md", "share/doc/ztqagent/copyright", "share/doc/ztqagent/docs/installation.md",
      "share/doc/ztqagent/examples/ztq-snmpd.conf", "share/doc/ztqagent/examples/desktop.json",
      "share/man/man8/ztq-snmpd.8.gz", "share/man/man5/ztq-snmpd.conf.5.gz", "share/man/man1/ztq-reg.1.gz",
      "share/man/man1/ztq-notify.1.gz", "share/man/man1/ztq-hwprobe.1.gz"};
  for (const char* part : parts) EXPECT_TRUE(fs::is_regular_file(At(part))) << part;
  for (const char* library : {"libztqagent.so", "libztqplatform.so", "libztqhci.so", "libztqinit.so", "libztqprofile.so"})
    EXPECT_TRUE(fs::is_regular_file(At(kLibDir + "/" + library))) << library;
  // The module carries the build's enterprise number.
  EXPECT_NE(ReadWholeFile(At("share/snmp/mibs/ZTQ-AGENT-MIB.txt")).find("::= { enterprises " + std::to_string(ZTQ_ENTERPRISE) + " }"),
            std::string::npos);
  // The configuration may hold SNMPv3 secrets.
  EXPECT_EQ(fs::status(At("etc/ztq-snmpd.conf")).permissions() & fs::perms::others_read, fs::perms::none);
}

// Relative RUNPATHs only: nothing leads back into the build tree, and the
// loader finds every library of ours in the installed tree.
TEST_F(InstalledTreeTest, ProgramsRunFromTheInstalledTreeAlone) {
  std::vector<std::string> modules = {"sbin/ztq-snmpd", "bin/ztq-reg", "bin/ztq-notify", "bin/ztq-hwprobe"};
  for (const char* library : {"libztqagent.so", "libztqplatform.so", "libztqhci.so", "libztqinit.so", "libztqprofile.so"})
    modules.push_back(kLibDir + "/" + library);
  const std::string ownFolder = fs::canonical(At(kLibDir)).string();
  for (const std::string& module : modules) {
    SCOPED_TRACE(module);
    CommandResult dynamic = RunCommand({"readelf", "-d", At(module)});
    ASSERT_EQ(dynamic.status, 0);
    std::smatch runpath;
    std::string text = dynamic.output;
    if (std::regex_search(text, runpath, std::regex("(RUNPATH|RPATH).*\\[(.*)\\]"))) {
      for (const std::string& entry : Lines(std::regex_replace(runpath[2].str(), std::regex(":"), "\n")))
        EXPECT_EQ(entry.rfind("$ORIGIN", 0), 0u) << entry;
    }
    CommandResult linked = RunCommand({"ldd", At(module)});
    ASSERT_EQ(linked.status, 0) << linked.errors;
    for (const std::string& line : Lines(linked.output)) {
      if (line.find("libztq") == std::string::npos) continue;
      std::smatch found;
      ASSERT_TRUE(std::regex_search(line, found, std::regex("=> (\\S+)"))) << line;
      EXPECT_EQ(fs::canonical(found[1].str()).parent_path().string(), ownFolder) << line;
    }
  }
  for (const char* program : {"sbin/ztq-snmpd", "bin/ztq-reg", "bin/ztq-notify", "bin/ztq-hwprobe"})
    EXPECT_EQ(RunCommand({At(program), "--help"}).status, 0) << program;
}

TEST_F(InstalledTreeTest, TheInstalledServiceServesANewMachineByNames) {
  std::unique_ptr<SnmpDaemon> daemon = StartInstalled();
  ASSERT_TRUE(daemon->started()) << daemon->Log();
  // The agent of the new machine's registry: the link that the platform
  // layer made to the library beside itself, in the installed tree.
  std::string link = machine_.path() + "/drive_c/WINDOWS/System32/libztqagent.so";
  EXPECT_NE(daemon->Log().find("loaded extension agent " + link), std::string::npos) << daemon->Log();
  EXPECT_EQ(fs::canonical(link), fs::canonical(At(kLibDir + "/libztqagent.so")));

  std::string config = ToolConfiguration();
  CommandResult walk =
      tools_.Run({"snmpwalk", "-v2c", "-c", "public", "-M", MibFolders(), "-m", "ZTQ-AGENT-MIB", daemon->address(),
                  "ztqAgentMIB"},
                 config);
  EXPECT_EQ(walk.status, 0);
  EXPECT_EQ(tools_.Problems(walk), std::vector<std::string>{});
  std::vector<std::string> variables = VariableLines(walk.output);
  EXPECT_GT(variables.size(), 100u) << walk.output;
  for (const std::string& line : variables) EXPECT_EQ(line.rfind("ZTQ-AGENT-MIB::ztq", 0), 0u) << line;

  // The base modules name the system group, and the standard traps' objects.
  CommandResult names = tools_.Run(
      {"snmptranslate", "-M", MibFolders(), "-m", "ZTQ-AGENT-MIB", "-On", "SNMPv2-MIB::sysName.0", "SNMPv2-MIB::sysUpTime.0",
       "SNMPv2-MIB::sysDescr.0", "SNMPv2-MIB::sysObjectID.0", "SNMPv2-MIB::snmpTrapOID.0"},
      config);
  EXPECT_EQ(tools_.Problems(names), std::vector<std::string>{});
  EXPECT_EQ(Lines(names.output), (std::vector<std::string>{".1.3.6.1.2.1.1.5.0", ".1.3.6.1.2.1.1.3.0", ".1.3.6.1.2.1.1.1.0",
                                                           ".1.3.6.1.2.1.1.2.0", ".1.3.6.1.6.3.1.1.4.1.0"}));
}

TEST_F(InstalledTreeTest, TheInstalledNotifyRaisesATrapThatSnmptrapdLogs) {
  TrapReceiver receiver;
  ASSERT_TRUE(receiver.started());
  std::unique_ptr<SnmpDaemon> daemon = StartInstalled({"--trapsink", receiver.address()});
  ASSERT_TRUE(daemon->started()) << daemon->Log();
  CommandResult raised = RunCommand({At("bin/ztq-notify"), "--prefix", machine_.path(), "21", "3"});
  ASSERT_EQ(raised.status, 0) << raised.errors;
  ASSERT_TRUE(receiver.WaitFor("END")) << receiver.Log() << daemon->Log();
  std::vector<ReceivedTrap> traps = ParseReceivedTraps(receiver.Log());
  ASSERT_EQ(traps.size(), 1u);
  EXPECT_TRUE(std::regex_search(traps[0].header,
                                std::regex("enterprise=" + kEnterprise + " generic=6 specific=\\.?1004 ")))
      << traps[0].header;
}

// The unit names the installed program, configuration and documentation,
// runs the service as its account with one capability, and is sandboxed
// well enough for systemd's own rating.
TEST_F(InstalledTreeTest, TheUnitNamesTheInstalledPathsAndIsSandboxed) {
  std::string unit = At("lib/systemd/system/ztq-snmpd.service");
  std::string text = ReadWholeFile(unit);
  for (const std::string& line :
       {"ExecStart=" + At("sbin/ztq-snmpd") + " -f --live --config " + At("etc/ztq-snmpd.conf") + " $ZTQ_SNMPD_OPTIONS",
        "Documentation=man:ztq-snmpd(8) man:ztq-snmpd.conf(5) file:" + At("share/doc/ztqagent/README.md"),
        std::string("User=ztqagent"), std::string("Group=ztqagent"), std::string("StateDirectory=ztqagent"),
        std::string("StateDirectoryMode=0750"), std::string("AmbientCapabilities=CAP_NET_BIND_SERVICE"),
        std::string("CapabilityBoundingSet=CAP_NET_BIND_SERVICE"), std::string("Environment=ZTQ_PREFIX=/var/lib/ztqagent")})
    EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line << "\n" << text;

  CommandResult which = RunCommand({"sh", "-c", "command -v systemd-analyze"});
  if (which.status != 0) GTEST_SKIP() << "systemd-analyze is not installed (package systemd)";
  CommandResult rating = RunCommand({"systemd-analyze", "security", "--offline=true", "--threshold=30", unit}, 60);
  EXPECT_EQ(rating.status, 0) << rating.output;
  std::smatch level;
  ASSERT_TRUE(std::regex_search(rating.output, level, std::regex("Overall exposure level for ztq-snmpd.service: ([0-9.]+)")))
      << rating.output;
  EXPECT_LE(std::stod(level[1].str()), 3.0) << rating.output;
}

// With the prefix /usr (staged with DESTDIR, as the package is made): the
// configuration in /etc, the unit in systemd's folder, the MIB module where
// net-snmp looks by default, and nothing else under share/snmp, which every
// net-snmp program of the machine reads.
TEST_F(InstalledTreeTest, WithThePrefixUsrFilesGoWhereTheSystemLooks) {
  std::string stage = *top_ + "/stage";
  CommandResult installed = Install("/usr", stage);
  ASSERT_EQ(installed.status, 0) << installed.output << installed.errors;
  EXPECT_TRUE(fs::is_regular_file(stage + "/etc/ztq-snmpd.conf"));
  EXPECT_TRUE(fs::is_regular_file(stage + "/usr/share/snmp/mibs/ZTQ-AGENT-MIB.txt"));
  EXPECT_TRUE(fs::is_regular_file(stage + "/usr/sbin/ztq-snmpd"));
  std::string unit = ReadWholeFile(stage + ZTQ_SYSTEMD_UNIT_DIR + "/ztq-snmpd.service");
  EXPECT_NE(unit.find("\nExecStart=/usr/sbin/ztq-snmpd -f --live --config /etc/ztq-snmpd.conf "), std::string::npos) << unit;
  EXPECT_NE(unit.find("\nType=notify\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("\nExecReload=/bin/kill -HUP $MAINPID\n"), std::string::npos) << unit;
  for (const auto& entry : fs::recursive_directory_iterator(stage + "/usr/share/snmp")) {
    if (entry.is_directory()) continue;
    std::string path = entry.path().string();
    EXPECT_TRUE(path.find("/usr/share/snmp/mibs/") != std::string::npos && entry.path().extension() == ".txt")
        << path << " is not a MIB module";
  }
  std::string init = ReadWholeFile(stage + "/etc/init.d/ztq-snmpd");
  EXPECT_NE(init.find("DAEMON=/usr/sbin/ztq-snmpd\n"), std::string::npos) << init;
  EXPECT_EQ(RunCommand({"sh", "-n", stage + "/etc/init.d/ztq-snmpd"}).status, 0);
  // The settings file is comments only.
  for (const std::string& line : Lines(ReadWholeFile(stage + "/etc/default/ztq-snmpd")))
    EXPECT_TRUE(line.empty() || line[0] == '#') << line;
}

// The uninstall works out what the install puts down afresh: after two
// installs (the second one's manifest in the build folder says nothing of
// the first's prefix), and with DESTDIR, it leaves nothing but the
// configuration, and with ZTQ_PURGE not even that.
TEST_F(InstalledTreeTest, UninstallRemovesExactlyWhatTheInstallPutDown) {
  std::string stage = *top_ + "/uninstall-stage";
  std::string other = *top_ + "/other/prefix";
  ASSERT_EQ(Install("/opt/u", stage).status, 0);
  ASSERT_EQ(Install(other).status, 0);
  std::string mine = stage + "/opt/u/share/ztqagent/notes.txt";
  std::ofstream(mine) << "an administrator's own file\n";
  auto uninstall = [&](bool purge) {
    std::vector<std::string> command = {"env", "DESTDIR=" + stage, ZTQ_CMAKE, "-DZTQ_BUILD_DIR=" + BinaryDir(),
                                        "-DZTQ_PREFIX=/opt/u", std::string("-DZTQ_PURGE=") + (purge ? "ON" : "OFF"),
                                        "-P", std::string(ZTQ_SOURCE_DIR) + "/packaging/uninstall.cmake"};
    return RunCommand(command, 120);
  };
  CommandResult removed = uninstall(false);
  ASSERT_EQ(removed.status, 0) << removed.output << removed.errors;
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(stage)) left.push_back(entry.path().string().substr(stage.size()));
  std::sort(left.begin(), left.end());
  // The prefix's standard folders stay.
  const std::vector<std::string> standard = {"/opt/u/bin", "/opt/u/lib", "/opt/u/sbin", "/opt/u/share/doc",
                                             "/opt/u/share/man"};
  std::vector<std::string> expected = {"/opt", "/opt/u", "/opt/u/etc", "/opt/u/etc/default",
                                       "/opt/u/etc/default/ztq-snmpd", "/opt/u/etc/ztq-snmpd.conf", "/opt/u/share",
                                       "/opt/u/share/ztqagent", "/opt/u/share/ztqagent/notes.txt"};
  expected.insert(expected.end(), standard.begin(), standard.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  fs::remove(mine);
  ASSERT_EQ(uninstall(true).status, 0);
  left.clear();
  for (const auto& entry : fs::recursive_directory_iterator(stage)) left.push_back(entry.path().string().substr(stage.size()));
  std::sort(left.begin(), left.end());
  expected = {"/opt", "/opt/u", "/opt/u/etc", "/opt/u/share"};
  expected.insert(expected.end(), standard.begin(), standard.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  // The other prefix is untouched.
  EXPECT_TRUE(fs::is_regular_file(other + "/sbin/ztq-snmpd"));
}

TEST_F(InstalledTreeTest, AnAdministratorsConfigurationIsKept) {
  std::string config = At("etc/ztq-snmpd.conf");
  std::ofstream(config) << "agentaddress udp:127.0.0.1:2161\n";
  CommandResult again = Install(*prefix_);
  ASSERT_EQ(again.status, 0) << again.output << again.errors;
  EXPECT_EQ(ReadWholeFile(config), "agentaddress udp:127.0.0.1:2161\n");
}

}  // namespace
}  // namespace ztq::test
