#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/prefix.h"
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
