// Where the hardware stand-ins look for the profile on Windows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "maker/profile.h"
#include "tests/windows/agent_service.h"

namespace ztq::test {
namespace {

class WindowsProfileLocation : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* prefix = std::getenv("ZTQ_PREFIX")) prefix_ = prefix;
    unsetenv("ZTQ_HARDWARE");
  }
  void TearDown() override {
    setenv("ZTQ_PREFIX", prefix_.c_str(), 1);
    unsetenv("ZTQ_HARDWARE");
  }
  std::string prefix_;
};

TEST_F(WindowsProfileLocation, ZtqHardwareNamesTheFile) {
  setenv("ZTQ_HARDWARE", "C:\\profiles\\desktop.json", 1);
  EXPECT_EQ(ztq::maker::ProfilePath(), "C:\\profiles\\desktop.json");
}

TEST_F(WindowsProfileLocation, ElseTheDirectoryZtqPrefixNames) {
  setenv("ZTQ_PREFIX", "C:\\machine", 1);
  EXPECT_EQ(ztq::maker::ProfilePath(), "C:\\machine/hardware.json");
}

// ztqprofile.dll sits beside the test program, as beside the stand-ins.
TEST_F(WindowsProfileLocation, ElseBesideTheStandInsDlls) {
  unsetenv("ZTQ_PREFIX");
  EXPECT_EQ(ztq::maker::ProfilePath(), ProgramDirectory() + "hardware.json");
}

}  // namespace
}  // namespace ztq::test
