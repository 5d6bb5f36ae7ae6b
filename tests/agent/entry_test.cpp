// Attach and detach, start-up in its steps, the PretendToBeAServer setting,
// and the request loop over a binding list.
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "agent/agent_state.h"
#include "agent/ztqagent.h"
#include "common/os_version.h"
#include "mib/variable.h"
#include "platform/core/test_control.h"
#include "providers/system/group_status.h"
#include "providers/system/server_setting.h"
#include "tests/agent/agent_support.h"

// Drives the agent through its exported entry points, calling DllMain by hand for attach and
// detach. The start-up tests set the platform family, computer name, allocation failures or
// registry values first, then start the agent and read the globals it fills, such as agentState
// and osVersionRecord. The two table functions defined below shadow the library's own, count the
// call and pass it on. The query tests need no service: they hand SnmpExtensionQuery lists whose
// names lie on the global heap, since the loop may replace them. Knobs and globals are
// process-wide, so tests put back what they change.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID);

// Counting stand-ins in front of the data-table library's two calls.
namespace {
// The counts run on from test to test, so a test compares with a value it took beforehand and not
// with zero.
int initializeCalls = 0;
int tearDownCalls = 0;
// RTLD_NEXT searches the objects after the one holding this code, so it finds the library's
// function and not the counting one, which would call itself without end. When there is no further
// definition the answer is 0.
int Forward(const char* name) {
  auto real = reinterpret_cast<int (*)()>(dlsym(RTLD_NEXT, name));
  return real != nullptr ? real() : 0;
}
}  // namespace
// C linkage gives the plain name that callers of the library bind to and that dlsym is asked for.
extern "C" int ZTQInitializeTables(void) {
  ++initializeCalls;
  return Forward("ZTQInitializeTables");
}
extern "C" int ZTQTearDownTables(void) {
  ++tearDownCalls;
  return Forward("ZTQTearDownTables");
}

