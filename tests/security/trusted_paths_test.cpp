// A prefix, a library or a configuration another local account controls:
// ztq-snmpd refuses to start (status 1) and names the path and its owner,
// before it loads anything from there. The attack it stops: an account
// that owns the prefix (or a link to one) puts its own library where the
// registry says the agent is, and the service runs it.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/win32.h"
#include "tests/host/service_fixture.h"
#include "tests/security/local_accounts.h"

namespace ztq::test {
namespace {

constexpr const char kRegisteredKey[] = "SOFTWARE\\Test\\Planted\\CurrentVersion";

class TrustedPathsTest : public ServiceTest {
 public:  // the cases' lay-outs use them
  void SetUp() override {
    std::string why = LocalAccounts::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    std::string group = accounts_.AddGroup("attackers");
    attacker_ = accounts_.AddAccount("attacker", group);
    ASSERT_FALSE(group.empty() || attacker_.empty()) << accounts_.problem();
    passwd* account = getpwnam(attacker_.c_str());
    ASSERT_NE(account, nullptr);
    uid_ = account->pw_uid;
    others_ = MakeTemporaryDirectory("ztq-attacker");
  }
  void TearDown() override {
    RemoveTree(others_);
    ServiceTest::TearDown();
  }

  std::string Prefix() const { return prefix_.path(); }
  void WriteInPrefix(const std::string& relative, const std::string& text) { prefix_.WriteFile(relative, text); }
  void GiveToAttacker(const std::string& path) { ASSERT_EQ(lchown(path.c_str(), uid_, -1), 0) << path; }

  // A library in the prefix's drive C:, registered as an agent.
  std::string PlantRegisteredLibrary() {
    std::string folder = prefix_.path() + "/drive_c/WINDOWS/System32";
    std::filesystem::create_directories(folder);
    std::string library = folder + "/libztqagent.so";
    std::filesystem::copy_file(ZTQ_FAKE_AGENT_A, library);
    HKEY list = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                              "SYSTEM\\CurrentControlSet\\Services\\SNMP\\Parameters\\ExtensionAgents", 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &list, nullptr),
              0);
    EXPECT_EQ(RegSetValueExA(list, "1", 0, REG_SZ, reinterpret_cast<const BYTE*>(kRegisteredKey),
                             sizeof kRegisteredKey),
              0);
    RegCloseKey(list);
    HKEY agent = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRegisteredKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &agent,
                              nullptr),
              0);
    EXPECT_EQ(RegSetValueExA(agent, "Pathname", 0, REG_SZ, reinterpret_cast<const BYTE*>(library.c_str()),
                             static_cast<DWORD>(library.size() + 1)),
              0);
    RegCloseKey(agent);
    return library;
  }

  LocalAccounts accounts_;
  std::string attacker_;
  uid_t uid_ = 0;
  std::string others_;  // a folder of the test's own, outside the prefix
};

