#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/prefix/prefix.h"
#include "platform/core/test_control.h"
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

// An account with no home falls back to a folder of its own in the temporary
// folder. Another account may have taken that name first: a link or a folder
// that is not this account's is refused, never used.
TEST(Prefix, TheTemporaryFallbackIsUsedOnlyWhenThisAccountOwnsIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as a second account";
  std::string scratch = ztq::test::MakeTemporaryDirectory("ztq-fallback-prefix");
  ASSERT_EQ(chmod(scratch.c_str(), 0755), 0);
  std::string tmp = scratch + "/tmp";
  ASSERT_EQ(mkdir(tmp.c_str(), 01777), 0);
  ASSERT_EQ(chmod(tmp.c_str(), 01777), 0);
  std::string fallback = tmp + "/ztqagent-65534";
  std::string elsewhere = scratch + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0777), 0);

  // In a child as uid 65534 with no home: the prefix directory it gets.
  auto prefixAsNobody = [&]() {
    int channel[2];
    if (pipe(channel) != 0) return std::string("pipe failed");
    pid_t child = fork();
    if (child == 0) {
      close(channel[0]);
      unsetenv("ZTQ_PREFIX");
      unsetenv("HOME");
      unsetenv("XDG_STATE_HOME");
      setenv("TMPDIR", tmp.c_str(), 1);
      ZtqTestSetSystemPrefix((scratch + "/no-system-prefix").c_str());
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
      std::string got = ztq::platform::PrefixDirectory();
      if (write(channel[1], got.data(), got.size()) < 0) _exit(4);
      _exit(0);
    }
    close(channel[1]);
    std::string got;
    char buffer[256];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? got : "child failed";
  };

  ASSERT_EQ(symlink(elsewhere.c_str(), fallback.c_str()), 0);
  EXPECT_EQ(prefixAsNobody(), "") << "a link put in its place was followed";
  ASSERT_EQ(unlink(fallback.c_str()), 0);
  ASSERT_EQ(mkdir(fallback.c_str(), 0777), 0);  // root's, open to all
  EXPECT_EQ(prefixAsNobody(), "") << "another account's folder was used";
  ASSERT_EQ(rmdir(fallback.c_str()), 0);

  EXPECT_EQ(prefixAsNobody(), fallback);
  struct stat st {};
  ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ztq::test::RemoveTree(scratch);
}
