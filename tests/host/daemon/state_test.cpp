// The service's SNMP state in its prefix: SNMPv3 users added without their
// pass phrases in the configuration, a store that cannot be written keeping
// the state before it, a root start leaving the state to the service's
// account, and a failed start writing nothing outside the prefix.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/host/service_fixture.h"
#include "tests/host/test_account.h"
#include "tests/support/file_text.h"

namespace ztq::test {
namespace {

const std::string kSysName = ".1.3.6.1.2.1.1.5.0";
const std::string kSnmpEngineId = ".1.3.6.1.6.3.10.2.1.1.0";
const std::string kSnmpEngineBoots = ".1.3.6.1.6.3.10.2.1.2.0";

// `ztq-snmpd --create-v3-user NAME ARGS...` with `input` as standard input.
CommandResult CreateUser(const std::string& directory, const std::string& name, const std::vector<std::string>& args,
                         const std::string& input) {
  std::string file = directory + "/pass-phrases";
  std::ofstream(file) << input;
  std::vector<std::string> command = {"sh", "-c", "exec \"$0\" \"$@\" < " + file, BinaryDir() + "/bin/ztq-snmpd",
                                      "--create-v3-user", name};
  command.insert(command.end(), args.begin(), args.end());
  CommandResult result = RunCommand(command);
  std::filesystem::remove(file);
  return result;
}

// sysName.0 as an authPriv user reads it, or "".
std::string AuthPrivGet(const SnmpDaemon& daemon, const std::string& user, const std::string& auth,
                        const std::string& priv) {
  SnmpAnswer answer = RequestWith({"-v3", "-u", user, "-l", "authPriv", "-a", "SHA", "-A", auth, "-x", "AES", "-X",
                                   priv, "-r", "1", "-t", "2"},
                                  daemon.address(), "get", {kSysName});
  return answer.answered && !answer.bindings.empty() ? answer.bindings[0].value : "";
}

std::map<std::string, std::string> EngineOf(const SnmpDaemon& daemon) {
  std::map<std::string, std::string> values;
  SnmpAnswer answer = Request(daemon.address(), "2c", "get", {kSnmpEngineId, kSnmpEngineBoots});
  for (const WalkLine& line : answer.bindings) values[line.oid] = line.value;
  return values;
}

// A small tmpfs, unmounted when it goes.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& path) : path_(path) {
    std::filesystem::create_directories(path);
    mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, "size=2m,mode=0755") == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~SmallFileSystem() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string error_;
};

class StateTest : public ServiceTest {
 protected:
  std::string StateFile() const { return prefix_.path() + "/snmp/ztq-snmpd.conf"; }
};

