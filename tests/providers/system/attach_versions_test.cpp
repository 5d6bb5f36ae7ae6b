// The operating-system version variables through the agent's entry points:
// the attach of a process on either family, then GETs through
// SnmpExtensionQuery, on a freshly installed machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "agent/ztqagent.h"
#include "maker/test_control.h"
#include "mib/variable.h"
#include "platform/test_control.h"
#include "tests/providers/system/registry_values.h"
#include "tests/providers/system/scalar_call.h"
#include "tests/support/test_prefix.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID);

namespace ztq::test {
namespace {

struct QueryAnswer {
  AsnInteger32 errorStatus = -1;
  std::string text;
};

QueryAnswer Get(std::initializer_list<UINT> oid) {
  RFC1157VarBind binding = {};
  binding.name.idLength = static_cast<UINT>(kEnterprisePrefixLength + oid.size());
  binding.name.ids = static_cast<UINT*>(GlobalAlloc(GPTR, binding.name.idLength * sizeof(UINT)));
  UINT at = 0;
  for (UINT i = 0; i < kEnterprisePrefixLength; ++i) binding.name.ids[at++] = EnterprisePrefixIds[i];
  for (UINT id : oid) binding.name.ids[at++] = id;
  RFC1157VarBindList list = {&binding, 1};
  QueryAnswer answer;
  AsnInteger32 errorIndex = 0;
  EXPECT_TRUE(SnmpExtensionQuery(SNMP_PDU_GET, &list, &answer.errorStatus, &errorIndex));
  if (binding.value.asnType == ASN_OCTETSTRING) {
    answer.text.assign(reinterpret_cast<char*>(binding.value.asnValue.string.stream),
                       binding.value.asnValue.string.length);
    if (binding.value.asnValue.string.dynamic) GlobalFree(binding.value.asnValue.string.stream);
  }
  GlobalFree(binding.name.ids);
  return answer;
}

class AttachVersions : public ::testing::Test {
 protected:
  // The sample desktop has SCSI, so the dispatcher keeps group 5 and the
  // table keeps the layout that SavedTable puts back.
  static void SetUpTestSuite() {
    setenv("ZTQ_BARE_MACHINE", "0", 1);
    setenv("ZTQ_HARDWARE", (SourceDir() + "/examples/desktop.json").c_str(), 1);
    ZtqTestReloadHardware();
  }
  static void TearDownTestSuite() {
    setenv("ZTQ_BARE_MACHINE", "1", 1);
    unsetenv("ZTQ_HARDWARE");
    ZtqTestReloadHardware();
  }
  void TearDown() override {
    ZtqTestSetPlatformFamily(0);
    DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
  }
  TestPrefix prefix_;
  SavedTable table_;
};

TEST_F(AttachVersions, NtFamily) {
  ZtqTestSetPlatformFamily(VER_PLATFORM_WIN32_NT);
  DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
  SetText("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion", "4.0");
  SetText("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentBuildNumber", "1381");
  SetText("SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "ProductType", "LanmanNT");
  EXPECT_EQ(Get({11, 2, 2, 1, 0}).text, "Microsoft Windows NT Advanced Server");
  EXPECT_EQ(Get({11, 2, 2, 2, 0}).text, "4.0");
  QueryAnswer build = Get({11, 2, 2, 3, 0});
  EXPECT_EQ(build.errorStatus, 0);
  EXPECT_EQ(build.text, "Build 1381");
}

TEST_F(AttachVersions, NinetyFiveFamily) {
  ZtqTestSetPlatformFamily(VER_PLATFORM_WIN32_WINDOWS);
  DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
  SetText("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProductName", "Microsoft Windows 98");
  SetText("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "VersionNumber", "4.10.2222");
  EXPECT_EQ(Get({11, 2, 2, 1, 0}).text, "Microsoft Windows 98");
  QueryAnswer version = Get({11, 2, 2, 2, 0});
  EXPECT_EQ(version.errorStatus, 0);
  EXPECT_EQ(version.text, "");
  EXPECT_EQ(Get({11, 2, 2, 3, 0}).text, "Build 4.10.2222");
  // A removed value is the genErr of the request.
  DeleteValue("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "VersionNumber");
  EXPECT_EQ(Get({11, 2, 2, 3, 0}).errorStatus, SNMP_ERRORSTATUS_GENERR);
}

}  // namespace
}  // namespace ztq::test
