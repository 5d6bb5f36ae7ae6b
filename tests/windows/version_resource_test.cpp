// The version resources of the modules we ship, as the system's version calls
// read them back: the project's version, in the fixed information and as text.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/win32.h"
#include "tests/windows/agent_service.h"

namespace ztq::test {
namespace {

// One row is one test instance: file is both the name looked up in the program directory and the
// expected OriginalFilename text, and internalName also supplies the test's name.
struct Module {
  const char* file;
  const char* internalName;
  DWORD fileType;
};
// GoogleTest finds this overload through the namespace of Module. Without it a failing case would
// be shown as the raw bytes of the struct.
void PrintTo(const Module& module, std::ostream* out) { *out << module.file; }

const Module kModules[] = {
    {"ztqagent.dll", "ztqagent", VFT_DLL}, {"ztqhci.dll", "ztqhci", VFT_DLL},
    {"ztqinit.dll", "ztqinit", VFT_DLL},   {"ztqprofile.dll", "ztqprofile", VFT_DLL},
    {"ztq-notify.exe", "ztq-notify", VFT_APP},
};

class WindowsVersionResource : public ::testing::TestWithParam<Module> {
 protected:
  void SetUp() override {
    file_ = ProgramDirectory() + GetParam().file;
    DWORD handle = 0;
    // A size of 0 means failure, for example a missing file or one without a version resource. A
    // fatal failure in SetUp keeps the test body from running on an empty buffer.
    DWORD size = GetFileVersionInfoSizeA(file_.c_str(), &handle);
    ASSERT_GT(size, 0u) << file_;
    data_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoA(file_.c_str(), 0, size, data_.data()));
  }
  // The marker "<missing>" stands in for a string that is not in this one table, so a lookup that
  // fails shows up as a readable mismatch and no null pointer reaches std::string.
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

TEST_P(WindowsVersionResource, FixedInformationCarriesTheProjectVersion) {
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(data_.data(), "\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Each DWORD packs two 16-bit parts: version 2.5.3 gives 0x00020005 here and 0x00030000 in the
  // next check, whose low word is the fourth part, 0.
  EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(ZTQ_VERSION_MAJOR << 16 | ZTQ_VERSION_MINOR));
  EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(ZTQ_VERSION_PATCH << 16));
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, GetParam().fileType);
}

TEST_P(WindowsVersionResource, TextsNameTheModuleAndItsVersion) {
  std::string version = std::to_string(ZTQ_VERSION_MAJOR) + "." + std::to_string(ZTQ_VERSION_MINOR) + "." +
                        std::to_string(ZTQ_VERSION_PATCH) + ".0";
  EXPECT_EQ(Text("FileVersion"), version);
  EXPECT_EQ(Text("ProductVersion"), version);
  EXPECT_EQ(Text("ProductName"), "ztqagent");
  EXPECT_EQ(Text("OriginalFilename"), GetParam().file);
  EXPECT_EQ(Text("InternalName"), GetParam().internalName);
  EXPECT_NE(Text("FileDescription"), "<missing>");
}

INSTANTIATE_TEST_SUITE_P(ShippedModules, WindowsVersionResource, ::testing::ValuesIn(kModules),
                         [](const ::testing::TestParamInfo<Module>& info) {
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // so "ztq-notify" becomes "ztqnotify".
                           std::string name = info.param.internalName;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace ztq::test
