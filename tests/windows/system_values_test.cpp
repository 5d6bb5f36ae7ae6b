// The system values that ztqagent.dll answers from the machine, asked through
// SnmpExtensionQuery under Wine: the agent's own file version and date (its
// version resource read back through the "Pathname" of its registration),
// the operating system's version from Wine's registry, a registry setting,
// and the host GUID made with the RPC library's UUID calls.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "agent/ztqagent.h"
#include "maker/test_control.h"
#include "tests/support/test_prefix.h"
#include "tests/windows/agent_service.h"

namespace ztq::test {
namespace {

constexpr BYTE kGet = 160;
constexpr const char kAgentKey[] = "SOFTWARE\\Zentiq\\KEXAgent\\CurrentVersion";
constexpr const char kNtVersionKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char kAlertKey[] = "System\\CurrentControlSet\\Services\\ZTQALERT";
constexpr const char kPrimaryGuidKey[] = "Software\\Zentiq\\ComputerID";
constexpr const char kSecondGuidKey[] = "Software\\Zentiq\\KEXAgent";

bool SetValue(const char* path, const char* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  LONG result = RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

bool SetText(const char* path, const char* name, const std::string& text) {
  return SetValue(path, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

std::string ReadText(const char* path, const char* name) {
  char text[512] = {};
  DWORD size = sizeof text - 1;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, path, name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
    return "<missing>";
  return text;
}

void DeleteValue(const char* path, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, name);
  RegCloseKey(key);
}

std::string Hex(const std::string& bytes) {
  std::string hex;
  char two[3];
  for (unsigned char byte : bytes) {
    std::snprintf(two, sizeof two, "%02x", byte);
    hex += two;
  }
  return hex;
}

// The sample desktop's hardware, named by a DOS path (Wine's drive Z: is the
// build machine's root).
std::string SampleProfile() {
  std::string path = "Z:" + SourceDir() + "/examples/desktop.json";
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

class WindowsSystemValues : public AgentServiceTest {
 protected:
  void SetUp() override {
    setenv("ZTQ_HARDWARE", SampleProfile().c_str(), 1);
    ZtqTestReloadHardware();
    AgentServiceTest::SetUp();
  }
  void TearDown() override {
    DeleteValue(kAgentKey, "Pathname");
    AgentServiceTest::TearDown();
    unsetenv("ZTQ_HARDWARE");
    ZtqTestReloadHardware();
  }
  std::string AgentFile() const { return ProgramDirectory() + "ztqagent.dll"; }
};

// E.1.2.1.4.2.1.3.0 and .4.0: version and date of the file the registration names.
TEST_F(WindowsSystemValues, TheAgentFileVersionAndDateComeFromTheInstalledFile) {
  ASSERT_TRUE(SetText(kAgentKey, "Pathname", AgentFile()));
  Answer version = Query(kGet, Private({1, 2, 1, 4, 2, 1, 3, 0}));
  EXPECT_EQ(version.status, 0u);
  std::string expected = std::to_string(ZTQ_VERSION_MAJOR) + "." + std::to_string(ZTQ_VERSION_MINOR);
  if (ZTQ_VERSION_PATCH != 0) expected += "." + std::to_string(ZTQ_VERSION_PATCH);
  EXPECT_EQ(version.Text(), expected);

  Answer date = Query(kGet, Private({1, 2, 1, 4, 2, 1, 4, 0}));
  EXPECT_EQ(date.status, 0u);
  HANDLE file = CreateFileA(AgentFile().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME written = {};
  SYSTEMTIME time = {};
  ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &written));
  CloseHandle(file);
  ASSERT_TRUE(FileTimeToSystemTime(&written, &time));
  const std::string bytes = {static_cast<char>(time.wYear >> 8), static_cast<char>(time.wYear & 0xFF),
                             static_cast<char>(time.wMonth),     static_cast<char>(time.wDay),
                             static_cast<char>(time.wHour),      static_cast<char>(time.wMinute),
                             static_cast<char>(time.wSecond)};
  EXPECT_EQ(Hex(date.Text()), Hex(bytes));
}

TEST_F(WindowsSystemValues, WithoutARegistrationTheVersionIsZero) {
  DeleteValue(kAgentKey, "Pathname");
  Answer version = Query(kGet, Private({1, 2, 1, 4, 2, 1, 3, 0}));
  EXPECT_EQ(version.status, 0u);
  EXPECT_EQ(version.Text(), "0.0");
}

// E.11.2.2.2.0 and E.11.2.2.3.0, as Wine's registry has them.
TEST_F(WindowsSystemValues, TheSystemVersionIsTheRegistrys) {
  Answer version = Query(kGet, Private({11, 2, 2, 2, 0}));
  EXPECT_EQ(version.status, 0u);
  EXPECT_EQ(version.Text(), ReadText(kNtVersionKey, "CurrentVersion"));
  Answer build = Query(kGet, Private({11, 2, 2, 3, 0}));
  EXPECT_EQ(build.status, 0u);
  EXPECT_EQ(build.Text(), "Build " + ReadText(kNtVersionKey, "CurrentBuildNumber"));
}

// E.2.2.3.12.0: one byte of hardware record 27 through the read call, which
// the agent imports from ztqhci.dll by ordinal; the sample's 0 means "not
// removed", served as 2.
TEST_F(WindowsSystemValues, TheHoodStatusIsReadThroughTheHardwareLibrary) {
  long readsBefore = ZtqTestHciReadCount();
  Answer hood = Query(kGet, Private({2, 2, 3, 12, 0}));
  EXPECT_EQ(hood.status, 0u);
  EXPECT_EQ(hood.asnType, ASN_INTEGER);
  EXPECT_EQ(hood.number, 2);
  EXPECT_GT(ZtqTestHciReadCount(), readsBefore);
}

// E.5.2.1.4.1 (in the SCSI group, which the sample has): a DWORD setting of the registry, served as an INTEGER.
TEST_F(WindowsSystemValues, TheDrivePollSettingIsServedAsStored) {
  DWORD seconds = 45;
  ASSERT_TRUE(SetValue(kAlertKey, "DrivePollFreq", REG_DWORD, &seconds, sizeof seconds));
  Answer poll = Query(kGet, Private({5, 2, 1, 4, 1}));
  DeleteValue(kAlertKey, "DrivePollFreq");
  EXPECT_EQ(poll.status, 0u);
  EXPECT_EQ(poll.asnType, ASN_INTEGER);
  EXPECT_EQ(poll.number, 45);
}

// E.11.2.10.3.0: a new GUID from rpcrt4.dll, kept in both registry copies,
// served as its 16 bytes in text order, and the same at the next request.
TEST_F(WindowsSystemValues, TheHostGuidIsMadeOnceAndKept) {
  ASSERT_TRUE(SetText(kPrimaryGuidKey, "Unused", ""));
  ASSERT_TRUE(SetText(kSecondGuidKey, "Unused", ""));
  DeleteValue(kPrimaryGuidKey, "GUID");
  DeleteValue(kSecondGuidKey, "GUID");

  Answer first = Query(kGet, Private({11, 2, 10, 3, 0}));
  EXPECT_EQ(first.status, 0u);
  ASSERT_EQ(first.Text().size(), 16u);
  EXPECT_NE(Hex(first.Text()), std::string(32, '0'));
  std::string stored = ReadText(kPrimaryGuidKey, "GUID");
  EXPECT_EQ(ReadText(kSecondGuidKey, "GUID"), stored);
  std::string digits;
  for (char c : stored)
    if (c != '-') digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(digits, Hex(first.Text()));

  Answer second = Query(kGet, Private({11, 2, 10, 3, 0}));
  EXPECT_EQ(second.Text(), first.Text());
  DeleteValue(kPrimaryGuidKey, "Unused");
  DeleteValue(kSecondGuidKey, "Unused");
}

}  // namespace
}  // namespace ztq::test
