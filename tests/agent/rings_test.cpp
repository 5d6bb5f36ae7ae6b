// The two rings across real processes: producers are forked children, the
// test process is the SNMP service that builds the traps.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "agent/events.h"
#include "agent/ztqagent.h"
#include "tests/agent/agent_support.h"

namespace ztq::test {
namespace {

// Queues events through SnmpExtensionNotify and ZtqGenericTrap, mostly from forked children, and
// takes them out again as traps in the test process. Both sides meet in one shared section with a
// ring of ten events and a ring of four texts, so a text event needs room in both. The first tests
// cover order, overflow and the pairing of events with their texts. The later ones damage the ring
// headers or text lengths directly, then expect either side to restore the section and carry on.
constexpr INT kLowWordEvent = 7;  // trap 2006, binding 3 carries p AND 0xFFFF
// The specific number of the traps that ZtqGenericTrap gives rise to.
constexpr INT kGenericTextTrap = 11003;

class RingTest : public ServiceTest {};

// Copies the whole section byte by byte, so that a comparison catches a write to any slot or
// counter, not just to those a test would think of reading.
std::vector<BYTE> SectionBytes() {
  const auto* bytes = reinterpret_cast<const BYTE*>(&*sharedAgentData);
  return std::vector<BYTE>(bytes, bytes + sizeof(SharedAgentData));
}

// The text is the third binding, after the computer name and the agent state. at() throws on a
// shorter trap instead of reading past its end.
std::string TextOf(const TrapRecord& trap) { return trap.bindings.at(2).Text(); }

// The eleventh finds the ring full: it is not stored, and its caller hears so.
TEST_F(RingTest, ElevenEventsWithNoConsumerQueueTenAndTheEleventhIsRefused) {
  int status = RunInChild([] {
    for (DWORD k = 0; k < 10; ++k) {
      if (!SnmpExtensionNotify(kLowWordEvent, 100 + k)) return 1;
    }
    if (SnmpExtensionNotify(kLowWordEvent, 110)) return 2;
    return GetLastError() == kErrorEventRingFull ? 0 : 3;
  });
  ASSERT_EQ(status, 0) << "1: one of the ten answered FALSE, 2: the eleventh TRUE, 3: the wrong last error";
  EXPECT_TRUE(TrapEventSignalled());
  std::vector<TrapRecord> traps = DrainTraps();
  ASSERT_EQ(traps.size(), 10u);
  for (size_t k = 0; k < traps.size(); ++k) {
    EXPECT_EQ(traps[k].specific, 2006);
    EXPECT_EQ(traps[k].bindings.at(2).number, static_cast<INT>(100 + k));
  }
}

TEST_F(RingTest, RefusedTypesLeaveTheRingsAsTheyWere) {
  ASSERT_TRUE(SnmpExtensionNotify(kLowWordEvent, 1));
  ASSERT_EQ(ZtqGenericTrap("kept"), 0);
  // Asking also takes the signal away, which is why the later check can expect FALSE as long as no
  // refused call signals anew.
  ASSERT_TRUE(TrapEventSignalled());
  std::vector<BYTE> before = SectionBytes();
  int status = RunInChild([] {
    // Holds gaps in the range of known types, both ends of INT, and the two neighbours of 897459,
    // which is itself an accepted type.
    for (INT type : {4, 13, 14, 17, 19, 25, -1, INT32_MIN, 897458, 897460, INT32_MAX}) {
      if (SnmpExtensionNotify(type, 5)) return 1;
    }
    return 0;
  });
  EXPECT_EQ(status, 0) << "a refused type was accepted";
  EXPECT_EQ(SectionBytes(), before);
  EXPECT_FALSE(TrapEventSignalled());
  std::vector<TrapRecord> traps = DrainTraps();
  ASSERT_EQ(traps.size(), 2u);
  EXPECT_EQ(TextOf(traps[1]), "kept");
}

TEST_F(RingTest, TextsAreCutAt384Bytes) {
  const std::string longText(500, 'x');
  // Exactly 384 bytes with a different last one, so a cut one byte too early would lose the z.
  const std::string exact = std::string(383, 'y') + "z";
  // The child has ended before a trap is built, so its strings are gone and the texts can only
  // come from copies in the section.
  int status = RunInChild([&] {
    ZtqGenericTrap(longText.c_str());
    if (!SnmpExtensionNotify(12, reinterpret_cast<DWORD_PTR>(exact.c_str()))) return 1;
    ZtqGenericTrap("");
    return 0;
  });
  ASSERT_EQ(status, 0);
  std::vector<TrapRecord> traps = DrainTraps();
  ASSERT_EQ(traps.size(), 3u);
  EXPECT_EQ(TextOf(traps[0]), longText.substr(0, 384));
  EXPECT_EQ(traps[1].specific, 2007);
  EXPECT_EQ(TextOf(traps[1]), exact);
  EXPECT_EQ(traps[2].specific, kGenericTextTrap);
  EXPECT_EQ(TextOf(traps[2]), "");
  // An empty text is sent as a null stream, not as a pointer to zero bytes.
  EXPECT_TRUE(traps[2].bindings.at(2).nullStream);
}

// The fifth event finds room in the event ring but not in the text ring, so it still leaves as a
// trap, with an empty text.
TEST_F(RingTest, FiveTextEventsWithFourTextSlots) {
  ASSERT_EQ(RunInChild([] {
              for (const char* text : {"one", "two", "three", "four", "five"}) ZtqGenericTrap(text);
              return 0;
            }),
            0);
  std::vector<TrapRecord> traps = DrainTraps();
  ASSERT_EQ(traps.size(), 5u);
  EXPECT_EQ(TextOf(traps[0]), "one");
  EXPECT_EQ(TextOf(traps[1]), "two");
  EXPECT_EQ(TextOf(traps[2]), "three");
  EXPECT_EQ(TextOf(traps[3]), "four");
  EXPECT_EQ(TextOf(traps[4]), "");
}

// A text event whose text found no room stays without one, even when a later
// text event's text is queued before it is consumed.
TEST_F(RingTest, ATextEventThatLostItsTextNeverTakesALaterOne) {
  for (const char* text : {"t1", "t2", "t3", "t4", "t5"}) ZtqGenericTrap(text);
  // Taking t1 frees one text slot while the event for t5, which got no slot, is still waiting.
  auto first = TakeTrap();
  ASSERT_TRUE(first);
  EXPECT_EQ(TextOf(*first), "t1");
  // t6 moves into the freed slot. Were texts simply handed to the next text event in line, t5
  // would take it and t6 would come out empty.
  ZtqGenericTrap("t6");
  std::vector<TrapRecord> traps = DrainTraps();
  ASSERT_EQ(traps.size(), 5u);
  EXPECT_EQ(TextOf(traps[0]), "t2");
  EXPECT_EQ(TextOf(traps[1]), "t3");
  EXPECT_EQ(TextOf(traps[2]), "t4");
  EXPECT_EQ(TextOf(traps[3]), "");
  EXPECT_EQ(TextOf(traps[4]), "t6");
}

// Five rounds of three make 15 texts through four slots, so the rounds begin at different slots
// and the ring wraps several times. The head moves on by one for each text taken and is not reset
// when the ring runs empty: it reads 1, 2, 3, 0, 1 and so on.
TEST_F(RingTest, TextHeadCyclesAndEveryTextArrivesOnceInOrder) {
  int next = 0;
  std::vector<DWORD> heads;
  for (int round = 0; round < 5; ++round) {
    int first = next;
    ASSERT_EQ(RunInChild([first] {
                for (int k = 0; k < 3; ++k) ZtqGenericTrap(("text " + std::to_string(first + k)).c_str());
                return 0;
              }),
              0);
    for (int k = 0; k < 3; ++k) {
      auto trap = TakeTrap();
      ASSERT_TRUE(trap);
      EXPECT_EQ(TextOf(*trap), "text " + std::to_string(next++));
      heads.push_back(sharedAgentData->texts.head);
    }
    EXPECT_FALSE(TakeTrap());
  }
  for (size_t k = 0; k < heads.size(); ++k) EXPECT_EQ(heads[k], (k + 1) % 4) << "after text " << k;
}

TEST_F(RingTest, OneEventGivesOneTrapThenFalse) {
  ASSERT_TRUE(SnmpExtensionNotify(2, 0));
  EXPECT_TRUE(TakeTrap());
  EXPECT_FALSE(TakeTrap());
}

// An event type that no trap is made of can only come from a scribbled
// section: it is dropped and the next event still leaves.
TEST_F(RingTest, AnUnknownQueuedTypeIsDroppedAndTheNextEventLeaves) {
  ASSERT_TRUE(SnmpExtensionNotify(kLowWordEvent, 1));
  ASSERT_TRUE(SnmpExtensionNotify(kLowWordEvent, 2));
  // Type 13 is one that SnmpExtensionNotify refuses, so it has to be written into the oldest slot
  // by hand.
  sharedAgentData->events.entries[sharedAgentData->events.head].eventType = 13;
  std::vector<TrapRecord> traps = DrainTraps();
  ASSERT_EQ(traps.size(), 1u);
  EXPECT_EQ(traps[0].bindings.at(2).number, 2);
}

// Uses no service fixture, so there is a machine but no started agent. ZtqGenericTrap answers 0
// here just as it does on success, so its result does not tell whether a text was queued.
TEST(RingWithoutService, NotifyFailsAndGenericTrapAnswersZero) {
  TestPrefix machine;
  std::vector<BYTE> before = SectionBytes();
  EXPECT_FALSE(SnmpExtensionNotify(kLowWordEvent, 1));
  EXPECT_EQ(ZtqGenericTrap("nobody listens"), 0);
  EXPECT_EQ(SectionBytes(), before);
}

// ---- A section that another process has scribbled over --------------------

struct Corruption {
  const char* what;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*apply)(SharedAgentData*);
};

// Steps over the limits one at a time, some by one and some by far: event heads run from 0 to 9
// and counts to 10, text heads from 0 to 3 and counts to 4, and text lengths from 0 to 384. The
// capacities are fixed, so any other value there is damage too.
const Corruption kCorruptions[] = {
    {"event head beyond capacity", [](SharedAgentData* d) { d->events.head = 57; }},
    {"event head just past the last slot", [](SharedAgentData* d) { d->events.head = 10; }},
    {"event count beyond capacity", [](SharedAgentData* d) { d->events.count = 11; }},
    {"event count huge", [](SharedAgentData* d) { d->events.count = 0xFFFFFFFF; }},
    {"event capacity changed", [](SharedAgentData* d) { d->events.capacity = 1000; }},
    {"event capacity zero", [](SharedAgentData* d) { d->events.capacity = 0; }},
    {"text head beyond capacity", [](SharedAgentData* d) { d->texts.head = 4; }},
    {"text count beyond capacity", [](SharedAgentData* d) { d->texts.count = 5; }},
    {"text capacity changed", [](SharedAgentData* d) { d->texts.capacity = 400; }},
    {"text length above 384", [](SharedAgentData* d) { d->texts.entries[d->texts.head].length = 385; }},
    {"text length huge", [](SharedAgentData* d) { d->texts.entries[d->texts.head].length = 0x7FFFFFFF; }},
    {"text length negative", [](SharedAgentData* d) { d->texts.entries[d->texts.head].length = -1; }},
};

class CorruptedSectionTest : public ServiceTest, public ::testing::WithParamInterface<Corruption> {};

// Here the consumer meets the damage first. Something is queued before it is applied, so the
// length cases hit the text that is really waiting at the head.
TEST_P(CorruptedSectionTest, IsSurvivedAndTheNextEventsTravelNormally) {
  ASSERT_EQ(ZtqGenericTrap("pending"), 0);
  ASSERT_TRUE(SnmpExtensionNotify(kLowWordEvent, 3));
  GetParam().apply(&*sharedAgentData);

  // The consumer either finds the section sound enough for the pending event
  // or discards what is pending; it never reads past a ring.
  std::vector<TrapRecord> traps = DrainTraps();
  for (const TrapRecord& trap : traps) {
    ASSERT_GE(trap.bindings.size(), 3u);
    EXPECT_LE(trap.bindings[2].Text().size(), 384u);
  }
  // Finding the damage must also put the fixed capacities back, or the ring arithmetic of the next
  // producer would rest on the bad value.
  EXPECT_EQ(sharedAgentData->events.capacity, 10u);
  EXPECT_EQ(sharedAgentData->texts.capacity, 4u);
  std::ifstream log(prefix->path() + "/event.log");
  std::stringstream logText;
  logText << log.rdbuf();
  EXPECT_NE(logText.str().find("Shared event section inconsistent"), std::string::npos)
      << "no diagnostic in the machine's event log: " << logText.str();

  ASSERT_EQ(RunInChild([] {
              ZtqGenericTrap("after");
              return SnmpExtensionNotify(kLowWordEvent, 9) ? 0 : 1;
            }),
            0);
  traps = DrainTraps();
  // Exactly two: nothing of what was pending before the repair may turn up behind the new events.
  ASSERT_EQ(traps.size(), 2u);
  EXPECT_EQ(TextOf(traps[0]), "after");
  EXPECT_EQ(traps[1].bindings.at(2).number, 9);
}

// Here a producer in another process meets the damage before any consumer has run. Two traps must
// come out, so entries that a false count merely claimed may not appear as events.
TEST_P(CorruptedSectionTest, IsSurvivedByAProducer) {
  GetParam().apply(&*sharedAgentData);
  ASSERT_EQ(RunInChild([] {
              ZtqGenericTrap("fresh");
              return SnmpExtensionNotify(kLowWordEvent, 4) ? 0 : 1;
            }),
            0);
  std::vector<TrapRecord> traps = DrainTraps();
  ASSERT_EQ(traps.size(), 2u);
  EXPECT_EQ(TextOf(traps[0]), "fresh");
  EXPECT_EQ(traps[1].bindings.at(2).number, 4);
}

INSTANTIATE_TEST_SUITE_P(Cases, CorruptedSectionTest, ::testing::ValuesIn(kCorruptions),
                         [](const auto& info) {
                           std::string name;
                           // Test names may hold only letters, digits and underscores, so the
                           // blanks are replaced: "event capacity zero" becomes
                           // event_capacity_zero.
                           for (const char* c = info.param.what; *c; ++c) name += std::isalnum(*c) ? *c : '_';
                           return name;
                         });

}  // namespace
}  // namespace ztq::test
