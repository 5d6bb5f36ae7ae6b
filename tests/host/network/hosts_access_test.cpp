// TCP wrappers' kept answers: libwrap is asked once per client until
// hosts.allow or hosts.deny changes, however the change is made, or the
// answer is a minute old. Here "libwrap" is a stand-in that refuses the
// addresses its deny file lists, reading the file for every question.
#include "host/network/hosts_access.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

using host::HostsAccess;

class HostsAccessTest : public ::testing::Test {
 protected:
  HostsAccessTest() : folder_(MakeTemporaryDirectory("ztq-hosts")) {
    Write("hosts.allow", "# nothing\n");
    Write("hosts.deny", "# nothing\n");
  }
  ~HostsAccessTest() override { RemoveTree(folder_); }

  std::string PathOf(const std::string& name) const { return folder_ + "/" + name; }
  void Write(const std::string& name, const std::string& text) const { std::ofstream(PathOf(name)) << text; }
  // Written elsewhere and moved in, as editors and package tools do.
  void Replace(const std::string& name, const std::string& text) const {
    Write(name + ".new", text);
    std::filesystem::rename(PathOf(name + ".new"), PathOf(name));
  }

  std::unique_ptr<HostsAccess> Make(const std::string& allow = "hosts.allow", const std::string& deny = "hosts.deny") {
    denyFile_ = PathOf(deny);
    return std::make_unique<HostsAccess>(
        PathOf(allow), PathOf(deny),
        [this](const char*, const char*, const char* address, const char*) {
          ++asked_;
          std::ifstream in(denyFile_);
          std::stringstream text;
          text << in.rdbuf();
          return text.str().find(address) == std::string::npos;
        },
        [this] { return now_; });
  }
  bool Allowed(HostsAccess& access, const char* address) {
    return access.Allowed("ztq-snmpd", "unknown", address, "unknown");
  }

  std::string folder_;
  std::string denyFile_;
  int asked_ = 0;
  std::chrono::steady_clock::time_point now_{};
};

TEST_F(HostsAccessTest, EachClientIsDecidedOnceWhileNothingChanges) {
  auto access = Make();
  EXPECT_TRUE(access->watching());
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(Allowed(*access, "127.0.0.1"));
    EXPECT_TRUE(Allowed(*access, "192.0.2.9"));
  }
  EXPECT_EQ(asked_, 2);
  // Another daemon name or user is another question.
  EXPECT_TRUE(access->Allowed("other", "unknown", "127.0.0.1", "unknown"));
  EXPECT_EQ(asked_, 3);
}

TEST_F(HostsAccessTest, AChangedFileIsReadAgainHoweverItChanged) {
  auto access = Make();
  EXPECT_TRUE(Allowed(*access, "192.0.2.9"));
  struct Change {
    const char* what;
    std::function<void()> make;
    bool allowedAfter;
  };
  const Change changes[] = {
      {"written in place", [&] { Write("hosts.deny", "ALL: 192.0.2.9\n"); }, false},
      {"moved in", [&] { Replace("hosts.deny", "# open again\n"); }, true},
      {"removed", [&] { std::filesystem::remove(PathOf("hosts.deny")); }, true},
      {"made anew", [&] { Write("hosts.deny", "ALL: 192.0.2.9\n"); }, false},
      {"allow file written", [&] { Write("hosts.allow", "ALL: 127.0.0.1\n"); }, false},
  };
  for (const Change& change : changes) {
    int before = asked_;
    change.make();
    access->TakeChanges();
    EXPECT_EQ(Allowed(*access, "192.0.2.9"), change.allowedAfter) << change.what;
    EXPECT_EQ(Allowed(*access, "192.0.2.9"), change.allowedAfter) << change.what;
    EXPECT_EQ(asked_, before + 1) << change.what;
  }
  // Other files of the folder change nothing.
  Write("hosts", "127.0.0.1 localhost\n");
  access->TakeChanges();
  Allowed(*access, "192.0.2.9");
  EXPECT_EQ(asked_, 6);
}

TEST_F(HostsAccessTest, FilesThatAreLinksAreLookedAtForEveryQuestion) {
  Write("real.deny", "# nothing\n");
  std::filesystem::create_symlink(PathOf("real.deny"), PathOf("linked.deny"));
  auto access = Make("hosts.allow", "linked.deny");
  EXPECT_FALSE(access->watching());
  EXPECT_TRUE(Allowed(*access, "192.0.2.9"));
  EXPECT_TRUE(Allowed(*access, "192.0.2.9"));
  EXPECT_EQ(asked_, 1);
  Write("real.deny", "ALL: 192.0.2.9\n");
  EXPECT_FALSE(Allowed(*access, "192.0.2.9"));
  EXPECT_EQ(asked_, 2);
}

TEST_F(HostsAccessTest, AFileReplacedByALinkEndsTheWatch) {
  auto access = Make();
  EXPECT_TRUE(Allowed(*access, "192.0.2.9"));
  Write("real.deny", "# nothing\n");
  std::filesystem::remove(PathOf("hosts.deny"));
  std::filesystem::create_symlink(PathOf("real.deny"), PathOf("hosts.deny"));
  access->TakeChanges();
  EXPECT_FALSE(access->watching());
  EXPECT_TRUE(Allowed(*access, "192.0.2.9"));
  int before = asked_;
  Write("real.deny", "ALL: 192.0.2.9\n");
  EXPECT_FALSE(Allowed(*access, "192.0.2.9"));
  EXPECT_EQ(asked_, before + 1);
}

TEST_F(HostsAccessTest, AnAnswerAMinuteOldIsAskedAgain) {
  auto access = Make();
  EXPECT_TRUE(Allowed(*access, "192.0.2.9"));
  now_ += HostsAccess::kLongest - std::chrono::seconds(1);
  EXPECT_TRUE(Allowed(*access, "192.0.2.9"));
  EXPECT_EQ(asked_, 1);
  now_ += std::chrono::seconds(1);
  EXPECT_TRUE(Allowed(*access, "192.0.2.9"));
  EXPECT_EQ(asked_, 2);
}

TEST_F(HostsAccessTest, AFloodOfClientsKeepsNoMoreThanTheLimit) {
  Write("hosts.deny", "ALL: 10.0.0.7\n");
  auto access = Make();
  for (std::size_t i = 0; i < 3 * HostsAccess::kMaxQuestions; ++i) {
    std::string address = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250);
    EXPECT_EQ(Allowed(*access, address.c_str()), address != "10.0.0.7") << address;
    ASSERT_LE(access->questionsKept(), HostsAccess::kMaxQuestions);
  }
  EXPECT_FALSE(Allowed(*access, "10.0.0.7"));
}

}  // namespace
}  // namespace ztq::test