// The documented route: the tool, then the service; the pass phrases end
// up as localized keys, and neither file keeps them.
TEST_F(StateTest, AUserCreatedWithTheToolAnswersAnAuthPrivGet) {
  std::string config = WriteTemporaryFile("z.conf", "rocommunity public 127.0.0.1\n");
  std::filesystem::create_directories(prefix_.path());
  CommandResult created =
      CreateUser(prefix_.path(), "tester", {"--prefix", prefix_.path(), "--config", config}, "auth-secret-1\npriv-secret-1\n");
  ASSERT_EQ(created.status, 0) << created.output << created.errors;
  EXPECT_NE(ReadWholeFile(config).find("rouser tester priv\n"), std::string::npos) << ReadWholeFile(config);
  struct stat st {};
  ASSERT_EQ(stat(StateFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);

  Start({"--config", config, "--agent", ZTQ_FAKE_AGENT_A});
  EXPECT_NE(AuthPrivGet(*daemon_, "tester", "auth-secret-1", "priv-secret-1"), "") << daemon_->Log();
  EXPECT_EQ(AuthPrivGet(*daemon_, "tester", "auth-secret-1", "wrong-secret-1"), "");

  // A second user added while the service runs counts after a reload, and
  // the stop does not lose it.
  CommandResult second = CreateUser(prefix_.path(), "second", {"--prefix", prefix_.path(), "--config", config},
                                    "auth-secret-2\n");
  ASSERT_EQ(second.status, 0) << second.errors;
  kill(daemon_->pid(), SIGHUP);
  ASSERT_TRUE(daemon_->WaitForLog("configuration reloaded")) << daemon_->Log();
  EXPECT_NE(AuthPrivGet(*daemon_, "second", "auth-secret-2", "auth-secret-2"), "") << daemon_->Log();
  EXPECT_EQ(daemon_->Stop(), 0);
  daemon_.reset();
  std::string state = ReadWholeFile(StateFile());
  EXPECT_EQ(state.find("secret"), std::string::npos) << state;
  EXPECT_NE(state.find("usmUser"), std::string::npos) << state;
  EXPECT_EQ(ReadWholeFile(config).find("secret"), std::string::npos);

  Start({"--config", config, "--agent", ZTQ_FAKE_AGENT_A});
  EXPECT_NE(AuthPrivGet(*daemon_, "second", "auth-secret-2", "auth-secret-2"), "") << daemon_->Log();
}

TEST_F(StateTest, TheToolRefusesWhatNetSnmpCouldNotTake) {
  std::filesystem::create_directories(prefix_.path());
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string input;
  };
  const Case cases[] = {
      {"short", {}, "seven77\n"},
      {"bad name", {}, "auth-secret-1\n"},
      {"quote", {}, "auth\"secret-1\n"},
      {"protocol", {"-a", "SHA-1000"}, "auth-secret-1\n"},
      {"nothing", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--prefix", prefix_.path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CommandResult refused = CreateUser(prefix_.path(), c.name == "bad name" ? "no spaces" : "tester", args, c.input);
    EXPECT_EQ(refused.status, 2) << refused.output;
  }
  EXPECT_FALSE(std::filesystem::exists(StateFile()));
}

// A full disk at the stop: the state stored before stays whole, and the next
// start has the same engine.
TEST_F(StateTest, AStoreOnAFullDiskKeepsTheStateBefore) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  std::string mountPoint = prefix_.path() + "/small";
  SmallFileSystem small(mountPoint);
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << small.error();
  std::string machine = mountPoint + "/machine";
  std::string filler = mountPoint + "/filler";
  {
    SnmpDaemon first(machine, {"--agent", ZTQ_FAKE_AGENT_A});
    ASSERT_TRUE(first.started()) << first.Log();
    std::map<std::string, std::string> engine = EngineOf(first);
    std::string before = ReadWholeFile(machine + "/snmp/ztq-snmpd.conf");
    ASSERT_NE(before.find("oldEngineID"), std::string::npos);
    // Nothing is left to write in.
    {
      std::ofstream fill(filler, std::ios::binary);
      std::string block(4096, 'x');
      while (fill.write(block.data(), block.size())) {
      }
    }
    EXPECT_EQ(first.Stop(), 0) << first.Log();
    EXPECT_NE(first.Log().find("cannot store the SNMP state in " + machine + "/snmp/ztq-snmpd.conf"),
              std::string::npos)
        << first.Log();
    EXPECT_EQ(ReadWholeFile(machine + "/snmp/ztq-snmpd.conf"), before);
    EXPECT_FALSE(std::filesystem::exists(machine + "/snmp/ztq-snmpd.conf.new"));
    std::filesystem::remove(filler);

    SnmpDaemon second(machine, {"--agent", ZTQ_FAKE_AGENT_A});
    ASSERT_TRUE(second.started()) << second.Log();
    std::map<std::string, std::string> again = EngineOf(second);
    EXPECT_EQ(again[kSnmpEngineId], engine[kSnmpEngineId]);
    EXPECT_EQ(again[kSnmpEngineBoots], "INTEGER: 2");
    EXPECT_EQ(second.Stop(), 0);
  }
}

