// The fixture of the hardware-table tests: a fresh prefix and a profile that
// each test fills and installs.
#pragma once

#include <gtest/gtest.h>

#include "tests/providers/hardware/handler_call.h"
#include "tests/providers/hardware/hardware_profile.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {

class HardwareTablesTest : public testing::Test {
 protected:
  void Install() { profile.Install(prefix); }

  TestPrefix prefix;
  HardwareProfile profile;
};

using Index = std::vector<UINT>;

}  // namespace ztq::test
