// ztqagent.dll across processes under Wine: the test process is the SNMP
// service, ztq-notify processes raise events, and everything passes through
// the DLL's shared section and the named event and mutex.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/ztqagent.h"
#include "tests/windows/agent_service.h"

namespace ztq::test {
namespace {

const Ids kSysName = {1, 3, 6, 1, 2, 1, 1, 5, 0};

std::string ComputerName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD length = sizeof name;
  if (!GetComputerNameA(name, &length)) return {};
  return std::string(name, length);
}

std::vector<INT> SpecificTraps(const std::vector<TrapRecord>& traps) {
  std::vector<INT> numbers;
  for (const TrapRecord& trap : traps) numbers.push_back(trap.specific);
  return numbers;
}

using WindowsAgentDll = AgentServiceTest;

TEST_F(WindowsAgentDll, StartUpServesTheEnterpriseRoot) {
  EXPECT_EQ(ToIds(view), Private({}));
}

TEST_F(WindowsAgentDll, AnEventFromAnotherProcessBecomesATrap) {
  ASSERT_EQ(RunNotify("7 0x00012345"), 0);
  ASSERT_TRUE(TrapEventSignalled(10000));
  std::optional<TrapRecord> trap = TakeTrap();
  ASSERT_TRUE(trap);
  EXPECT_EQ(trap->enterprise, Private({}));
  EXPECT_EQ(trap->generic, 6);
  EXPECT_EQ(trap->specific, 2006);
  ASSERT_EQ(trap->bindings.size(), 3u);
  EXPECT_EQ(trap->bindings[0].name, kSysName);
  EXPECT_EQ(trap->bindings[0].Text(), ComputerName());
  EXPECT_EQ(trap->bindings[1].name, Private({11, 2, 11, 1}));
  EXPECT_EQ(trap->bindings[2].name, Private({2, 2, 4, 14, 0}));
  EXPECT_EQ(trap->bindings[2].number, 0x2345);
  EXPECT_FALSE(TakeTrap());
}

// The time stamp counts hundredths of a second since the service's time-zero
// reference, as SNMP TimeTicks do: a start-up dated 5 s back gives 500 or a
// little more (in milliseconds it would be 5,000).
TEST_F(WindowsAgentDll, TheTimeStampCountsHundredthsOfASecond) {
  // Started again with the earlier reference (the event made anew: its access
  // list lets no one but its maker open it with full access).
  CloseHandle(trapEvent);
  trapEvent = nullptr;
  ASSERT_TRUE(SnmpExtensionInit(GetTickCount() - 5000, &trapEvent, &view));
  ASSERT_TRUE(SnmpExtensionNotify(2, 0));
  std::optional<TrapRecord> trap = TakeTrap();
  ASSERT_TRUE(trap);
  EXPECT_GE(trap->timeStamp, 500u);
  EXPECT_LT(trap->timeStamp, 5000u);
}

TEST_F(WindowsAgentDll, ATextTravelsWhole) {
  const std::string text = "hood opened on the second floor";
  ASSERT_EQ(RunNotify("--text \"" + text + "\""), 0);
  ASSERT_TRUE(TrapEventSignalled(10000));
  std::vector<TrapRecord> traps = DrainTraps();
  ASSERT_EQ(traps.size(), 1u);
  EXPECT_EQ(traps[0].specific, 11003);
  ASSERT_EQ(traps[0].bindings.size(), 3u);
  EXPECT_EQ(traps[0].bindings[2].name, Private({11, 2, 8, 1}));
  EXPECT_EQ(traps[0].bindings[2].Text(), text);
}

// Producers in this process and in others fill one ring, oldest first.
TEST_F(WindowsAgentDll, EventsOfSeveralProcessesShareOneRingInOrder) {
  ASSERT_TRUE(SnmpExtensionNotify(8, 1));
  ASSERT_EQ(RunNotify("9 2"), 0);
  ASSERT_TRUE(SnmpExtensionNotify(10, 3));
  ASSERT_EQ(RunNotify("12 --text \"second text\""), 0);
  ASSERT_TRUE(SnmpExtensionNotify(12, reinterpret_cast<DWORD_PTR>("third text")));
  std::vector<TrapRecord> traps = DrainTraps();
  EXPECT_EQ(SpecificTraps(traps), (std::vector<INT>{2005, 2002, 2003, 2007, 2007}));
  ASSERT_EQ(traps.size(), 5u);
  EXPECT_EQ(traps[3].bindings.back().Text(), "second text");
  EXPECT_EQ(traps[4].bindings.back().Text(), "third text");
}

// Ten events fit; the eleventh finds no room, and its raiser is told so.
TEST_F(WindowsAgentDll, ElevenProcessesFillTheRingAndTheLastEventIsRefused) {
  for (int i = 0; i < 10; ++i) ASSERT_EQ(RunNotify("5"), 0) << "process " << i;
  EXPECT_EQ(RunNotify("--wait 0 5"), 5) << "the eleventh";
  std::vector<TrapRecord> traps = DrainTraps();
  EXPECT_EQ(SpecificTraps(traps), std::vector<INT>(10, 2001));
}

TEST_F(WindowsAgentDll, ARefusedTypeIsNeitherQueuedNorSignalled) {
  EXPECT_EQ(RunNotify("4"), 3);
  EXPECT_EQ(RunNotify("-1"), 3);
  EXPECT_FALSE(TrapEventSignalled(0));
  EXPECT_FALSE(TakeTrap());
}

// The SNMP service finds the entry points by their plain names, as this
// does; the read call of ztqhci.dll is its third entry.
TEST(WindowsAgentDllModules, EntryPointsAreFoundByNameAndTheReadCallByOrdinal) {
  HMODULE agent = LoadLibraryA("ztqagent.dll");
  ASSERT_NE(agent, nullptr);
  for (const char* name : {"SnmpExtensionInit", "SnmpExtensionQuery", "SnmpExtensionTrap", "SnmpExtensionNotify",
                           "ZtqGenericTrap"})
    EXPECT_NE(GetProcAddress(agent, name), nullptr) << name;
  EXPECT_EQ(GetProcAddress(agent, "SnmpExtensionInit@12"), nullptr);
  EXPECT_EQ(GetProcAddress(agent, "DllMain"), nullptr);
  auto notify = reinterpret_cast<BOOL(WINAPI*)(INT, DWORD_PTR)>(
      reinterpret_cast<void*>(GetProcAddress(agent, "SnmpExtensionNotify")));
  ASSERT_NE(notify, nullptr);
  EXPECT_FALSE(notify(4, 0)) << "a refused type, called as the service's callers do";

  HMODULE hci = GetModuleHandleA("ztqhci.dll");
  ASSERT_NE(hci, nullptr) << "loaded with the agent, which imports from it";
  EXPECT_NE(GetProcAddress(hci, MAKEINTRESOURCEA(3)), nullptr);
  EXPECT_EQ(GetProcAddress(hci, MAKEINTRESOURCEA(3)), GetProcAddress(hci, "ZTQReadRecord"));
  FreeLibrary(agent);
}

// Without start-up in some process the named event does not exist: nothing
// is delivered, and the generic text call still answers 0.
TEST(WindowsAgentDllWithoutService, NothingIsDelivered) {
  EXPECT_FALSE(SnmpExtensionNotify(5, 0));
  EXPECT_EQ(ZtqGenericTrap("nobody listens"), 0);
  EXPECT_EQ(RunNotify("5"), 1);
}

}  // namespace
}  // namespace ztq::test