// Started by root without an account to change to, in a prefix of the
// service's account: what it stores is the account's, and the account's own
// start has the same engine and users.
TEST(StateOwnerTest, ARootStartLeavesTheStateToTheServiceAccount) {
  TestAccount account;
  if (!account.unavailable().empty()) GTEST_SKIP() << account.unavailable();
  std::string shared = TestAccount::MakeReachableDirectory();
  ASSERT_FALSE(shared.empty());
  std::string machine = shared + "/machine";
  std::string agent = shared + "/libfake_agent_a.so";
  std::filesystem::copy_file(ZTQ_FAKE_AGENT_A, agent);
  chmod(agent.c_str(), 0755);
  std::filesystem::create_directories(machine);
  ASSERT_EQ(chown(machine.c_str(), account.uid(), account.gid()), 0);
  chmod(machine.c_str(), 0750);
  std::string config = shared + "/z.conf";
  std::ofstream(config) << "rocommunity public 127.0.0.1\nrouser tester priv\n";
  chmod(config.c_str(), 0644);
  ASSERT_EQ(CreateUser(shared, "tester", {"--prefix", machine}, "auth-secret-1\npriv-secret-1\n").status, 0);

  std::map<std::string, std::string> engine;
  {
    SnmpDaemon root(machine, {"-c", config, "--agent", agent});
    ASSERT_TRUE(root.started()) << root.Log();
    engine = EngineOf(root);
    EXPECT_NE(AuthPrivGet(root, "tester", "auth-secret-1", "priv-secret-1"), "") << root.Log();
    EXPECT_EQ(root.Stop(), 0) << root.Log();
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(machine)) {
    struct stat st {};
    ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, account.uid()) << entry.path();
  }
  std::string uid = std::to_string(account.uid());
  std::string gid = std::to_string(account.gid());
  SnmpDaemon own(machine, {"-c", config, "--agent", agent}, true, "",
                 {"setpriv", "--reuid", uid, "--regid", gid, "--clear-groups", "--"});
  ASSERT_TRUE(own.started()) << own.Log();
  std::map<std::string, std::string> again = EngineOf(own);
  EXPECT_EQ(again[kSnmpEngineId], engine[kSnmpEngineId]) << own.Log();
  EXPECT_EQ(again[kSnmpEngineBoots], "INTEGER: 2");
  EXPECT_NE(AuthPrivGet(own, "tester", "auth-secret-1", "priv-secret-1"), "") << own.Log();
  EXPECT_EQ(own.Stop(), 0) << own.Log();
  RemoveTree(shared);
}

// A start that fails before net-snmp has read the prefix's state stores
// nothing, least of all in net-snmp's own folder.
TEST(FailedStartTest, NothingIsWrittenOutsideThePrefix) {
  // net-snmp's own folder: the environment's, else its built-in one.
  const char* persistent = std::getenv("SNMP_PERSISTENT_DIR");
  const std::string netSnmpState = std::string(persistent != nullptr ? persistent : "/var/lib/snmp") + "/ztq-snmpd.conf";
  struct stat before {};
  bool existed = stat(netSnmpState.c_str(), &before) == 0;
  TestPrefix prefix;
  const std::vector<std::vector<std::string>> starts = {
      {"--prefix", prefix.path(), "--config", "/nonexistent"},
      {"--prefix", "/etc/passwd"},
  };
  for (const std::vector<std::string>& args : starts) {
    std::vector<std::string> command = {BinaryDir() + "/bin/ztq-snmpd", "-f", "-Lo", "--listen",
                                        "udp:127.0.0.1:" + std::to_string(FreeUdpPort())};
    command.insert(command.end(), args.begin(), args.end());
    CommandResult started = RunCommand(command);
    EXPECT_EQ(started.status, 78) << started.output;
  }
  struct stat after {};
  if (!existed) {
    EXPECT_NE(stat(netSnmpState.c_str(), &after), 0) << netSnmpState << " was made";
  } else {
    ASSERT_EQ(stat(netSnmpState.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  }
  EXPECT_FALSE(std::filesystem::exists(prefix.path() + "/snmp/ztq-snmpd.conf"));
}

}  // namespace
}  // namespace ztq::test
