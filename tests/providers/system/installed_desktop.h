// A suite on a freshly installed machine (ZTQ_BARE_MACHINE=0) whose hardware
// is the sample desktop, examples/desktop.json; each test gets a prefix of
// its own and the variable table put back afterwards. The sample desktop has
// SCSI, so the dispatcher keeps group 5 and the table keeps the layout that
// SavedTable puts back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "maker/test_control.h"
#include "tests/providers/system/scalar_call.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {

class InstalledDesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("ZTQ_BARE_MACHINE", "0", 1);  // this suite wants the installation
    setenv("ZTQ_HARDWARE", (SourceDir() + "/examples/desktop.json").c_str(), 1);
    ZtqTestReloadHardware();
  }
  static void TearDownTestSuite() {
    setenv("ZTQ_BARE_MACHINE", "1", 1);
    unsetenv("ZTQ_HARDWARE");
    ZtqTestReloadHardware();
  }
  TestPrefix prefix_;
  SavedTable table_;
};

}  // namespace ztq::test