namespace ztq::test {
namespace {

// The same value name is looked up under both keys, and a non-zero DWORD under either one turns
// the setting on.
constexpr const char kFirstKey[] = "SOFTWARE\\Zentiq\\Fenwarde\\SNMPAgent";
constexpr const char kSecondKey[] = "SOFTWARE\\Zentiq\\Stelvane\\SNMPAgent";
constexpr const char kSetting[] = "PretendToBeAServer";

// Bit 0 of the third status element is set while the setting is off: cases with expected 0 want
// true here, cases with expected 1 want false.
bool ServerFlagSet() { return (GroupStatusBlock[2] & 1) != 0; }

class StartUpTest : public ServiceTest {
 protected:
  // The knobs go back first and the attach comes after them, because attach is what refreshes
  // osVersionRecord. Without it, or with it placed earlier, the next test would start with this
  // test's platform family.
  void TearDown() override {
    ZtqTestFailAllocations(0, 0);
    ZtqTestSetPlatformFamily(0);
    ZtqTestFailVersionQuery(FALSE);
    ZtqTestSetComputerName(nullptr);
    DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
    ServiceTest::TearDown();
  }
};

TEST_F(StartUpTest, ReportsTheEnterpriseRootAsItsOwnConstant) {
  EXPECT_EQ(ToIds(view), Private({}));
  UINT* first = view.ids;
  ASSERT_TRUE(StartAgent());
  EXPECT_EQ(view.ids, first) << "the view must be the agent's constant, not a copy";
  EXPECT_EQ(initProcessId, GetCurrentProcessId());
}

TEST_F(StartUpTest, AnyProcessCanSignalTheTrapEvent) {
  // The child opens the event by name with EVENT_MODIFY_STATE alone, which is the right SetEvent
  // needs. Status 1 means that the open failed, 2 that the open worked but the signal did not.
  EXPECT_EQ(RunInChild([] {
              HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, kTrapEventName);
              if (event == nullptr) return 1;
              BOOL ok = SetEvent(event);
              CloseHandle(event);
              return ok ? 0 : 2;
            }),
            0);
  EXPECT_TRUE(TrapEventSignalled());
}

// The table count must stay put while the time reference moves to 12345, so start-up has to skip
// the one step and still repeat the other when it runs again in the same process.
TEST_F(StartUpTest, ASecondStartUpKeepsTheTablesAndTakesTheNewTimeZero) {
  int initializedBefore = initializeCalls;
  HANDLE firstEvent = trapEvent;
  ASSERT_TRUE(StartAgent(12345));
  EXPECT_EQ(initializeCalls, initializedBefore);
  EXPECT_EQ(timeZeroReference, 12345u);
  EXPECT_NE(trapEvent, nullptr);
  EXPECT_NE(trapEvent, firstEvent);
  // Both handles name the same event and the ring still works.
  ASSERT_TRUE(SnmpExtensionNotify(2, 0));
  EXPECT_TRUE(TrapEventSignalled());
  EXPECT_TRUE(TakeTrap());
}

TEST_F(StartUpTest, TakesTheComputerName) {
  ZtqTestSetComputerName("WKS-7");
  ASSERT_TRUE(StartAgent());
  // The length leaves out the terminating zero: five characters for this name.
  EXPECT_EQ(computerNameLength, 5u);
  EXPECT_STREQ(computerName, "WKS-7");
}

// The security descriptor is built only on the NT family: on the 95 family
// and when the version is unknown, start-up allocates nothing.
TEST_F(StartUpTest, SecurityAttributesOnlyOnTheNtFamily) {
  struct Family {
    DWORD platform;
    bool failQuery;
    DWORD expectedId;
    bool needsDescriptor;
  };
  // A failed version query is recorded as platform id 0xFFFF and then handled like the 95 family,
  // without a descriptor.
  for (Family f : {Family{VER_PLATFORM_WIN32_WINDOWS, false, 1, false}, Family{0, true, 0xFFFF, false},
                   Family{VER_PLATFORM_WIN32_NT, false, 2, true}}) {
    SCOPED_TRACE("platform " + std::to_string(f.expectedId));
    ZtqTestSetPlatformFamily(f.platform);
    ZtqTestFailVersionQuery(f.failQuery ? TRUE : FALSE);
    // The family is read at attach, so this must follow both knobs and precede start-up.
    DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
    EXPECT_EQ(osVersionRecord.dwPlatformId, f.expectedId);
    // 148 is the size of the ANSI version structure: five DWORDs make 20 bytes, and a text of 128
    // bytes follows.
    EXPECT_EQ(osVersionRecord.dwOSVersionInfoSize, 148u);

    HANDLE sentinel = reinterpret_cast<HANDLE>(0x5A);
    HANDLE event = sentinel;
    AsnObjectIdentifier supported = {};
    // Lets no allocation through and fails the next 1000, so a start-up that needs even one is
    // refused, and one that succeeds has needed none.
    ZtqTestFailAllocations(0, 1000);
    BOOL started = SnmpExtensionInit(0, &event, &supported);
    ZtqTestFailAllocations(0, 0);
    if (f.needsDescriptor) {
      EXPECT_FALSE(started);
      EXPECT_EQ(event, sentinel) << "the trap event must be left as it was";
    } else {
      ASSERT_TRUE(started);
      EXPECT_NE(event, nullptr);
      CloseHandle(event);
    }
  }
}

// Moves a single failing allocation one step further on each pass: skip 0 fails the first, skip 1
// lets the first through and fails the second. Once skip has passed the last allocation of
// start-up nothing fails, the call succeeds and the loop ends, leaving the number of failing steps
// in refused.
TEST_F(StartUpTest, EachSecurityStepFailingRefusesStartUp) {
  HANDLE sentinel = reinterpret_cast<HANDLE>(0x5A);
  long before = ZtqTestLiveAllocations();
  int refused = 0;
  for (int skip = 0; skip < 10; ++skip) {
    HANDLE event = sentinel;
    AsnObjectIdentifier supported = {};
    ZtqTestFailAllocations(skip, 1);
    BOOL started = SnmpExtensionInit(0, &event, &supported);
    ZtqTestFailAllocations(0, 0);
    if (started) {
      CloseHandle(event);
      break;
    }
    ++refused;
    EXPECT_EQ(event, sentinel) << "allocation " << skip;
    EXPECT_EQ(ZtqTestLiveAllocations(), before) << "a failed start-up left its descriptor behind";
  }
  EXPECT_GE(refused, 2) << "the descriptor and its access list both come from the heap";
  // A start-up that succeeds replaces its descriptor rather than adding one.
  ASSERT_TRUE(StartAgent());
  EXPECT_EQ(ZtqTestLiveAllocations(), before);
}

// ---- The PretendToBeAServer setting --------------------------------------

struct ServerCase {
  // Also becomes the generated test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* what;
  // Null means that no first value is written, which gives the case without any setting.
  const char* key;
  DWORD type;
  std::vector<BYTE> data;
  const char* otherKey;  // a second value set to DWORD 1 there, or null
  // Written as a REG_DWORD under otherKey, and ignored when otherKey is null.
  DWORD otherValue;
  // The answer wanted from QueryPretendToBeAServer: 1 for on, 0 for off or unusable.
  int expected;
};

// Lowest byte first, as a DWORD lies in memory: 0x80000000 becomes 0, 0, 0, 0x80.
std::vector<BYTE> Dword(DWORD v) { return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}; }

