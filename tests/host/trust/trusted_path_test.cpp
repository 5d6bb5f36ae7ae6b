// The trusted-path rule (host/trust/trusted_path.h) on a small tree of the
// test's own below the temporary folder, whose usual ancestors (/, /tmp with
// its sticky bit) the rule must accept.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "host/trust/trusted_path.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

using host::IsTrustedPath;
using host::PathKind;
using host::TrustedOwners;

// An account no one has: the other account of these cases.
constexpr uid_t kOther = 4000123;

class TrustedPathTest : public ::testing::Test {
 public:  // the cases' lay-outs use them
  void SetUp() override {
    root_ = MakeTemporaryDirectory("ztq-trust");
    Directory("dir");
    File("dir/file");
  }
  void TearDown() override { RemoveTree(root_); }

  std::string At(const std::string& relative) const { return root_ + "/" + relative; }
  void Directory(const std::string& relative, mode_t mode = 0755) {
    ASSERT_EQ(mkdir(At(relative).c_str(), mode), 0);
    ASSERT_EQ(chmod(At(relative).c_str(), mode), 0);
  }
  void File(const std::string& relative, mode_t mode = 0644) {
    std::ofstream(At(relative)) << "x";
    ASSERT_EQ(chmod(At(relative).c_str(), mode), 0);
  }
  void Link(const std::string& relative, const std::string& target) {
    ASSERT_EQ(symlink(target.c_str(), At(relative).c_str()), 0);
  }
  void Own(const std::string& relative, uid_t uid) { ASSERT_EQ(lchown(At(relative).c_str(), uid, -1), 0); }

protected:
  // Whether the path is trusted with root and the test's account trusted;
  // `why` when not.
  bool Trusted(const std::string& relative, PathKind kind = PathKind::kFile) {
    why_.clear();
    return IsTrustedPath(At(relative), kind, TrustedOwners{geteuid()}, why_);
  }

  std::string root_;
  std::string why_;
};

TEST_F(TrustedPathTest, OwnFilesBelowTheStickyTemporaryFolderAreTrusted) {
  EXPECT_TRUE(Trusted("dir/file")) << why_;
  EXPECT_TRUE(Trusted("dir", PathKind::kDirectory)) << why_;
  // Something not there yet, in a folder no other account may write.
  EXPECT_TRUE(Trusted("dir/missing.json")) << why_;
  EXPECT_TRUE(Trusted("dir/missing/deeper.so")) << why_;
  // A sticky folder on the way that every account may write (like /tmp).
  Directory("shared", 01777);
  Directory("shared/mine");
  File("shared/mine/lib.so");
  EXPECT_TRUE(Trusted("shared/mine/lib.so")) << why_;
  // Links of the account's own, relative and absolute, and ".." after one.
  Link("relative", "dir/file");
  Link("absolute", At("dir"));
  EXPECT_TRUE(Trusted("relative")) << why_;
  EXPECT_TRUE(Trusted("absolute/file")) << why_;
  EXPECT_TRUE(Trusted("absolute/../dir/file")) << why_;
}

