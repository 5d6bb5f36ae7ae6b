// The main of every test binary: the whole run gets a prefix of its own, so
// no test ever touches the machine's real prefix, even one that forgets to
// make its own.
#include <gtest/gtest.h>

#include "tests/support/test_prefix.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  ztq::test::TestPrefix runPrefix;
  return RUN_ALL_TESTS();
}