// Its own machine per case; start-up runs in a child so that this process's
// agent state stays as it was.
class ServerSettingTest : public ::testing::TestWithParam<ServerCase> {
 protected:
  TestPrefix machine;
};

// Checks the same setting twice over: the query called directly in this process, then a whole
// attach and start-up in a child, whose exit status names the first check that failed.
TEST_P(ServerSettingTest, DecidesAgentStateAndTheStatusBit) {
  const ServerCase& c = GetParam();
  if (c.key != nullptr) {
    ASSERT_TRUE(SetMachineValue(c.key, kSetting, c.type, c.data.data(), static_cast<DWORD>(c.data.size())));
  }
  if (c.otherKey != nullptr) {
    DWORD v = c.otherValue;
    ASSERT_TRUE(SetMachineValue(c.otherKey, kSetting, REG_DWORD, &v, sizeof(v)));
  }
  EXPECT_EQ(QueryPretendToBeAServer(), c.expected);
  EXPECT_EQ(QueryPretendToBeAServer(), c.expected) << "the setting is read afresh and nothing is kept";

  // A plain int is copied into the child's closure, so the checks there do not need the parameter
  // object.
  int expected = c.expected;
  int status = RunInChild([expected] {
    DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
    HANDLE event = nullptr;
    AsnObjectIdentifier supported = {};
    if (!SnmpExtensionInit(0, &event, &supported)) return 1;
    // Expected 1 wants the bit clear and expected 0 wants it set. Comparing the masked value with
    // 1 relies on kAgentStateNotServer being bit 0.
    if ((agentState & kAgentStateNotServer) != (expected == 1 ? 0 : 1)) return 2;
    // The DHCP bit may be in either state; a bit outside these two is an error.
    if ((agentState & ~(kAgentStateNotServer | kAgentStateDhcp)) != 0) return 3;
    if (ServerFlagSet() != (expected == 0)) return 4;
    return 0;
  });
  EXPECT_EQ(status, 0) << "1 start-up failed, 2 agentState bit 0, 3 other bits, 4 status block bit";
}