// What the rule refuses, and the path and reason it names.
TEST_F(TrustedPathTest, WritableByOthersOrWrongKindIsRefusedNamingThePath) {
  struct Case {
    const char* name;
    std::function<void(TrustedPathTest&)> layOut;
    std::string path;
    PathKind kind;
    std::string named;   // the path the reason names, relative
    std::string reason;  // part of the reason
  };
  const std::vector<Case> cases = {
      {"world-writable file", [](TrustedPathTest& t) { t.File("w", 0666); }, "w", PathKind::kFile, "w",
       "may be written by every account"},
      {"group-writable file", [](TrustedPathTest& t) { t.File("g", 0664); }, "g", PathKind::kFile, "g",
       "may be written by its group"},
      {"world-writable folder on the way",
       [](TrustedPathTest& t) {
         t.Directory("open", 0777);
         t.File("open/lib.so");
       },
       "open/lib.so", PathKind::kFile, "open", "may be written by every account"},
      {"sticky folder as the prefix itself", [](TrustedPathTest& t) { t.Directory("sticky", 01777); }, "sticky",
       PathKind::kDirectory, "sticky", "may be written by every account"},
      {"missing file in a sticky folder", [](TrustedPathTest& t) { t.Directory("sticky", 01777); },
       "sticky/hardware.json", PathKind::kFile, "sticky", "may be written by every account"},
      {"a folder where a file is wanted", [](TrustedPathTest&) {}, "dir", PathKind::kFile, "dir",
       "is not a regular file"},
      {"a file where a folder is wanted", [](TrustedPathTest&) {}, "dir/file", PathKind::kDirectory, "dir/file",
       "is not a directory"},
      {"a link that goes round", [](TrustedPathTest& t) { t.Link("loop", t.At("loop")); }, "loop", PathKind::kFile,
       "loop", "too many links"},
      {"a link to a writable file",
       [](TrustedPathTest& t) {
         t.File("open.so", 0666);
         t.Link("to-open", "open.so");
       },
       "to-open", PathKind::kFile, "open.so", "may be written by every account"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.layOut(*this);
    EXPECT_FALSE(Trusted(c.path, c.kind));
    EXPECT_EQ(why_.rfind(At(c.named), 0), 0u) << why_;
    EXPECT_NE(why_.find(c.reason), std::string::npos) << why_;
  }
  std::string why;
  EXPECT_FALSE(IsTrustedPath("relative/lib.so", PathKind::kFile, TrustedOwners{geteuid()}, why));
  EXPECT_NE(why.find("not an absolute path"), std::string::npos) << why;
}

// Another account's file, folder, link or sticky folder on the way: refused,
// the owner named.
TEST_F(TrustedPathTest, AnotherAccountsPathOnTheWayIsRefusedNamingTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another account";
  struct Case {
    const char* name;
    std::function<void(TrustedPathTest&)> layOut;
    std::string path;
    std::string named;
  };
  const std::vector<Case> cases = {
      {"its file", [](TrustedPathTest& t) { t.Own("dir/file", kOther); }, "dir/file", "dir/file"},
      {"its folder on the way", [](TrustedPathTest& t) { t.Own("dir", kOther); }, "dir/file", "dir"},
      {"its folder holding a missing file", [](TrustedPathTest& t) { t.Own("dir", kOther); }, "dir/missing.so",
       "dir"},
      {"its link to a trusted file",
       [](TrustedPathTest& t) {
         t.Link("its-link", t.At("dir/file"));
         t.Own("its-link", kOther);
       },
       "its-link", "its-link"},
      {"a trusted link to its folder",
       [](TrustedPathTest& t) {
         t.Directory("its");
         t.File("its/lib.so");
         t.Own("its", kOther);
         t.Link("to-its", "its");
       },
       "to-its/lib.so", "its"},
      {"its sticky folder on the way",
       [](TrustedPathTest& t) {
         t.Directory("its-tmp", 01777);
         t.Directory("its-tmp/mine");
         t.File("its-tmp/mine/lib.so");
         t.Own("its-tmp", kOther);
       },
       "its-tmp/mine/lib.so", "its-tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.layOut(*this);
    EXPECT_FALSE(Trusted(c.path));
    EXPECT_EQ(why_.rfind(At(c.named), 0), 0u) << why_;
    EXPECT_NE(why_.find("owned by uid " + std::to_string(kOther)), std::string::npos) << why_;
  }
  // The service's own account is trusted like root.
  TearDown();
  SetUp();
  Own("dir", kOther);
  Own("dir/file", kOther);
  std::string why;
  EXPECT_TRUE(IsTrustedPath(At("dir/file"), PathKind::kFile, TrustedOwners{kOther}, why)) << why;
}

}  // namespace
}  // namespace ztq::test
