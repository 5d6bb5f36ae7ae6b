// The event path's kernel objects as desktop programs meet them: the service
// makes them in the global namespace with access lists that let every
// session's users signal the event and take the mutex and do nothing more,
// and a producer finds them by the global name, or by the plain one when a
// service of its own session made them there.
#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <map>
#include <string>

#include "agent/ztqagent.h"
#include "tests/windows/agent_service.h"

namespace ztq::test {
namespace {

// The access list of an object, as account (SID text) to allowed rights;
// `complete` is false when any entry is not an access-allowed one.
struct AccessList {
  std::map<std::string, DWORD> allowed;
  bool complete = true;
};

AccessList AccessListOf(HANDLE object) {
  AccessList list;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    list.complete = false;
    return list;
  }
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace) || static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) {
      list.complete = false;
      continue;
    }
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    char* sid = nullptr;
    if (ConvertSidToStringSidA(&allowed->SidStart, &sid)) {
      list.allowed[sid] |= allowed->Mask;
      LocalFree(sid);
    }
  }
  if (dacl == nullptr) list.complete = false;  // a null access list lets everybody do anything
  LocalFree(descriptor);
  return list;
}

using WindowsSessionObjects = AgentServiceTest;

TEST_F(WindowsSessionObjects, TheServiceMakesBothObjectsInTheGlobalNamespace) {
  HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, kGlobalTrapEventName);
  EXPECT_NE(event, nullptr) << GetLastError();
  if (event != nullptr) CloseHandle(event);
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, kGlobalRingMutexName);
  EXPECT_NE(mutex, nullptr) << GetLastError();
  if (mutex != nullptr) CloseHandle(mutex);
}

// Every account may signal the event and wait on it; nobody else gets more
// through the name (the service keeps full access through its handle).
TEST_F(WindowsSessionObjects, EveryAccountMaySignalTheEventAndNothingMore) {
  AccessList list = AccessListOf(trapEvent);
  EXPECT_TRUE(list.complete);
  EXPECT_EQ(list.allowed, (std::map<std::string, DWORD>{{"S-1-1-0", SYNCHRONIZE | EVENT_MODIFY_STATE}}));
}

// The desktop sessions' users may take the mutex and nothing more; the
// system's account and the administrators have it whole.
TEST_F(WindowsSessionObjects, InteractiveUsersMayTakeTheMutexAndNothingMore) {
  HANDLE mutex = OpenMutexA(READ_CONTROL, FALSE, kGlobalRingMutexName);
  ASSERT_NE(mutex, nullptr) << "an administrator may read its security: " << GetLastError();
  AccessList list = AccessListOf(mutex);
  CloseHandle(mutex);
  EXPECT_TRUE(list.complete);
  EXPECT_EQ(list.allowed, (std::map<std::string, DWORD>{{"S-1-5-18", MUTEX_ALL_ACCESS},
                                                         {"S-1-5-32-544", MUTEX_ALL_ACCESS},
                                                         {"S-1-5-4", SYNCHRONIZE}}));
}

// The rings are one named mapping that the users of the desktop sessions may
// read and write, and nothing more.
TEST_F(WindowsSessionObjects, TheRingsAreAGlobalMappingThatInteractiveUsersMayReadAndWrite) {
  HANDLE mapping = OpenFileMappingA(READ_CONTROL, FALSE, "Global\\ztqagent.sharedAgentData");
  ASSERT_NE(mapping, nullptr) << GetLastError();
  AccessList list = AccessListOf(mapping);
  CloseHandle(mapping);
  EXPECT_TRUE(list.complete);
  EXPECT_EQ(list.allowed, (std::map<std::string, DWORD>{{"S-1-5-18", FILE_MAP_ALL_ACCESS},
                                                         {"S-1-5-32-544", FILE_MAP_ALL_ACCESS},
                                                         {"S-1-5-4", FILE_MAP_READ | FILE_MAP_WRITE}}));
}

#ifdef ZTQ_WIN32_NOTIFY
// On 64-bit Windows a 32-bit program loads the 32-bit ztqagent.dll, which
// maps the same rings: its events leave this 64-bit service as traps.
TEST_F(WindowsSessionObjects, AThirtyTwoBitProducerReachesTheSixtyFourBitService) {
  ASSERT_EQ(RunProgramFile(ZTQ_WIN32_NOTIFY, "21 3"), 0);
  ASSERT_EQ(RunProgramFile(ZTQ_WIN32_NOTIFY, "--text \"from a 32-bit program\""), 0);
  ASSERT_TRUE(TrapEventSignalled(10000));
  std::vector<TrapRecord> traps = DrainTraps();
  ASSERT_EQ(traps.size(), 2u);
  EXPECT_EQ(traps[0].specific, 1004);
  EXPECT_EQ(traps[1].specific, 11003);
  EXPECT_EQ(traps[1].bindings.back().Text(), "from a 32-bit program");
}
#endif

TEST_F(WindowsSessionObjects, AnotherProcessRaisesAnEventThroughTheGlobalObjects) {
  ASSERT_EQ(RunNotify("21 3"), 0);
  ASSERT_TRUE(TrapEventSignalled(10000));
  std::optional<TrapRecord> trap = TakeTrap();
  ASSERT_TRUE(trap);
  EXPECT_EQ(trap->specific, 1004);
}

// A service of the producer's own session, with the objects under their
// plain names only: producers in this process and in another find them
// there once the global names are not found.
TEST(WindowsSessionObjectsPlainNames, AProducerFallsBackToThePlainNames) {
  ASSERT_EQ(OpenEventA(SYNCHRONIZE, FALSE, kGlobalTrapEventName), nullptr) << "no service in this test";
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, kTrapEventName);
  ASSERT_NE(event, nullptr);
  HANDLE mutex = CreateMutexA(nullptr, FALSE, kRingMutexName);
  ASSERT_NE(mutex, nullptr);
  HANDLE global = OpenEventA(SYNCHRONIZE, FALSE, kGlobalTrapEventName);
  if (global != nullptr) {
    CloseHandle(global);
    GTEST_SKIP() << "this system has one namespace: the plain names are the global ones";
  }
  // The service's side maps the rings before any producer comes (producers
  // only ever open them): a first drain does, as the service's start-up does.
  EXPECT_TRUE(DrainTraps().empty());

  EXPECT_TRUE(SnmpExtensionNotify(5, 0));
  EXPECT_EQ(RunNotify("6 1"), 0);
  EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
  std::vector<TrapRecord> traps = DrainTraps();
  ASSERT_EQ(traps.size(), 2u);
  EXPECT_EQ(traps[0].specific, 2001);
  CloseHandle(mutex);
  CloseHandle(event);
}

}  // namespace
}  // namespace ztq::test
