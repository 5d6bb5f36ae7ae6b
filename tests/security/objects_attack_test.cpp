// Other local accounts against the machine's named objects, with ztq-snmpd
// serving the agent library of the build: a producer in the producers' group
// raises traps, an account outside it is refused and says why, and neither
// can stall, disable or wedge the service by holding, filling or overwriting
// whatever it can reach in the prefix, across a restart too.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/host/service_fixture.h"
#include "tests/security/local_accounts.h"

namespace ztq::test {
namespace {

const std::string kEnterprise = ".1.3.6.1.4.1." + std::to_string(ZTQ_ENTERPRISE);
const std::string kHoodRemoval = kEnterprise + ".2.2.3.12.0";  // a hardware scalar
const std::string kOsProduct = kEnterprise + ".11.2.2.1.0";    // a registry scalar
constexpr int kHoldSeconds = 8;

class LocalAccountAttack : public ServiceTest {
 protected:
  void SetUp() override {
    std::string why = LocalAccounts::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(receiver_.started()) << "snmptrapd did not start";
    producers_ = accounts_.AddGroup("producers");
    std::string others = accounts_.AddGroup("others");
    member_ = accounts_.AddAccount("member", producers_);
    outsider_ = accounts_.AddAccount("outsider", others);
    ASSERT_FALSE(producers_.empty() || others.empty() || member_.empty() || outsider_.empty()) << accounts_.problem();
    setenv("ZTQ_BARE_MACHINE", "0", 1);  // an installed machine: its registry has the product values
    std::ifstream in(std::filesystem::path(SourceDir()) / "examples" / "desktop.json");
    std::stringstream profile;
    profile << in.rdbuf();
    prefix_.WriteFile("hardware.json", profile.str());
  }

  // The prefix as the package lays it out (the service's, its group's,
  // 0750), or as ztq-snmpd makes one (0755: every account may look in).
  void LayOutPrefix(bool installed) {
    group* producers = getgrnam(producers_.c_str());
    ASSERT_NE(producers, nullptr);
    ASSERT_EQ(chown(prefix_.path().c_str(), 0, installed ? producers->gr_gid : 0), 0);
    ASSERT_EQ(chmod(prefix_.path().c_str(), installed ? 0750 : 0755), 0);
  }

  void StartService() {
    Start({"--agent", ZTQ_AGENT_LIBRARY, "--producer-group", producers_, "--trapsink", receiver_.address()});
  }

  CommandResult Notify(const std::string& account, const std::vector<std::string>& event) {
    std::vector<std::string> command = {BinaryDir() + "/bin/ztq-notify", "--prefix", prefix_.path()};
    command.insert(command.end(), event.begin(), event.end());
    return RunCommand(account.empty() ? command : LocalAccounts::As(account, command));
  }

  // The value snmpget answers for `oid`, or empty.
  std::string Get(const std::string& oid) {
    std::vector<WalkLine> lines = ParseVarBindLines(Tool(V2c(*daemon_, "snmpget"), {oid}).output);
    return lines.size() == 1 ? lines[0].value : "";
  }

  size_t WalkedVariables() {
    CommandResult walk = Tool(V2c(*daemon_, "snmpwalk"), {kEnterprise});
    return ParseVarBindLines(walk.output).size();
  }

  bool TrapArrives(int total) { return receiver_.WaitFor("TRAP1", total); }

  // Every path below the prefix, as root sees them, the registry database
  // and its journal files among them: the attacker tries each.
  std::vector<std::string> EveryPath() {
    std::vector<std::string> paths = {prefix_.path()};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix_.path()))
      paths.push_back(entry.path().string());
    return paths;
  }

  std::unique_ptr<BackgroundProcess> Hold(const std::string& account) {
    std::vector<std::string> command = {BinaryDir() + "/bin/ztq-security-holder", std::to_string(kHoldSeconds)};
    for (const std::string& path : EveryPath()) command.push_back(path);
    auto holder = std::make_unique<BackgroundProcess>(LocalAccounts::As(account, command));
    std::string holding = holder->WaitForLine("holding", 10000);
    EXPECT_FALSE(holding.empty()) << "the holder did not start";
    std::cout << account << ": " << holding << std::endl;
    return holder;
  }

  LocalAccounts accounts_;
  TrapReceiver receiver_;
  std::string producers_, member_, outsider_;
};

TEST_F(LocalAccountAttack, AProducerInTheGroupRaisesTrapsAndAnOutsiderIsRefusedForLackOfAccess) {
  LayOutPrefix(true);
  StartService();
  CommandResult raised = Notify(member_, {"21", "3"});
  EXPECT_EQ(raised.status, 0) << raised.errors;
  ASSERT_TRUE(TrapArrives(1)) << receiver_.Log() << daemon_->Log();
  EXPECT_NE(receiver_.Log().find("specific=.1004"), std::string::npos) << receiver_.Log();
  raised = Notify(member_, {"--text", "from the producers' group"});
  EXPECT_EQ(raised.status, 0) << raised.errors;
  ASSERT_TRUE(TrapArrives(2)) << receiver_.Log();
  EXPECT_NE(receiver_.Log().find("from the producers' group"), std::string::npos) << receiver_.Log();

  // Outside the group, in the installed layout and in one every account may
  // look into: refused, for lack of access (4), never taken for "no service".
  for (bool installed : {true, false}) {
    SCOPED_TRACE(installed ? "installed prefix" : "open prefix");
    LayOutPrefix(installed);
    for (const auto& event : std::vector<std::vector<std::string>>{{"21", "3"}, {"--text", "queued nowhere"}}) {
      CommandResult refused = Notify(outsider_, event);
      EXPECT_EQ(refused.status, 4) << refused.errors;
      EXPECT_NE(refused.errors.find("no access"), std::string::npos) << refused.errors;
    }
  }
  EXPECT_EQ(Notify("", {"5"}).status, 0);  // the service's side still raises its own
  ASSERT_TRUE(TrapArrives(3)) << receiver_.Log();
  EXPECT_EQ(receiver_.Log().find("queued nowhere"), std::string::npos);
}

