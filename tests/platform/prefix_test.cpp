#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/prefix.h"
#include "platform/test_control.h"
#include "tests/support/test_prefix.h"

TEST(Prefix, FollowsTheEnvironmentAndCreatesMissingDirectories) {
  ztq::test::TestPrefix prefix;
  std::string nested = prefix.path() + "/a/b/machine";
  setenv("ZTQ_PREFIX", nested.c_str(), 1);
  EXPECT_EQ(ztq::platform::PrefixDirectory(), nested);
  struct stat st {};
  EXPECT_EQ(stat(nested.c_str(), &st), 0);
  EXPECT_EQ(ztq::platform::PrefixSubdirectory("objects"), nested + "/objects");
  setenv("ZTQ_PREFIX", prefix.path().c_str(), 1);
}

TEST(Prefix, AnUnusablePrefixIsRefusedNotCrashed) {
  ztq::test::TestPrefix prefix;
  prefix.WriteFile("plainfile", "x");
  std::string blocked = prefix.path() + "/plainfile/machine";
  setenv("ZTQ_PREFIX", blocked.c_str(), 1);
  EXPECT_EQ(ztq::platform::PrefixDirectory(), "");
  EXPECT_EQ(ztq::platform::PrefixSubdirectory("objects"), "");
  setenv("ZTQ_PREFIX", prefix.path().c_str(), 1);
}

// Without ZTQ_PREFIX: the system prefix for root and wherever it exists, so a
// producer under another account reaches an installed service's machine;
// otherwise the user's own state directory. Nothing is created by asking.
TEST(Prefix, TheDefaultIsTheSystemPrefixWhereverItExists) {
  std::string scratch = ztq::test::MakeTemporaryDirectory("ztq-default-prefix");
  ASSERT_EQ(chmod(scratch.c_str(), 0755), 0);
  std::string system = scratch + "/var-lib-ztqagent";
  std::string state = scratch + "/state";
  const char* saved = std::getenv("ZTQ_PREFIX");
  std::string savedPrefix = saved != nullptr ? saved : "";
  unsetenv("ZTQ_PREFIX");
  ZtqTestSetSystemPrefix(system.c_str());
  setenv("XDG_STATE_HOME", state.c_str(), 1);

  // As an account that is not root, in a child: (system prefix exists) -> expected prefix.
  auto asOtherAccount = [&](bool exists) {
    if (exists)
      mkdir(system.c_str(), 0750);
    else
      rmdir(system.c_str());
    pid_t child = fork();
    if (child == 0) {
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
      _exit(ztq::platform::PrefixPath() == (exists ? system : state + "/ztqagent") ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(asOtherAccount(true), 0) << "the existing system prefix was not chosen";
  EXPECT_EQ(asOtherAccount(false), 0) << "the user's state directory was not chosen";
  struct stat st {};
  EXPECT_NE(stat(system.c_str(), &st), 0);  // asking made nothing
  if (geteuid() == 0) {
    EXPECT_EQ(ztq::platform::PrefixPath(), system);  // root: even when it is missing
  }

  setenv("ZTQ_PREFIX", (scratch + "/given//").c_str(), 1);
  EXPECT_EQ(ztq::platform::PrefixPath(), scratch + "/given");  // the environment wins, trailing slashes dropped

  ZtqTestSetSystemPrefix(nullptr);
  unsetenv("XDG_STATE_HOME");
  if (saved != nullptr)
    setenv("ZTQ_PREFIX", savedPrefix.c_str(), 1);
  else
    unsetenv("ZTQ_PREFIX");
  ztq::test::RemoveTree(scratch);
}
