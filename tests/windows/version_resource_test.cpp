// The version resource of ztqagent.dll as the system's version calls read it
// back: the project's version, in the fixed information and as text.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32.h"
#include "tests/windows/agent_service.h"

namespace ztq::test {
namespace {

class WindowsVersionResource : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = ProgramDirectory() + "ztqagent.dll";
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(file_.c_str(), &handle);
    ASSERT_GT(size, 0u) << file_;
    data_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoA(file_.c_str(), 0, size, data_.data()));
  }
  std::string Text(const char* name) {
    std::string path = std::string("\\StringFileInfo\\040904E4\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data_.data(), path.c_str(), &value, &length) || value == nullptr) return "<missing>";
    return static_cast<const char*>(value);
  }

  std::string file_;
  std::string data_;
};

TEST_F(WindowsVersionResource, FixedInformationCarriesTheProjectVersion) {
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(data_.data(), "\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(ZTQ_VERSION_MAJOR << 16 | ZTQ_VERSION_MINOR));
  EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(ZTQ_VERSION_PATCH << 16));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

TEST_F(WindowsVersionResource, TextsNameTheModuleAndItsVersion) {
  std::string version = std::to_string(ZTQ_VERSION_MAJOR) + "." + std::to_string(ZTQ_VERSION_MINOR) + "." +
                        std::to_string(ZTQ_VERSION_PATCH) + ".0";
  EXPECT_EQ(Text("FileVersion"), version);
  EXPECT_EQ(Text("ProductVersion"), version);
  EXPECT_EQ(Text("OriginalFilename"), "ztqagent.dll");
  EXPECT_EQ(Text("InternalName"), "ztqagent");
}

}  // namespace
}  // namespace ztq::test
