// Trap construction: the event table, the binding kinds and their limits,
// the time stamp and the memory handed to the service.
#include <string>
#include <vector>

#include "agent/agent_state.h"
#include "agent/ztqagent.h"
#include "maker/test_control.h"
#include "platform/core/test_control.h"
#include "tests/agent/agent_support.h"

namespace ztq::test {
namespace {

// Raises events and compares the traps built from them, binding by binding, with fixed
// expectations. A trap starts with the computer name and the agent state, and the event type
// decides which bindings follow and how the parameter turns into instance ids and values. Other
// tests fix the clock, supply a hardware profile or make single allocations fail, to pin down the
// time stamp, the texts read from records and the ownership of the memory handed over. Raise
// queues one event and takes one trap, so it relies on the rings being empty beforehand.
const Ids kSysName = {1, 3, 6, 1, 2, 1, 1, 5, 0};

class TrapTest : public ServiceTest {
 protected:
  // The clock and the allocations go back to normal before the base class does its own clean-up.
  void TearDown() override {
    ZtqTestFailAllocations(0, 0);
    ZtqTestSetTickCount(FALSE, 0);
    ServiceTest::TearDown();
  }

  // Both checks are non-fatal, so after a failure the caller gets an empty record. Check the
  // number of bindings, or use at(), before reading one.
  TrapRecord Raise(INT type, DWORD_PTR parameter) {
    EXPECT_TRUE(SnmpExtensionNotify(type, parameter)) << "event " << type;
    auto trap = TakeTrap();
    EXPECT_TRUE(trap) << "no trap for event " << type;
    return trap.value_or(TrapRecord{});
  }
};

// An expected further binding: an INTEGER when text is null.
struct Further {
  Ids name;
  // Compared as a signed INT, so a value with its top bit set is expected as a negative number.
  INT number;
  const char* text = nullptr;
};

struct EventCase {
  INT type;
  DWORD parameter;
  INT specific;
  // What must follow the two leading bindings, in order and with nothing after it.
  std::vector<Further> further;
};

// Every event type that needs no hardware and no text, with parameters that
// exercise the instance and value rules of its kinds.
const std::vector<EventCase>& EventCases() {
  // Types 0, 1 and 16 use the whole parameter as instance and its top six bits, signed, as value:
  // 3 << 26 gives 3, 0x80000000 gives -32. Type 6 sends the low byte as value and the other three,
  // lowest first, in the name: 0x04030201 gives 2, 3, 4 and value 1. Types 7 to 11 keep the low 16
  // bits, so 0x10000 gives 0. Type 21 adds one for both instance and value, and 0xFFFFFFFF wraps
  // to 0.
  static const std::vector<EventCase> cases = {
      {0, 5, 14002, {{Private({14, 2, 2, 1, 1, 1, 5}), 0}}},
      {0, (1u << 27) + 5, 14002, {{Private({14, 2, 2, 1, 1, 1, (1u << 27) + 5}), 2}}},
      {0, 0xFC000000u, 14002, {{Private({14, 2, 2, 1, 1, 1, 0xFC000000u}), -1}}},
      {1, 0x80000000u, 14001, {{Private({14, 2, 2, 1, 1, 1, 0x80000000u}), -32}}},
      {2, 99, 6019, {}},
      {3, 99, 6018, {{Private({6, 2, 6, 2}), 2}}},
      {5, 99, 2001, {}},
      {6, 0x04030201u, 5006, {{Private({5, 2, 4, 1, 1, 9, 2, 3, 4}), 1}}},
      {6, 0xFFFFFFFFu, 5006, {{Private({5, 2, 4, 1, 1, 9, 255, 255, 255}), 255}}},
      {7, (1u << 16) + 7, 2006, {{Private({2, 2, 4, 14, 0}), 7}}},
      {8, 0xFFFFFFFFu, 2005, {{Private({2, 2, 4, 14, 0}), 0xFFFF}}},
      {9, 0x12345678u, 2002, {{Private({2, 2, 8, 2, 1, 1, 0}), 0x5678}}},
      {10, 1, 2003, {{Private({2, 2, 8, 2, 1, 1, 0}), 1}}},
      {11, 0x10000u, 2004, {{Private({2, 2, 8, 2, 1, 1, 0}), 0}}},
      {16, 3u << 26, 14003, {{Private({14, 2, 2, 1, 1, 1, 3u << 26}), 3}}},
      {21, 3, 1004, {{Private({1, 2, 14, 1, 1, 1, 4}), 4}}},
      {21, 0xFFFFFFFFu, 1004, {{Private({1, 2, 14, 1, 1, 1, 0}), 0}}},
  };
  return cases;
}

// The first name is sysName.0 of the standard system group. A failing ASSERT here leaves only this
// helper, so the caller has to check the count itself before it reads further bindings.
void ExpectLeadingBindings(const TrapRecord& trap) {
  ASSERT_GE(trap.bindings.size(), 2u);
  EXPECT_EQ(trap.bindings[0].name, kSysName);
  EXPECT_EQ(trap.bindings[0].asnType, ASN_OCTETSTRING);
  EXPECT_TRUE(trap.bindings[0].dynamic);
  EXPECT_EQ(trap.bindings[0].Text(), std::string(computerName, computerNameLength));
  EXPECT_EQ(trap.bindings[1].name, Private({11, 2, 11, 1}));
  EXPECT_EQ(trap.bindings[1].asnType, ASN_INTEGER);
  EXPECT_EQ(trap.bindings[1].number, agentState);
}

TEST_F(TrapTest, EveryPlainEventBuildsItsTrap) {
  for (const EventCase& c : EventCases()) {
    SCOPED_TRACE("event " + std::to_string(c.type) + " parameter " + std::to_string(c.parameter));
    TrapRecord trap = Raise(c.type, c.parameter);
    EXPECT_EQ(trap.enterprise, Private({}));
    // Generic trap 6 is enterpriseSpecific in SNMPv1, which makes the specific number the one that
    // counts.
    EXPECT_EQ(trap.generic, 6);
    EXPECT_EQ(trap.specific, c.specific);
    ExpectLeadingBindings(trap);
    ASSERT_EQ(trap.bindings.size(), 2 + c.further.size());
    for (size_t k = 0; k < c.further.size(); ++k) {
      const BindingRecord& b = trap.bindings[2 + k];
      EXPECT_EQ(FormatIds(b.name), FormatIds(c.further[k].name));
      EXPECT_EQ(b.asnType, ASN_INTEGER);
      EXPECT_EQ(b.number, c.further[k].number);
    }
  }
}

TEST_F(TrapTest, TheComputerNameTravelsWithoutItsZero) {
  ZtqTestSetComputerName("PC-0042");
  ASSERT_TRUE(StartAgent());
  // Put back before the event is raised: the trap must carry the name taken at start-up, not one
  // asked for when it is built.
  ZtqTestSetComputerName(nullptr);
  TrapRecord trap = Raise(2, 0);
  ASSERT_EQ(trap.bindings.size(), 2u);
  EXPECT_EQ(trap.bindings[0].Text(), "PC-0042");
}

TEST_F(TrapTest, TextEventsCarryTheirTexts) {
  std::string text = "disk almost full";
  // For text events the parameter is the address of a zero-terminated string, which is why it is
  // passed as a DWORD_PTR.
  TrapRecord trap = Raise(12, reinterpret_cast<DWORD_PTR>(text.c_str()));
  EXPECT_EQ(trap.specific, 2007);
  ASSERT_EQ(trap.bindings.size(), 3u);
  EXPECT_EQ(trap.bindings[2].name, Private({2, 2, 4, 16}));
  EXPECT_EQ(trap.bindings[2].asnType, ASN_OCTETSTRING);
  EXPECT_TRUE(trap.bindings[2].dynamic);
  EXPECT_EQ(trap.bindings[2].Text(), text);

  ASSERT_EQ(ZtqGenericTrap(""), 0);
  auto generic = TakeTrap();
  ASSERT_TRUE(generic);
  EXPECT_EQ(generic->specific, 11003);
  ASSERT_EQ(generic->bindings.size(), 3u);
  EXPECT_EQ(generic->bindings[2].name, Private({11, 2, 8, 1}));
  EXPECT_EQ(generic->bindings[2].Text(), "");
  EXPECT_TRUE(generic->bindings[2].nullStream);
}

TEST_F(TrapTest, ANullTextAddressRaisesAnEmptyText) {
  // Address 0 is a valid parameter for a text event: the call succeeds and the trap still has its
  // third binding.
  TrapRecord trap = Raise(897459, 0);
  ASSERT_EQ(trap.bindings.size(), 3u);
  EXPECT_EQ(trap.bindings[2].Text(), "");
}

// The tick count counts milliseconds, the time stamp hundredths of a second
// (SNMP TimeTicks): the 32-bit difference, divided by ten.
// The stamp counts hundredths since the service's time zero on a 64-bit
// millisecond clock, modulo 2^32 as sysUpTime does: it goes on past the
// 32-bit tick count's wrap and past 2^32 milliseconds (49.7 days).
TEST_F(TrapTest, TheTimeStampCountsHundredthsOnA64BitClock) {
  constexpr ULONGLONG kWrap = 1ull << 32;
  struct Case {
    ULONGLONG start;
    DWORD timeZero;
    ULONGLONG now;
    AsnTimeticks stamp;
  } cases[] = {
      {kWrap - 0x10, 0xFFFFFFF0u, kWrap + 0x10, 0x20u / 10},     // across the tick count's wrap
      {kWrap - 0x10, 0xFFFFFFF0u, kWrap + 0x3F6, 103u},          // 1,030 ms after the start
      {1000, 1000, 1500, 50u},                                   // the time zero is the service's
      {1000, 1000, 1000 + 86400000u, 8640000u},                  // a day of running
      {1000, 1000, 1000 + kWrap + 500, 429496779u},              // 49.7 days and 500 ms
      {5000, 4000, 5000, 100u},                                  // a time zero taken before start-up
      {0, 0, kWrap * 10 + 1230, 123u},                           // 2^32 hundredths wrap as sysUpTime
  };
  for (const Case& c : cases) {
    ZtqTestSetTickCount64(TRUE, c.start);
    ASSERT_TRUE(StartAgent(c.timeZero));
    ZtqTestSetTickCount64(TRUE, c.now);
    EXPECT_EQ(Raise(2, 0).timeStamp, c.stamp) << "started at " << c.start << ", now " << c.now;
  }
  ZtqTestSetTickCount64(FALSE, 0);
}

// A system without GetTickCount64: the 32-bit count is carried across its wrap.
TEST_F(TrapTest, WithoutTheSixtyFourBitCountTheTickCountIsCarriedAcrossItsWrap) {
  ZtqTestHideProcedure("kernel32.dll", "GetTickCount64", TRUE);
  ZtqTestSetTickCount(TRUE, 0xFFFFFFF0u);
  ASSERT_TRUE(StartAgent(0xFFFFFFF0u));
  ZtqTestSetTickCount(TRUE, 0x10);
  EXPECT_EQ(Raise(2, 0).timeStamp, 0x20u / 10);
  ZtqTestSetTickCount(TRUE, 0x3F6);
  EXPECT_EQ(Raise(2, 0).timeStamp, 0x406u / 10);
  ZtqTestHideProcedure("kernel32.dll", "GetTickCount64", FALSE);
  ZtqTestSetTickCount(FALSE, 0);
}

TEST_F(TrapTest, NothingPendingTouchesNoOutput) {
  // Pointers to address 1 cannot be read or freed, so a call that touched the outputs with nothing
  // queued would most likely crash instead of passing unnoticed.
  AsnObjectIdentifier enterprise = {99, reinterpret_cast<UINT*>(0x1)};
  AsnInteger32 generic = -7, specific = -7;
  AsnTimeticks stamp = 77;
  RFC1157VarBindList bindings = {reinterpret_cast<RFC1157VarBind*>(0x1), 42};
  EXPECT_FALSE(SnmpExtensionTrap(&enterprise, &generic, &specific, &stamp, &bindings));
  EXPECT_EQ(enterprise.idLength, 99u);
  EXPECT_EQ(generic, -7);
  EXPECT_EQ(specific, -7);
  EXPECT_EQ(stamp, 77u);
  EXPECT_EQ(bindings.len, 42u);
}

TEST_F(TrapTest, EverythingHandedOverComesFromTheGlobalHeap) {
  long before = ZtqTestLiveAllocations();
  std::string text = "abc";
  ASSERT_TRUE(SnmpExtensionNotify(12, reinterpret_cast<DWORD_PTR>(text.c_str())));
  AsnObjectIdentifier enterprise = {};
  AsnInteger32 generic = 0, specific = 0;
  AsnTimeticks stamp = 0;
  RFC1157VarBindList bindings = {};
  ASSERT_TRUE(SnmpExtensionTrap(&enterprise, &generic, &specific, &stamp, &bindings));
  // enterprise, list, three names, two strings (computer name, text)
  long expected = computerNameLength > 0 ? 7 : 6;
  EXPECT_EQ(ZtqTestLiveAllocations() - before, expected);
  // The list is one block of exactly three bindings, with no spare room.
  EXPECT_EQ(GlobalSize(bindings.list), 3 * sizeof(RFC1157VarBind));
  // Has to free the names and strings inside the list as well as the list itself for the count to
  // return to its start.
  ReleaseTrap(&enterprise, &bindings);
  EXPECT_EQ(ZtqTestLiveAllocations(), before);
}

// With no hardware profile every read answers "no instance": the texts are
// empty, the number is 0, and the traps are still produced.
TEST_F(TrapTest, FailedHardwareReadsGiveEmptyValues) {
  // Parameter 6 gives instance 7 in both names and as the number, so the number survives a failed
  // read and only the text is empty.
  TrapRecord t18 = Raise(18, 6);
  EXPECT_EQ(t18.specific, 2012);
  ASSERT_EQ(t18.bindings.size(), 4u);
  EXPECT_EQ(t18.bindings[2].name, Private({2, 2, 10, 2, 1, 1, 7}));
  EXPECT_EQ(t18.bindings[2].number, 7);
  EXPECT_EQ(t18.bindings[3].name, Private({2, 2, 10, 2, 1, 3, 7}));
  EXPECT_EQ(t18.bindings[3].asnType, ASN_OCTETSTRING);
  EXPECT_EQ(t18.bindings[3].Text(), "");
  EXPECT_TRUE(t18.bindings[3].nullStream);

  TrapRecord t15 = Raise(15, 0);
  EXPECT_EQ(t15.specific, 1001);
  ASSERT_EQ(t15.bindings.size(), 4u);
  EXPECT_EQ(t15.bindings[2].name, Private({1, 2, 2, 1, 1, 2, 1}));
  // This number comes from the failed read, while the one in the next binding does not depend on
  // it.
  EXPECT_EQ(t15.bindings[2].number, 0);
  EXPECT_EQ(t15.bindings[3].name, Private({1, 2, 2, 1, 1, 9, 1}));
  EXPECT_EQ(t15.bindings[3].number, 1);

  for (INT type : {22, 23}) {
    TrapRecord t = Raise(type, 3);
    EXPECT_EQ(t.specific, type == 22 ? 1002 : 1003);
    ASSERT_EQ(t.bindings.size(), 5u);
    EXPECT_EQ(t.bindings[2].name, Private({1, 2, 14, 1, 1, 10, 4}));
    EXPECT_EQ(t.bindings[2].Text(), "");
    EXPECT_EQ(t.bindings[3].name, Private({1, 2, 14, 1, 1, 11, 4}));
    EXPECT_EQ(t.bindings[3].Text(), "");
    EXPECT_EQ(t.bindings[4].name, Private({1, 2, 14, 1, 1, 1, 4}));
    EXPECT_EQ(t.bindings[4].number, 4);
  }
  EXPECT_EQ(Raise(20, 0).specific, 2011);
  EXPECT_EQ(Raise(24, 0).specific, 2013);
}

// The hardware-read bindings against a profile: texts travel with their zero
// byte, a field without a zero travels whole and never past its width, and
// the number is the record's u32.
class HardwareTrapTest : public TrapTest {
 protected:
  void SetUp() override {
    TrapTest::SetUp();
    // A skip in the base class's SetUp returns from that function alone, so without this check the
    // set-up would go on without a prepared machine.
    if (IsSkipped()) return;
    // Fields are laid edge to edge to catch reads that run over. In record 35, key 8, a 16-byte
    // field at 47 is full and the next starts at 63; in record 42, key 7, two full 80-byte fields
    // are followed by a text at 160. Record 35, key 9, exists but answers with status 5.
    prefix->WriteFile("hardware.json", R"({
      "records": {
        "0": { "instances": [ { "key": 0, "fields": [ { "at": 6, "u32": 1000 } ] },
                              { "key": 4, "fields": [ { "at": 6, "u32": 4294967295 } ] } ] },
        "35": { "instances": [
          { "key": 6, "fields": [ { "at": 47, "text": "MODEL-X", "width": 16 } ] },
          { "key": 8, "fields": [ { "at": 47, "text": "ABCDEFGHIJKLMNOP", "width": 16 },
                                  { "at": 63, "text": "beyond", "width": 8 } ] },
          { "key": 9, "status": 5 } ] },
        "42": { "instances": [
          { "key": 3, "fields": [ { "at": 0, "text": "ab", "width": 80 }, { "at": 80, "text": "c", "width": 80 } ] },
          { "key": 7, "fields": [ { "at": 0, "text": ")" + std::string(80, 'x') + R"(", "width": 80 },
                                  { "at": 80, "text": ")" + std::string(80, 'y') + R"(", "width": 80 },
                                  { "at": 160, "text": "after" } ] } ] }
      }
    })");
    ZtqTestReloadHardware();
  }
  // Writes an empty profile and loads it while the prefix is still there, so that tests expecting
  // no hardware do not find these records.
  void TearDown() override {
    prefix->WriteFile("hardware.json", "{}");
    ZtqTestReloadHardware();
    TrapTest::TearDown();
  }
};

TEST_F(HardwareTrapTest, Record42TextsTravelWithTheirZeroByte) {
  // The record is read with key 3, the parameter as given, while the names and the last number use
  // 4, the parameter plus one.
  TrapRecord trap = Raise(22, 3);
  EXPECT_EQ(trap.specific, 1002);
  ASSERT_EQ(trap.bindings.size(), 5u);
  EXPECT_EQ(trap.bindings[2].name, Private({1, 2, 14, 1, 1, 10, 4}));
  // The length is given because a literal alone would end at the zero byte, and that byte is part
  // of what is sent.
  EXPECT_EQ(trap.bindings[2].Text(), std::string("ab\0", 3));
  EXPECT_EQ(trap.bindings[3].name, Private({1, 2, 14, 1, 1, 11, 4}));
  EXPECT_EQ(trap.bindings[3].Text(), std::string("c\0", 2));
  EXPECT_EQ(trap.bindings[4].name, Private({1, 2, 14, 1, 1, 1, 4}));
  EXPECT_EQ(trap.bindings[4].number, 4);
}

TEST_F(HardwareTrapTest, AFieldWithoutZeroTravelsWholeAndNoFurther) {
  TrapRecord t23 = Raise(23, 7);
  ASSERT_EQ(t23.bindings.size(), 5u);
  // Exactly 80 characters: without a zero the field's width is the limit, and the y that follows
  // directly must not come along.
  EXPECT_EQ(t23.bindings[2].Text(), std::string(80, 'x'));
  EXPECT_EQ(t23.bindings[3].Text(), std::string(80, 'y'));

  TrapRecord t20 = Raise(20, 8);
  ASSERT_EQ(t20.bindings.size(), 4u);
  EXPECT_EQ(t20.bindings[3].name, Private({2, 2, 10, 2, 1, 3, 9}));
  // All 16 bytes, with neither a zero added nor the neighbouring text behind them.
  EXPECT_EQ(t20.bindings[3].Text(), "ABCDEFGHIJKLMNOP");
}

TEST_F(HardwareTrapTest, Record35TextAndFailedReads) {
  TrapRecord t24 = Raise(24, 6);
  EXPECT_EQ(t24.specific, 2013);
  ASSERT_EQ(t24.bindings.size(), 4u);
  EXPECT_EQ(t24.bindings[2].name, Private({2, 2, 10, 2, 1, 1, 7}));
  EXPECT_EQ(t24.bindings[2].number, 7);
  // Seven letters and the zero make 8 bytes; the rest of the 16-byte field is not sent.
  EXPECT_EQ(t24.bindings[3].Text(), std::string("MODEL-X\0", 8));

  for (DWORD failing : {9u, 10u}) {  // an instance failing with 5, an absent one
    TrapRecord t18 = Raise(18, failing);
    ASSERT_EQ(t18.bindings.size(), 4u);
    EXPECT_EQ(t18.bindings[3].Text(), "");
    EXPECT_TRUE(t18.bindings[3].nullStream);
  }
}

TEST_F(HardwareTrapTest, Record0NumberIsTheRecordsWord) {
  TrapRecord t15 = Raise(15, 0);
  EXPECT_EQ(t15.specific, 1001);
  ASSERT_EQ(t15.bindings.size(), 4u);
  EXPECT_EQ(t15.bindings[2].name, Private({1, 2, 2, 1, 1, 2, 1}));
  EXPECT_EQ(t15.bindings[2].number, 1000);
  EXPECT_EQ(t15.bindings[3].name, Private({1, 2, 2, 1, 1, 9, 1}));
  EXPECT_EQ(t15.bindings[3].number, 1);
  // The stored 4294967295 has all 32 bits set and reads as -1 in a signed number.
  EXPECT_EQ(Raise(15, 4).bindings.at(2).number, -1);
  EXPECT_EQ(Raise(15, 5).bindings.at(2).number, 0) << "an absent instance leaves the number at 0";
}

// Out of memory at any allocation of a trap: nothing is left allocated, no
// output is written, and the next text event still finds its own text.
TEST_F(TrapTest, AllocationFailureAnywhereLeavesNothingBehind) {
  const std::string first = "first", second = "second";
  bool completed = false;
  // Each pass lets skip allocations succeed and fails the one after. When skip reaches the number
  // a trap needs, the failure is never met, the trap is made and the loop ends. Twenty passes are
  // an upper bound, and completed shows that it was not simply used up.
  for (int skip = 0; skip < 20 && !completed; ++skip) {
    SCOPED_TRACE("allocation " + std::to_string(skip) + " fails");
    ASSERT_TRUE(SnmpExtensionNotify(12, reinterpret_cast<DWORD_PTR>(first.c_str())));
    // The second event shows whether the rings stay in step after the first has failed.
    ASSERT_TRUE(SnmpExtensionNotify(12, reinterpret_cast<DWORD_PTR>(second.c_str())));
    long before = ZtqTestLiveAllocations();
    AsnObjectIdentifier enterprise = {};
    AsnInteger32 generic = -1, specific = -1;
    AsnTimeticks stamp = 0;
    RFC1157VarBindList bindings = {};
    ZtqTestFailAllocations(skip, 1);
    BOOL made = SnmpExtensionTrap(&enterprise, &generic, &specific, &stamp, &bindings);
    // Switched off at once, so that the drain below can build its trap.
    ZtqTestFailAllocations(0, 0);
    if (made) {
      completed = true;
      ReleaseTrap(&enterprise, &bindings);
      // Five or more allocations must have been made to fail one by one before the first success.
      EXPECT_GT(skip, 4);
    } else {
      EXPECT_EQ(ZtqTestLiveAllocations(), before);
      EXPECT_EQ(generic, -1);
      EXPECT_EQ(bindings.list, nullptr);
      EXPECT_EQ(enterprise.ids, nullptr);
    }
    std::vector<TrapRecord> rest = DrainTraps();
    // One trap is left on either path, so a failed trap uses up its event and is not tried again.
    // Its text has to leave the ring with it, or the second event would carry the first text.
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].bindings.at(2).Text(), second);
  }
  EXPECT_TRUE(completed);
}

}  // namespace
}  // namespace ztq::test
