// The main of every test binary: the whole run gets a prefix of its own, so
// no test ever touches the machine's real prefix, even one that forgets to
// make its own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/test_prefix.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Tests start from an empty registry, not from a fresh installation
  // (docs/installation.md); a test that wants the installation unsets it.
  // Programs the tests start inherit it.
  setenv("ZTQ_BARE_MACHINE", "1", 0);
  ztq::test::TestPrefix runPrefix;
  return RUN_ALL_TESTS();
}