// As installed: the service runs as an account of its own in the producers'
// group, its prefix is that account's, and no group is configured: the
// group the service runs as is the producers' group.
TEST_F(LocalAccountAttack, TheServicesOwnGroupIsTheProducersGroupByDefault) {
  std::string service = accounts_.AddAccount("service", producers_);
  ASSERT_FALSE(service.empty()) << accounts_.problem();
  passwd* account = getpwnam(service.c_str());
  ASSERT_NE(account, nullptr);
  const uid_t uid = account->pw_uid;
  const gid_t gid = account->pw_gid;
  LayOutPrefix(true);
  ASSERT_EQ(chown(prefix_.path().c_str(), uid, gid), 0);
  ASSERT_EQ(chown((prefix_.path() + "/hardware.json").c_str(), uid, gid), 0);
  Start({"--agent", ZTQ_AGENT_LIBRARY, "--user", service, "--trapsink", receiver_.address()});
  CommandResult raised = Notify(member_, {"21", "3"});
  EXPECT_EQ(raised.status, 0) << raised.errors << daemon_->Log();
  EXPECT_TRUE(TrapArrives(1)) << receiver_.Log() << daemon_->Log();
  CommandResult refused = Notify(outsider_, {"21", "3"});
  EXPECT_EQ(refused.status, 4) << refused.errors;
  struct stat st {};
  ASSERT_EQ(stat((prefix_.path() + "/objects").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid);  // the service's account owns the machine's objects
}

// An outsider holds every lock it can take on the prefix (one that every
// account may look into), floods the event's signal socket and writes what
// it may. Meanwhile the service answers, its own events leave as traps, and
// a restart serves the whole MIB; all of it before the hold ends.
TEST_F(LocalAccountAttack, AnOutsiderHoldingAllItCanDelaysNothing) {
  LayOutPrefix(false);
  StartService();
  size_t whole = WalkedVariables();
  ASSERT_GT(whole, 100u);
  std::string product = Get(kOsProduct);
  ASSERT_FALSE(product.empty());

  auto holder = Hold(outsider_);
  EXPECT_EQ(Get(kOsProduct), product);
  EXPECT_FALSE(Get(kHoodRemoval).empty());
  EXPECT_EQ(Notify("", {"21", "3"}).status, 0);
  EXPECT_TRUE(TrapArrives(1)) << receiver_.Log() << daemon_->Log();
  EXPECT_FALSE(holder->HasSaid("released")) << "the hold ended before the service's requests did";

  EXPECT_EQ(daemon_->Stop(), 0) << daemon_->Log();
  StartService();
  EXPECT_EQ(WalkedVariables(), whole) << daemon_->Log();
  EXPECT_EQ(Notify("", {"--text", "after the restart"}).status, 0);
  EXPECT_TRUE(TrapArrives(2)) << receiver_.Log() << daemon_->Log();
  EXPECT_FALSE(holder->HasSaid("released")) << "the hold ended before the restart was served";

  EXPECT_FALSE(holder->WaitForLine("released", 30000).empty());
  EXPECT_EQ(holder->Wait(10000), 0);
}

// A member of the producers' group holds every lock it can take (the ring
// mutex among them), keeps the shared section and the mutex's owned mark
// attached, overwrites the section and floods the signal socket. It delays
// ring operations by their bounded wait and no more: a GET answers, a
// notification from the service's side ends (refused, the queue busy), a
// restart serves the whole MIB, and once the hold ends events flow again,
// the damaged section reset on first use.
TEST_F(LocalAccountAttack, AGroupMemberHoldingAllItCanDelaysNothingButTheRingWait) {
  LayOutPrefix(true);
  StartService();
  size_t whole = WalkedVariables();
  ASSERT_GT(whole, 100u);
  ASSERT_EQ(Notify(member_, {"5"}).status, 0);  // the member has had the agent loaded: it knows the section
  ASSERT_TRUE(TrapArrives(1)) << receiver_.Log();

  auto holder = Hold(member_);
  EXPECT_FALSE(Get(kHoodRemoval).empty());
  CommandResult during = Notify("", {"21", "3"});
  EXPECT_EQ(during.status, 1) << during.errors;  // the ring mutex stayed busy for its 100 ms
  EXPECT_FALSE(holder->HasSaid("released")) << "the hold ended before the service's requests did";

  EXPECT_EQ(daemon_->Stop(), 0) << daemon_->Log();
  StartService();
  EXPECT_EQ(WalkedVariables(), whole) << daemon_->Log();
  EXPECT_FALSE(holder->HasSaid("released")) << "the hold ended before the restart was served";

  ASSERT_FALSE(holder->WaitForLine("released", 30000).empty());
  EXPECT_EQ(holder->Wait(10000), 0);
  CommandResult after = Notify(member_, {"--text", "after the hold"});
  EXPECT_EQ(after.status, 0) << after.errors;
  EXPECT_TRUE(TrapArrives(2)) << receiver_.Log() << daemon_->Log();
  EXPECT_NE(receiver_.Log().find("after the hold"), std::string::npos) << receiver_.Log();
}

}  // namespace
}  // namespace ztq::test
