// The operating-system version variables through the agent's entry points:
// the attach of a process on either family, then GETs through
// SnmpExtensionQuery, on a freshly installed machine.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "agent/ztqagent.h"
#include "mib/variable.h"
#include "platform/core/test_control.h"
#include "tests/providers/system/installed_desktop.h"
#include "tests/providers/system/registry_values.h"
#include "tests/providers/system/scalar_call.h"
#include "tests/support/agent_call.h"
#include "tests/support/test_prefix.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID);

namespace ztq::test {
namespace {

// A GET through SnmpExtensionQuery of E.<oid>.
Answer Get(std::initializer_list<UINT> oid) {
  // A refused query records a failure but does not end the test, so the caller still gets an
  // answer to compare.
  Answer answer = Query(SNMP_PDU_GET, Private(oid));
  EXPECT_NE(answer.status, kQueryRefused) << "SnmpExtensionQuery answered FALSE";
  return answer;
}

class AttachVersions : public InstalledDesktopTest {
 protected:
  // Family 0 withdraws the pretence. The second attach then runs without it, so state set up for
  // the test's family does not reach later tests.
  void TearDown() override {
    ZtqTestSetPlatformFamily(0);
    DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
  }
};

TEST_F(AttachVersions, NtFamily) {
  ZtqTestSetPlatformFamily(VER_PLATFORM_WIN32_NT);
  DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
  SetText("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion", "4.0");
  SetText("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentBuildNumber", "1381");
  // The product type selects the wording of the name: LanmanNT gives "Advanced Server".
  SetText("SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "ProductType", "LanmanNT");
  EXPECT_EQ(Get({11, 2, 2, 1, 0}).Text(), "Microsoft Windows NT Advanced Server");
  EXPECT_EQ(Get({11, 2, 2, 2, 0}).Text(), "4.0");
  Answer build = Get({11, 2, 2, 3, 0});
  EXPECT_EQ(build.status, 0u);
  EXPECT_EQ(build.Text(), "Build 1381");
}

TEST_F(AttachVersions, NinetyFiveFamily) {
  ZtqTestSetPlatformFamily(VER_PLATFORM_WIN32_WINDOWS);
  DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
  SetText("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProductName", "Microsoft Windows 98");
  SetText("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "VersionNumber", "4.10.2222");
  EXPECT_EQ(Get({11, 2, 2, 1, 0}).Text(), "Microsoft Windows 98");
  // On this family the version variable succeeds with an empty text, and the whole VersionNumber
  // appears in the build variable instead.
  Answer version = Get({11, 2, 2, 2, 0});
  EXPECT_EQ(version.status, 0u);
  EXPECT_EQ(version.Text(), "");
  EXPECT_EQ(Get({11, 2, 2, 3, 0}).Text(), "Build 4.10.2222");
  // A removed value is the genErr of the request.
  DeleteValue("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "VersionNumber");
  EXPECT_EQ(Get({11, 2, 2, 3, 0}).status, SNMP_ERRORSTATUS_GENERR);
}

}  // namespace
}  // namespace ztq::test
