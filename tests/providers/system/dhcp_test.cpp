// The start-up DHCP check against network configurations written into the
// registry of a test prefix, for both platform families, and its bit in the
// agentState that every trap sends.
#include <gtest/gtest.h>

#include <string>

#include "agent/agent_state.h"
#include "agent/ztqagent.h"
#include "common/os_version.h"
#include "platform/core/test_control.h"
#include "platform/win32.h"
#include "providers/system/dhcp.h"
#include "tests/agent/agent_support.h"
#include "tests/support/test_prefix.h"

namespace {

// Checks how DetectDhcpAddress decides from the registry whether the machine uses DHCP, and how
// that answer reaches the traps. On the Windows 95 family it looks through the NetTrans transports
// for the address text 0.0.0.0. On NT it takes the first key under NetBT's Adapters and reads
// EnableDhcp in the service key of the same name. The pretended family is shared by the process,
// so the fixtures that set it also reset it. The trap test starts the agent after each registry
// change, then reads the state from a sent trap.
const std::string kNetTrans = "System\\CurrentControlSet\\Services\\Class\\NetTrans\\";
const std::string kAdapters = "System\\CurrentControlSet\\Services\\NetBT\\Adapters\\";
const std::string kServices = "System\\CurrentControlSet\\Services\\";

// Creates missing parent keys as well and leaves an existing key as it is, so a test can build a
// deep path in one call.
void MakeKey(const std::string& path) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// Type and size are passed through as given, which lets a test store a text without its NUL or
// under the wrong type.
void SetValue(const std::string& path, const char* name, DWORD type, const void* data, DWORD size) {
  ASSERT_TRUE(ztq::test::SetMachineValue(path.c_str(), name, type, data, size)) << path << " " << name;
}
void SetText(const std::string& path, const char* name, const std::string& text) {
  // The size of a REG_SZ value includes the terminating NUL, hence the + 1.
  SetValue(path, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}
void SetDword(const std::string& path, const char* name, DWORD value) {
  SetValue(path, name, REG_DWORD, &value, sizeof value);
}

class Dhcp95Test : public testing::Test {
 protected:
  void SetUp() override { ZtqTestSetPlatformFamily(VER_PLATFORM_WIN32_WINDOWS); }
  void TearDown() override { ZtqTestSetPlatformFamily(0); }
  void Transport(const char* number, const std::string& address) { SetText(kNetTrans + number, "IPAddress", address); }
  ztq::test::TestPrefix prefix_;
};

TEST_F(Dhcp95Test, ATransportWithTheDynamicAddressMeansDhcp) {
  Transport("0000", "192.168.1.20");
  // The match is in the second transport: a fixed address in the first does not end the search.
  Transport("0001", "0.0.0.0");
  EXPECT_EQ(DetectDhcpAddress(), 1);
  // The check also leaves the platform it found in osVersionRecord.
  EXPECT_EQ(osVersionRecord.dwPlatformId, DWORD{VER_PLATFORM_WIN32_WINDOWS});
}

TEST_F(Dhcp95Test, FixedAddressesOrNoTransportsMeanNone) {
  EXPECT_EQ(DetectDhcpAddress(), 0) << "no NetTrans key";
  // The key now exists but holds no transports, a different case from the missing key above.
  MakeKey(kNetTrans);
  EXPECT_EQ(DetectDhcpAddress(), 0) << "no transport";
  Transport("0000", "192.168.1.20");
  Transport("0001", "10.0.0.1");
  EXPECT_EQ(DetectDhcpAddress(), 0);
}

TEST_F(Dhcp95Test, OnlyTheExactTextCounts) {
  struct Case {
    std::string address;
    int dhcp;
  } cases[] = {
      {"0.0.0.0", 1}, {"0.0.0.0 ", 0}, {"0.0.0.01", 0}, {"0.0.0", 0}, {"", 0}, {std::string(40, '0'), 0},
  };
  for (const Case& c : cases) {
    // Each case overwrites the same transport, so no earlier match is left to influence the
    // result.
    Transport("0000", c.address);
    EXPECT_EQ(DetectDhcpAddress(), c.dhcp) << "\"" << c.address << "\"";
  }
  SetValue(kNetTrans + "0000", "IPAddress", REG_SZ, "0.0.0.0", 7);  // stored without its NUL
  EXPECT_EQ(DetectDhcpAddress(), 1);
  // The bytes are those of a matching text, NUL included; only the type differs, and that is
  // enough to reject the value.
  SetValue(kNetTrans + "0000", "IPAddress", REG_BINARY, "0.0.0.0", 8);
  EXPECT_EQ(DetectDhcpAddress(), 0) << "not a text";
}

TEST_F(Dhcp95Test, TheValueNameIsMatchedWithItsCase) {
  // Registry lookups by name ignore case, so an ordinary query for IPAddress would find this
  // value. The check compares the name itself and does not accept it.
  SetText(kNetTrans + "0000", "IpAddress", "0.0.0.0");
  EXPECT_EQ(DetectDhcpAddress(), 0);
}

class DhcpNtTest : public testing::Test {
 protected:
  void SetUp() override { ZtqTestSetPlatformFamily(VER_PLATFORM_WIN32_NT); }
  void TearDown() override { ZtqTestSetPlatformFamily(0); }
  // The adapter's key name doubles as the name of its service: El90x1 leads to
  // Services\El90x1\Parameters\Tcpip.
  std::string Settings(const char* adapter) { return kServices + adapter + "\\Parameters\\Tcpip"; }
  ztq::test::TestPrefix prefix_;
};

TEST_F(DhcpNtTest, TheFirstAdapterDecides) {
  EXPECT_EQ(DetectDhcpAddress(), 0) << "no Adapters key";
  MakeKey(kAdapters + "El90x1");
  EXPECT_EQ(DetectDhcpAddress(), 0) << "no settings of the adapter";
  SetDword(Settings("El90x1"), "EnableDhcp", 1);
  EXPECT_EQ(DetectDhcpAddress(), 1);
  EXPECT_EQ(osVersionRecord.dwPlatformId, DWORD{VER_PLATFORM_WIN32_NT});
}

TEST_F(DhcpNtTest, OnlyADwordOfOneCounts) {
  MakeKey(kAdapters + "El90x1");
  // Any non-zero number is not enough: 2 is rejected.
  SetDword(Settings("El90x1"), "EnableDhcp", 2);
  EXPECT_EQ(DetectDhcpAddress(), 0);
  SetText(Settings("El90x1"), "EnableDhcp", "1");
  EXPECT_EQ(DetectDhcpAddress(), 0) << "a text";
}

TEST_F(DhcpNtTest, ALaterAdapterIsNotExamined) {
  MakeKey(kAdapters + "A_first");
  MakeKey(kAdapters + "B_second");
  SetDword(Settings("A_first"), "EnableDhcp", 0);
  SetDword(Settings("B_second"), "EnableDhcp", 1);
  // The 0 of A_first is final, unlike on the 95 family, where the search goes on to the next
  // transport.
  EXPECT_EQ(DetectDhcpAddress(), 0);
}

TEST(DhcpUnknownFamily, AFailedVersionQueryMeansNone) {
  ztq::test::TestPrefix prefix;
  MakeKey(kAdapters + "El90x1");
  SetDword(kServices + "El90x1\\Parameters\\Tcpip", "EnableDhcp", 1);
  // The registry says DHCP, but without a known family neither layout is examined and the answer
  // is 0.
  ZtqTestFailVersionQuery(TRUE);
  EXPECT_EQ(DetectDhcpAddress(), 0);
  EXPECT_EQ(osVersionRecord.dwPlatformId, kPlatformUnknown);
  ZtqTestFailVersionQuery(FALSE);
  // No family is set here, and the same NT-style keys now count, so the failed query was the only
  // obstacle.
  EXPECT_EQ(DetectDhcpAddress(), 1);
}

// Start-up keeps the answer in bit 1 of agentState, which every trap sends.
class DhcpTrapTest : public ztq::test::ServiceTest {
 protected:
  // Sends a trap and returns its second binding, the agentState. -1 stands for a missing or short
  // trap, a value that none of the expectations use.
  INT SentAgentState() {
    EXPECT_TRUE(SnmpExtensionNotify(5, 0));
    auto trap = ztq::test::TakeTrap();
    if (!trap || trap->bindings.size() < 2) {
      ADD_FAILURE() << "no trap";
      return -1;
    }
    return trap->bindings[1].number;
  }
};

TEST_F(DhcpTrapTest, BitOneTravelsInEveryTrap) {
  // Bit 0 is set while the machine is no server, and bit 1 means DHCP: 1 is the first alone.
  EXPECT_EQ(SentAgentState(), 1) << "no server, no DHCP";
  MakeKey(kAdapters + "El90x1");
  SetDword(kServices + "El90x1\\Parameters\\Tcpip", "EnableDhcp", 1);
  // The registry is examined at start-up, so the new settings show only after the agent is started
  // again. 3 is both bits.
  ASSERT_TRUE(StartAgent());
  EXPECT_EQ(SentAgentState(), 3);
  SetDword("SOFTWARE\\Zentiq\\Fenwarde\\SNMPAgent", "PretendToBeAServer", 1);
  ASSERT_TRUE(StartAgent());
  // The server setting clears bit 0 and DHCP keeps bit 1, which leaves 2.
  EXPECT_EQ(SentAgentState(), 2) << "a server using DHCP";
}

}  // namespace