// Each layout the attacker may control, the path the refusal must name, and
// the service given the prefix `--prefix` names.
TEST_F(TrustedPathsTest, AnotherAccountsPrefixLibraryOrConfigurationIsRefusedNamingItsOwner) {
  struct Case {
    const char* name;
    // Lays it out; returns the prefix to give and fills the arguments.
    std::function<std::string(TrustedPathsTest&, std::vector<std::string>&)> layOut;
    std::function<std::string(TrustedPathsTest&)> named;  // the path the refusal names
    bool attackersOwn;  // the refusal names the attacker as owner
  };
  auto prefix = [](TrustedPathsTest& t) { return t.Prefix(); };
  auto inPrefix = [](const char* relative) {
    return [relative](TrustedPathsTest& t) { return t.Prefix() + relative; };
  };
  auto outside = [](const char* relative) {
    return [relative](TrustedPathsTest& t) { return t.others_ + relative; };
  };
  const std::vector<Case> cases = {
      {"the attacker's prefix",
       [](TrustedPathsTest& t, std::vector<std::string>&) {
         t.GiveToAttacker(t.Prefix());
         return t.Prefix();
       },
       prefix, true},
      {"a link to the attacker's prefix",
       [](TrustedPathsTest& t, std::vector<std::string>&) {
         t.GiveToAttacker(t.Prefix());
         std::string link = t.others_ + "/machine";
         EXPECT_EQ(symlink(t.Prefix().c_str(), link.c_str()), 0);
         return link;
       },
       prefix, true},
      {"the attacker's link to a good prefix",
       [](TrustedPathsTest& t, std::vector<std::string>&) {
         std::string link = t.others_ + "/machine";
         EXPECT_EQ(symlink(t.Prefix().c_str(), link.c_str()), 0);
         t.GiveToAttacker(link);
         return link;
       },
       outside("/machine"), true},
      {"a prefix every account may write",
       [](TrustedPathsTest& t, std::vector<std::string>&) {
         EXPECT_EQ(chmod(t.Prefix().c_str(), 0777), 0);
         return t.Prefix();
       },
       prefix, false},
      {"the attacker's System32 with the registered library",
       [](TrustedPathsTest& t, std::vector<std::string>&) {
         t.PlantRegisteredLibrary();
         t.GiveToAttacker(t.Prefix() + "/drive_c/WINDOWS/System32");
         return t.Prefix();
       },
       inPrefix("/drive_c/WINDOWS/System32"), true},
      {"the attacker's library given with --agent",
       [](TrustedPathsTest& t, std::vector<std::string>& args) {
         std::string library = t.others_ + "/libagent.so";
         std::filesystem::copy_file(ZTQ_FAKE_AGENT_A, library);
         t.GiveToAttacker(library);
         args = {"--agent", library};
         return t.Prefix();
       },
       outside("/libagent.so"), true},
      {"the attacker's hardware profile",
       [](TrustedPathsTest& t, std::vector<std::string>&) {
         t.WriteInPrefix("hardware.json", "{}");
         t.GiveToAttacker(t.Prefix() + "/hardware.json");
         return t.Prefix();
       },
       inPrefix("/hardware.json"), true},
      {"the attacker's configuration",
       [](TrustedPathsTest& t, std::vector<std::string>& args) {
         std::string config = t.others_ + "/ztq-snmpd.conf";
         { std::ofstream(config) << "rocommunity public 127.0.0.1\n"; }
         t.GiveToAttacker(config);
         args = {"--config", config};
         return t.Prefix();
       },
       outside("/ztq-snmpd.conf"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveTree(others_);
    others_ = MakeTemporaryDirectory("ztq-attacker");
    std::vector<std::string> args;
    std::string prefix = c.layOut(*this, args);
    if (args.empty()) args = {"--agent", ZTQ_FAKE_AGENT_B};
    SnmpDaemon refused(prefix, args);
    EXPECT_FALSE(refused.started()) << refused.Log();
    EXPECT_EQ(refused.Stop(), 78) << refused.Log();  // a configuration error: no restart mends it
    std::string named = c.named(*this);
    std::string log = refused.Log();
    EXPECT_NE(log.find(named + " "), std::string::npos) << "not named: " << named << "\n" << log;
    if (c.attackersOwn) {
      EXPECT_NE(log.find("owned by " + attacker_ + " (uid " + std::to_string(uid_) + ")"), std::string::npos) << log;
    }
    EXPECT_EQ(log.find(" started"), std::string::npos) << log;
    // Back to the test's own prefix for the next case.
    ASSERT_EQ(lchown(prefix_.path().c_str(), 0, -1), 0);
    ASSERT_EQ(chmod(prefix_.path().c_str(), 0700), 0);
    RemoveTree(prefix_.path() + "/drive_c");
    RemoveTree(prefix_.path() + "/hardware.json");
  }
}

// The same prefix once root's again: the service starts and loads the
// registered library.
TEST_F(TrustedPathsTest, TheSamePrefixAsRootsOwnStarts) {
  PlantRegisteredLibrary();
  Start({});
  CommandResult got = Tool(V2c(*daemon_, "snmpget"), {kViewA + ".1.0"});
  EXPECT_NE(got.output.find("INTEGER: -42"), std::string::npos) << got.output << daemon_->Log();
}

}  // namespace
}  // namespace ztq::test