// The rows fix two rules. A zero under the first key does not end the search, so 0 there and 1
// under the second still gives 1, and a non-zero first value wins over a zero second one. The type
// counts as well as the bytes: the four bytes of Dword(1) stored as REG_BINARY are off, and so are
// strings and longer values.
const ServerCase kServerCases[] = {
    {"no_setting", nullptr, 0, {}, nullptr, 0, 0},
    {"first_key_on", kFirstKey, REG_DWORD, Dword(1), nullptr, 0, 1},
    {"first_key_any_non_zero", kFirstKey, REG_DWORD, Dword(0x80000000u), nullptr, 0, 1},
    {"second_key_on", kSecondKey, REG_DWORD, Dword(7), nullptr, 0, 1},
    {"first_off_second_on", kFirstKey, REG_DWORD, Dword(0), kSecondKey, 1, 1},
    {"first_on_second_off", kFirstKey, REG_DWORD, Dword(1), kSecondKey, 0, 1},
    {"zero_in_both", kFirstKey, REG_DWORD, Dword(0), kSecondKey, 0, 0},
    {"a_string_is_off", kFirstKey, REG_SZ, {'1', 0}, nullptr, 0, 0},
    {"a_string_in_the_second_key_is_off", kSecondKey, REG_SZ, {'y', 'e', 's', 0}, nullptr, 0, 0},
    {"binary_of_four_bytes_is_off", kFirstKey, REG_BINARY, Dword(1), nullptr, 0, 0},
    {"a_longer_value_is_off", kFirstKey, REG_BINARY, {1, 0, 0, 0, 0, 0, 0, 0}, nullptr, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, ServerSettingTest, ::testing::ValuesIn(kServerCases),
                         [](const auto& info) { return std::string(info.param.what); });

// Runs both directions in one process: without a value start-up sets the bit, and with the value
// on the next start-up must clear it. Code that only ever set the bit would pass the first half
// and fail the second.
TEST_F(StartUpTest, TheStatusBitFollowsEachStartUp) {
  ASSERT_TRUE(StartAgent());
  EXPECT_TRUE(ServerFlagSet());
  DWORD on = 1;
  ASSERT_TRUE(SetMachineValue(kFirstKey, kSetting, REG_DWORD, &on, sizeof(on)));
  ASSERT_TRUE(StartAgent());
  EXPECT_FALSE(ServerFlagSet());
  EXPECT_EQ(agentState & kAgentStateNotServer, 0);
}

// ---- Detach ----------------------------------------------------------------

TEST(DetachTest, TearsTheTablesDownOnlyAfterStartUpInThisProcess) {
  DWORD saved = initProcessId;
  int before = tearDownCalls;
  // Zero plays a process in which start-up has not run; the process's own id, set further down,
  // plays one in which it has.
  initProcessId = 0;
  EXPECT_TRUE(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
  EXPECT_EQ(tearDownCalls, before);
  initProcessId = GetCurrentProcessId();
  EXPECT_TRUE(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
  EXPECT_EQ(tearDownCalls, before + 1);
  // A thread notice must leave the tables alone even though initProcessId still matches this
  // process.
  EXPECT_TRUE(DllMain(nullptr, DLL_THREAD_ATTACH, nullptr));
  EXPECT_EQ(tearDownCalls, before + 1);
  initProcessId = saved;
}

// ---- The request loop ------------------------------------------------------

RFC1157VarBind MakeBinding(const Ids& name) {
  RFC1157VarBind binding = {};
  binding.name.idLength = static_cast<UINT>(name.size());
  // The name has to be a global heap block, because a GETNEXT that runs off the end frees it there
  // and stores a new block in its place. The size is in bytes while idLength counts ids.
  binding.name.ids = static_cast<UINT*>(GlobalAlloc(GPTR, name.size() * sizeof(UINT)));
  std::memcpy(binding.name.ids, name.data(), name.size() * sizeof(UINT));
  binding.value.asnType = ASN_NULL;
  return binding;
}

void ReleaseBindings(std::vector<RFC1157VarBind>& bindings) {
  for (RFC1157VarBind& b : bindings) ReleaseBinding(&b);
}

// Requests need no start-up: the loop and the dispatcher are per process.
class QueryTest : public ::testing::Test {
 protected:
  void TearDown() override { ZtqTestFailAllocations(0, 0); }
  TestPrefix machine;
};

// The odd start values show that a list of length 0 leaves status and index unwritten, so a caller
// cannot count on them being set to 0.
TEST_F(QueryTest, AnEmptyListWritesNeitherOutput) {
  RFC1157VarBindList list = {nullptr, 0};
  AsnInteger32 status = -5, index = -6;
  EXPECT_TRUE(SnmpExtensionQuery(SNMP_PDU_GETNEXT, &list, &status, &index));
  EXPECT_EQ(status, -5);
  EXPECT_EQ(index, -6);
}

TEST_F(QueryTest, GetNextPastTheLastVariableMovesToTheNextEnterprise) {
  // Both names sort behind the last variable, one as a bare branch and one as a longer name in a
  // lower branch.
  std::vector<RFC1157VarBind> bindings = {MakeBinding(Private({15})), MakeBinding(Private({14, 9, 9}))};
  RFC1157VarBindList list = {bindings.data(), 2};
  AsnInteger32 status = -1, index = -1;
  // Taken after the names are built, so the count comes out equal only if one old block is freed
  // for each new one.
  long before = ZtqTestLiveAllocations();
  EXPECT_TRUE(SnmpExtensionQuery(SNMP_PDU_GETNEXT, &list, &status, &index));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(index, 0);
  for (const RFC1157VarBind& b : bindings) {
    EXPECT_EQ(ToIds(b.name), (Ids{1, 3, 6, 1, 4, 1, ZTQ_ENTERPRISE + 1}));
  }
  EXPECT_EQ(ZtqTestLiveAllocations(), before) << "the old names must go back to the global heap";
  ReleaseBindings(bindings);
}

// Replacing a name needs a new block first. When that fails the old name must still be in place,
// which means it may not be freed before the new one is in hand.
TEST_F(QueryTest, EndOfViewWithoutMemoryIsGenErrAndKeepsTheName) {
  std::vector<RFC1157VarBind> bindings = {MakeBinding(Private({15})), MakeBinding(Private({15, 1}))};
  RFC1157VarBindList list = {bindings.data(), 2};
  AsnInteger32 status = -1, index = -1;
  SnmpExtensionQuery(SNMP_PDU_GET, &list, &status, &index);  // let a first call prepare the table
  ZtqTestFailAllocations(0, 1000);
  EXPECT_TRUE(SnmpExtensionQuery(SNMP_PDU_GETNEXT, &list, &status, &index));
  ZtqTestFailAllocations(0, 0);
  EXPECT_EQ(status, SNMP_ERRORSTATUS_GENERR);
  // Error indexes count from 1, so this is the first binding; index 0 goes with status 0.
  EXPECT_EQ(index, 1);
  EXPECT_EQ(ToIds(bindings[0].name), Private({15}));
  EXPECT_EQ(ToIds(bindings[1].name), Private({15, 1})) << "processing must stop at the failing binding";
  ReleaseBindings(bindings);
}

// Running off the end is an error for GET, while GETNEXT turns it into a success with a new name.
TEST_F(QueryTest, AGetOfNothingIsNoSuchNameAtItsIndex) {
  std::vector<RFC1157VarBind> bindings = {MakeBinding(Private({15, 0}))};
  RFC1157VarBindList list = {bindings.data(), 1};
  AsnInteger32 status = -1, index = -1;
  EXPECT_TRUE(SnmpExtensionQuery(SNMP_PDU_GET, &list, &status, &index));
  EXPECT_EQ(status, SNMP_ERRORSTATUS_NOSUCHNAME);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(ToIds(bindings[0].name), Private({15, 0}));
  ReleaseBindings(bindings);
}

// The substitute handlers are plain functions without state of their own, so they report through
// this array, one slot for each handler.
int handlerCalls[3];
UINT AnswerSeven(BYTE*, UINT, MibVariable*, RFC1157VarBind* binding) {
  ++handlerCalls[0];
  binding->value.asnType = ASN_INTEGER;
  binding->value.asnValue.number = 7;
  return 0;
}
UINT FailWithGenErr(BYTE*, UINT, MibVariable*, RFC1157VarBind*) {
  ++handlerCalls[1];
  return SNMP_ERRORSTATUS_GENERR;
}
UINT CountOnly(BYTE*, UINT, MibVariable*, RFC1157VarBind*) {
  ++handlerCalls[2];
  return 0;
}

// Borrows three real table entries and swaps their handlers for one that answers, one that fails
// and one that only counts. A GET over all three must run the first two and never reach the third.
TEST_F(QueryTest, TheFirstFailingBindingGivesTheErrorIndexAndStopsTheList) {
  {
    std::vector<RFC1157VarBind> warmUp = {MakeBinding(Private({1}))};
    RFC1157VarBindList list = {warmUp.data(), 1};
    AsnInteger32 status = 0, index = 0;
    SnmpExtensionQuery(SNMP_PDU_GET, &list, &status, &index);  // the table's one-time preparation
    ReleaseBindings(warmUp);
  }
  std::vector<UINT> scalars;
  for (UINT i = 0; i < mibVariableCount && scalars.size() < 3; ++i) {
    const MibVariable& v = mibVariables[i];
    // Variables without an index are used because the table's id then suffices to build the name
    // to ask for.
    if (v.indexCount == 0 && (v.status == 0 || v.status == 2)) scalars.push_back(i);
  }
  ASSERT_EQ(scalars.size(), 3u) << "the table has three served scalars";

  MibHandler substitutes[3] = {AnswerSeven, FailWithGenErr, CountOnly};
  MibHandler saved[3];
  std::vector<RFC1157VarBind> bindings;
  for (int k = 0; k < 3; ++k) {
    // Taken by reference, so the substitute lands in the table that the request loop searches.
    MibVariable& v = mibVariables[scalars[k]];
    saved[k] = v.handler;
    v.handler = substitutes[k];
    // The table holds the ids below the enterprise root, so the root goes in front to make the
    // full name.
    Ids name = Private({});
    name.insert(name.end(), v.oid.ids, v.oid.ids + v.oid.idLength);
    bindings.push_back(MakeBinding(name));
  }
  std::memset(handlerCalls, 0, sizeof(handlerCalls));
  RFC1157VarBindList list = {bindings.data(), 3};
  AsnInteger32 status = -1, index = -1;
  EXPECT_TRUE(SnmpExtensionQuery(SNMP_PDU_GET, &list, &status, &index));
  // The real handlers return before the results are checked, so a failing check cannot leave
  // substitutes behind for later tests.
  for (int k = 0; k < 3; ++k) mibVariables[scalars[k]].handler = saved[k];

  EXPECT_EQ(status, SNMP_ERRORSTATUS_GENERR);
  // The failing handler belongs to the second of three bindings, counted from 1.
  EXPECT_EQ(index, 2);
  EXPECT_EQ(handlerCalls[0], 1);
  EXPECT_EQ(handlerCalls[1], 1);
  EXPECT_EQ(handlerCalls[2], 0) << "the binding after the failing one must stay untouched";
  // The first answer stays in its binding although the request as a whole reports an error.
  EXPECT_EQ(bindings[0].value.asnValue.number, 7);
  EXPECT_EQ(bindings[2].value.asnType, ASN_NULL);
  ReleaseBindings(bindings);
}

}  // namespace
}  // namespace ztq::test
