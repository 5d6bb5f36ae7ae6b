// The seven handlers of the numbered hardware tables over small profiles.
#include <cstring>

#include "maker/ztqhci.h"
#include "providers/hardware/numbered_tables.h"
#include "tests/providers/hardware/tables_fixture.h"

namespace ztq::test {
namespace {

constexpr BYTE I = ASN_INTEGER;
constexpr BYTE S = ASN_OCTETSTRING;

// Columns over record 0 with one index. The code goes into the row's cell and selects the
// conversion, 0 leaving the field as read.
TestColumn Processor(UINT c, INT offset, INT length, BYTE type, UINT code) {
  return TestColumn({1, 2, 2, 1, 1, c}, NumberedTableHandler, 0, offset, length, type, 1).Cell(code);
}
// The record is a parameter because this table mixes columns of records 0 and 3. An instance is
// named by the slot and a second index that is 0.
TestColumn Slot(UINT c, INT record, INT offset, INT length, BYTE type, UINT code) {
  return TestColumn({1, 2, 2, 2, 1, c}, SlotTableHandler, record, offset, length, type, 2).Cell(code);
}
// Columns over record 1, named by a slot and a second index that starts at 1.
TestColumn SlotPairColumn(UINT c, INT offset, INT length, UINT code) {
  return TestColumn({1, 2, 2, 3, 1, c}, SlotPairTableHandler, 1, offset, length, I, 2).Cell(code);
}
// This handler takes its conversion from the text key, not from a cell code; the empty key leaves
// the field as read.
TestColumn Record35(UINT c, INT offset, INT length, BYTE type, const char* key) {
  return TestColumn({2, 2, 10, 2, 1, c}, OneBasedTableHandler, 35, offset, length, type, 1).Column(key);
}
TestColumn Record42(UINT c, INT offset, INT length, BYTE type, UINT code) {
  return TestColumn({1, 2, 14, 1, 1, c}, OneBasedClearedTableHandler, 42, offset, length, type, 1).Cell(code);
}

// ---- NumberedTableHandler -------------------------------------------------

class ProcessorTableTest : public HardwareTablesTest {
 protected:
  // Instance 1 is a gap inside the table. Instance 7 lies beyond the range GETNEXT covers but can
  // be read by GET, so the two request types can be told apart. It has no other fields than its
  // speed.
  void SetUp() override {
    profile.Number(0, 0).U32(0, 0x11111111).U8(4, 0xA7).U32(6, 1000).Text(10, 128, "first").U8(139, 9)
        .Text(140, 81, "GenuineIntel");
    profile.Number(0, 2).U32(0, 0x22222222).U8(4, 0x35).U32(6, 2000).Text(10, 128, "third").U8(139, 8)
        .Text(140, 81, "AuthenticAMD");
    profile.Number(0, 7).U32(6, 7000);
    Install();
  }
};

// With no index the answer is instance 0 with 1000. From 0, instance 1 is missing and the search
// goes on to 2 with 2000. From 2 the column ends, although instance 7 exists.
TEST_F(ProcessorTableTest, GetNextWithoutIndexAnswersTheFirstInstanceAndSkipsGaps) {
  TestColumn speed = Processor(2, 6, 4, I, 0);
  Answer first = GetNext(speed, {});
  ASSERT_EQ(first.status, 0u);
  EXPECT_EQ(first.index, Index{0});
  EXPECT_EQ(first.number, 1000);
  Answer second = GetNext(speed, {0});
  ASSERT_EQ(second.status, 0u);
  EXPECT_EQ(second.index, Index{2});
  EXPECT_EQ(second.number, 2000);
  EXPECT_EQ(GetNext(speed, {2}).status, MIB_TRY_NEXT);
  EXPECT_EQ(WalkColumn(speed), (std::vector<Index>{{0}, {2}}));
}

// Adding 1 to 0xFFFFFFFF in 32 bits gives 0, so a handler that did so unchecked would start the
// table again. When the column ends, the binding must also keep its name.
TEST_F(ProcessorTableTest, GetNextAtOrBeyondTheLastInstanceEndsTheColumn) {
  TestColumn speed = Processor(2, 6, 4, I, 0);
  for (UINT n : {3u, 4u, 7u, 0xFFFFFFFFu}) {
    Answer answer = GetNext(speed, {n});
    EXPECT_EQ(answer.status, MIB_TRY_NEXT) << n;
    EXPECT_FALSE(answer.renamed) << n;
  }
}

// GET does not apply the GETNEXT range: 7 is answered with its 7000, and 1 and 8 give noSuchName
// because the profile lacks them.
TEST_F(ProcessorTableTest, GetIsPassedToTheLibraryForAnyInstance) {
  TestColumn speed = Processor(2, 6, 4, I, 0);
  Answer seven = Get(speed, {7});
  EXPECT_EQ(seven.status, 0u);
  EXPECT_EQ(seven.number, 7000);
  EXPECT_FALSE(seven.renamed);
  EXPECT_EQ(Get(speed, {1}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  EXPECT_EQ(Get(speed, {8}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
}

// The instance is 0 or 2, the two that have all fields. Code 12 keeps the low four bits, so 0xA7
// gives 7 and 0x35 gives 5. Code 6 answers the instance number plus one, 3 for instance 2. Code 5
// works from the vendor text, although its row names offset 0, and an unlisted code such as 99
// leaves the byte unchanged.
TEST_F(ProcessorTableTest, ConversionCodes) {
  struct Case {
    UINT c;
    INT offset, length;
    UINT code;
    UINT instance;
    LONG expected;
  } cases[] = {
      {1, 5, 1, 2, 2, 2},             // instance number
      {4, 0, 4, 0, 2, 0x22222222},    // field as read
      {5, 4, 1, 12, 0, 7},            // 0xA7: low four bits
      {5, 4, 1, 12, 2, 5},            // 0x35
      {6, 139, 1, 1, 0, 9},           // code 1: none
      {7, 139, 1, 4, 0, 0},           // 0
      {8, 0, 4, 5, 0, 2},             // vendor: intel
      {8, 0, 4, 5, 2, 3},             // vendor: amd
      {9, 5, 1, 6, 2, 3},             // instance number + 1
      {10, 139, 1, 99, 2, 8},         // unknown code: none
  };
  for (const Case& c : cases) {
    TestColumn column = Processor(c.c, c.offset, c.length, I, c.code);
    Answer got = Get(column, {c.instance});
    EXPECT_EQ(got.status, 0u) << "column " << c.c;
    EXPECT_EQ(got.number, c.expected) << "column " << c.c << " instance " << c.instance;
    // For instance 0 the subtraction wraps to 0xFFFFFFFF, and that answer is not checked. For
    // instance 2 the request starts at 1, an index that does not itself exist, and must still find
    // 2.
    Answer next = GetNext(column, {c.instance - 1});
    if (c.instance == 2) {
      EXPECT_EQ(next.index, Index{2});
      EXPECT_EQ(next.number, c.expected) << "GETNEXT column " << c.c;
    }
  }
}

// Code 7 answers -1 instead of the number stored at offset 0, 0x11111111 in instance 0. It still
// needs an instance: 1 is missing and gives noSuchName.
TEST_F(ProcessorTableTest, OperatingSystemProcessorTableAnswersMinusOne) {
  TestColumn index({11, 2, 3, 1, 1, 1}, NumberedTableHandler, 0, 5, 1, I, 1);
  index.Cell(2);
  TestColumn load({11, 2, 3, 1, 1, 3}, NumberedTableHandler, 0, 0, 4, I, 1);
  load.Cell(7);
  EXPECT_EQ(Get(index, {2}).number, 2);
  Answer first = GetNext(load, {});
  EXPECT_EQ(first.index, Index{0});
  EXPECT_EQ(first.number, -1);
  EXPECT_EQ(Get(load, {1}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
}

// The text of instance 1 fills all 128 bytes and leaves no zero inside the field. CallHandler
// fills the buffer with a nonzero byte first, so reading beyond the width would add characters and
// fail the comparison.
TEST_F(ProcessorTableTest, TextColumnEndsAtItsWidth) {
  profile.Number(0, 1).Text(10, 128, std::string(128, 'x'));
  Install();
  TestColumn name = Processor(3, 10, 128, S, 0);
  EXPECT_EQ(Get(name, {0}).Text(), "first");
  EXPECT_EQ(Get(name, {1}).Text(), std::string(128, 'x'));
}

// ---- ProcessorVendorCode ---------------------------------------------------

class VendorCodeTest : public HardwareTablesTest {
 protected:
  // Sets the vendor text of instance 0 and returns the code computed from it. Repeated calls add
  // another text field at the same offset; each one is 81 bytes wide with zeros behind the text,
  // so a short text leaves nothing of a longer one before it. The buffer receives the code in its
  // first bytes, and memcpy reads it without assuming alignment.
  DWORD CodeOf(const std::string& text) {
    profile.Number(0, 0).Text(140, 81, text);
    Install();
    BYTE buffer[kValueBufferSize];
    std::memset(buffer, kBufferFill, sizeof buffer);
    ProcessorVendorCode(buffer, 0);
    DWORD code;
    std::memcpy(&code, buffer, sizeof code);
    return code;
  }
};

// The text that contains the names for both code 2 and code 3 gives 2, so code 2 takes precedence.
// The names for code 4 count only with a blank behind them: "ti 486" matches, while "made by ti"
// ends without one and gives 1. The empty text gives 1 as well.
TEST_F(VendorCodeTest, VendorTextsInAnyCase) {
  struct Case {
    const char* text;
    DWORD code;
  } cases[] = {
      {"GenuineIntel", 2}, {"genuineintel", 2},      {"AMD and INTEL", 2}, {"AuthenticAMD", 3},
      {"amd", 3},          {"CyrixInstead", 3},      {"cYrIx", 3},         {"ti 486", 4},
      {"Texas TI chip", 4}, {"NexGen Nx586", 4},     {"nexgen ", 4},       {"made by ti", 1},
      {"NexGen", 1},       {"", 1},                  {"UMC UMC UMC", 1},   {"Centaur", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(CodeOf(c.text), c.code) << '"' << c.text << '"';
}

// In the first part 76 dashes and 5 letters make exactly 81 bytes, so the whole name is found. In
// the second part the name starts one byte later, its last letter is byte 81, and the search sees
// four of the five letters, which gives 1.
TEST_F(VendorCodeTest, OnlyTheFirst81BytesAreSearched) {
  std::string inside(76, '-');
  inside += "INTEL";  // bytes 76 to 80
  EXPECT_EQ(CodeOf(inside), 2u);
  profile = HardwareProfile();
  std::vector<uint8_t> beyond(90, '-');
  std::memcpy(beyond.data() + 77, "INTEL", 5);  // bytes 77 to 81: cut after 81 bytes
  // Bytes is used instead of Text because the 90 bytes have to reach beyond the 81-byte field.
  profile.Number(0, 0).Bytes(140, beyond);
  Install();
  BYTE buffer[kValueBufferSize];
  ProcessorVendorCode(buffer, 0);
  DWORD code;
  std::memcpy(&code, buffer, sizeof code);
  EXPECT_EQ(code, 1u);
}

// A processor whose vendor text cannot be read has vendor code 1, whatever the
// buffer held before.
TEST_F(VendorCodeTest, UnreadableVendorTextGivesOther) {
  // Nothing was added to the profile, so instance 5 cannot be read. Searching the old buffer
  // content would give 2.
  Install();
  BYTE buffer[kValueBufferSize];
  std::memset(buffer, 0, sizeof buffer);
  std::memcpy(buffer, "GenuineIntel", 12);
  ProcessorVendorCode(buffer, 5);
  DWORD code;
  std::memcpy(&code, buffer, sizeof code);
  EXPECT_EQ(code, 1u);
}

// ---- SlotTableHandler ------------------------------------------------------

class SlotTableTest : public HardwareTablesTest {
 protected:
  // Slot 2 is missing from both records. The base numbers 100, 600 and 4800 show which record and
  // field an answer was read from, and the last digit shows the slot.
  void SetUp() override {
    for (UINT s : {0u, 1u, 3u}) {
      profile.Number(0, s).U32(0, 100 + s).U32(6, 600 + s);
      profile.Number(3, s).Text(0, 48, "slot " + std::to_string(s)).U32(48, 4800 + s);
    }
    Install();
  }
};

// The second index has to be 0: {1, 1} gives noSuchName although slot 1 exists, and {2, 0} does so
// because slot 2 is missing. Slot 3 behind the gap can still be read by GET.
TEST_F(SlotTableTest, GetNamesSlotAndZero) {
  TestColumn bus = Slot(6, 3, 48, 4, I, 0);
  EXPECT_EQ(Get(bus, {1, 0}).number, 4801);
  EXPECT_EQ(Get(bus, {1, 1}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  EXPECT_EQ(Get(bus, {2, 0}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  EXPECT_EQ(Get(bus, {3, 0}).number, 4803);
}

// A bare slot comes before that slot's own instance, so {1} leads to {1, 0}. With a second index
// present the candidate is the next slot, so {1, 0} and {1, 7, 9} both try slot 2 and end there.
// From {3, 0} and {4} no slot is left to try.
TEST_F(SlotTableTest, GetNextTriesOneCandidateAndEndsAtTheFirstGap) {
  TestColumn bus = Slot(6, 3, 48, 4, I, 0);
  Answer none = GetNext(bus, {});
  EXPECT_EQ(none.index, (Index{0, 0}));
  Answer one = GetNext(bus, {1});
  EXPECT_EQ(one.index, (Index{1, 0}));
  EXPECT_EQ(one.number, 4801);
  EXPECT_EQ(GetNext(bus, {0, 0}).index, (Index{1, 0}));
  // Slot 2 is absent: the table ends there although slot 3 exists.
  EXPECT_EQ(GetNext(bus, {1, 0}).status, MIB_TRY_NEXT);
  EXPECT_EQ(GetNext(bus, {1, 7, 9}).status, MIB_TRY_NEXT);
  EXPECT_EQ(GetNext(bus, {3}).index, (Index{3, 0}));
  EXPECT_EQ(GetNext(bus, {3, 0}).status, MIB_TRY_NEXT);
  EXPECT_EQ(GetNext(bus, {4}).status, MIB_TRY_NEXT);
  EXPECT_EQ(WalkColumn(bus), (std::vector<Index>{{0, 0}, {1, 0}}));
}

// Speed and head come from record 0, the other columns from record 3. The column of length 0 has
// no data to read but still answers noError with its own type.
TEST_F(SlotTableTest, ColumnsOfBothRecords) {
  TestColumn slotNumber = Slot(1, 3, 48, 4, I, 2);
  TestColumn nothing = Slot(2, 3, 0, 0, I, 0);
  TestColumn speed = Slot(3, 0, 6, 4, I, 0);
  TestColumn name = Slot(4, 3, 0, 48, S, 0);
  TestColumn head = Slot(5, 0, 0, 4, I, 0);
  // Code 2 replaces the first byte only: 4803 is 0x12C3, so slot 3 gives 0x1203.
  EXPECT_EQ(Get(slotNumber, {3, 0}).number, 0x1203);
  Answer empty = Get(nothing, {1, 0});
  EXPECT_EQ(empty.status, 0u);
  EXPECT_EQ(empty.asnType, I);
  EXPECT_EQ(Get(speed, {1, 0}).number, 601);
  EXPECT_EQ(Get(name, {0, 0}).Text(), "slot 0");
  EXPECT_EQ(GetNext(head, {0}).number, 100);
}

// Presence is checked in the column's own record. Slot 2 now exists in record 0 only, so the speed
// column moves on to {2, 0} while the bus column still ends after slot 1.
TEST_F(SlotTableTest, SlotOfRecord0WithoutItsRecord3IsAbsent) {
  profile.Number(0, 2);
  Install();
  TestColumn bus = Slot(6, 3, 48, 4, I, 0);
  TestColumn speed = Slot(3, 0, 6, 4, I, 0);
  EXPECT_EQ(Get(bus, {2, 0}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  EXPECT_EQ(GetNext(bus, {1, 0}).status, MIB_TRY_NEXT);
  EXPECT_EQ(GetNext(speed, {1, 0}).index, (Index{2, 0}));
}

// ---- SlotPairTableHandler --------------------------------------------------

class SlotPairTest : public HardwareTablesTest {
 protected:
  // The second number of a key counts from 0, and the instance names it one higher: the pair 0, 2
  // is answered as {0, 3}.
  void SetUp() override {
    // Gaps at both levels: slot 1 has no pair, slot 0 lacks its second pair.
    profile.Pair(1, 0, 0).U32(0, 10).U32(4, 40).U8(8, 80);
    profile.Pair(1, 0, 2).U32(0, 12).U32(4, 42).U8(8, 82);
    profile.Pair(1, 2, 1).U32(0, 21).U32(4, 51).U8(8, 91);
    profile.Pair(1, 4, 0).U32(0, 99);  // beyond slot 3: never listed
    Install();
  }
};

// From {0, 1} the candidate {0, 2} is missing, so {0, 3} follows. Slot 1 has no pairs, and in slot
// 2 the first one is missing, which leads to {2, 2}. A bare {2} starts at the beginning of slot 2,
// and {0, 0} lies before the first pair of slot 0.
TEST_F(SlotPairTest, WalkPassesOverGapsAndEndsAfterSlot3) {
  TestColumn field = SlotPairColumn(3, 0, 4, 0);
  EXPECT_EQ(WalkColumn(field), (std::vector<Index>{{0, 1}, {0, 3}, {2, 2}}));
  EXPECT_EQ(GetNext(field, {0, 3}).index, (Index{2, 2}));
  EXPECT_EQ(GetNext(field, {2}).index, (Index{2, 2}));
  EXPECT_EQ(GetNext(field, {2, 2}).status, MIB_TRY_NEXT);
  EXPECT_EQ(GetNext(field, {0, 0}).index, (Index{0, 1}));
}

// {2, 2} reads the pair 2, 1 and gives 21. A second index of 0 has no key below it and gives
// noSuchName, and {0, 2} would be the pair 0, 1, which is missing.
TEST_F(SlotPairTest, GetNamesPairWithSecondIndexMinusOne) {
  TestColumn field = SlotPairColumn(3, 0, 4, 0);
  EXPECT_EQ(Get(field, {0, 1}).number, 10);
  EXPECT_EQ(Get(field, {2, 2}).number, 21);
  EXPECT_EQ(Get(field, {0, 0}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  EXPECT_EQ(Get(field, {0, 2}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  EXPECT_EQ(Get(field, {4, 1}).number, 99);  // a GET is passed to the library
}

// With a pair in slot 1, the search after {0, 3} goes to that slot and starts its second index at
// 1 again, which gives {1, 1}.
TEST_F(SlotPairTest, GetNextFromTheLastSecondMovesToTheNextSlot) {
  profile.Pair(1, 1, 0).U32(0, 11);
  Install();
  TestColumn field = SlotPairColumn(3, 0, 4, 0);
  Answer answer = GetNext(field, {0, 3});
  EXPECT_EQ(answer.index, (Index{1, 1}));
  EXPECT_EQ(answer.number, 11);
}

// Code 1 answers the slot and code 2 the second index as named in the request, so {0, 3} gives 3
// and not the 2 of the key. Code 3 answers 1 where the field holds 51, and code 0 leaves the field
// as read. The last column reads a single byte.
TEST_F(SlotPairTest, ConversionCodes) {
  TestColumn slot = SlotPairColumn(1, 0, 4, 1);
  TestColumn second = SlotPairColumn(2, 0, 4, 2);
  TestColumn one = SlotPairColumn(5, 4, 4, 3);
  TestColumn plain = SlotPairColumn(4, 4, 4, 0);
  TestColumn small = SlotPairColumn(6, 8, 1, 0);
  EXPECT_EQ(Get(slot, {2, 2}).number, 2);
  EXPECT_EQ(Get(second, {0, 3}).number, 3);
  EXPECT_EQ(GetNext(second, {0, 1}).number, 3);
  EXPECT_EQ(Get(one, {2, 2}).number, 1);
  EXPECT_EQ(Get(plain, {2, 2}).number, 51);
  EXPECT_EQ(Get(small, {0, 3}).number, 82);
}

// A sub-identifier above 255 lies after every instance a byte key can name;
// read as its low byte it would name an earlier instance and the answer would
// go backwards.
TEST_F(SlotPairTest, GetNextNeverAnswersAnEarlierIdentifier) {
  TestColumn field = SlotPairColumn(3, 0, 4, 0);
  // The low byte of 256 is 0, so {256} taken as a byte would be slot 0 and the answer would be {0,
  // 1}. For {0, 256} the rest of slot 0 is passed and slot 1 is empty, which leaves {2, 2}.
  EXPECT_EQ(GetNext(field, {256}).status, MIB_TRY_NEXT);
  EXPECT_EQ(GetNext(field, {0, 256}).index, (Index{2, 2}));
  TestColumn bus = Slot(6, 3, 48, 4, I, 0);
  EXPECT_EQ(GetNext(bus, {256, 0}).status, MIB_TRY_NEXT);
  EXPECT_EQ(GetNext(bus, {256}).status, MIB_TRY_NEXT);
}

// ---- ProbeIndexHandler, ProbeValueHandler ---------------------------------

TEST_F(HardwareTablesTest, ProbeTableHidesZeroAndAnswersValuePlusOne) {
  // A stored 0 hides the instance from both columns, while a stored 5 is answered as 6. Instance 0
  // exists in the record here, so its absence from the answers comes from its value.
  profile.Number(2, 0).U32(0, 0);
  profile.Number(2, 1).U32(0, 5);
  Install();
  TestColumn index({1, 2, 11, 1, 1, 1}, ProbeIndexHandler, 2, 0, 4, I, 1);
  TestColumn value({1, 2, 11, 1, 1, 2}, ProbeValueHandler, 2, 0, 4, I, 1);
  EXPECT_EQ(Get(value, {0}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  EXPECT_EQ(Get(index, {0}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  EXPECT_EQ(Get(value, {1}).number, 6);
  EXPECT_EQ(Get(index, {1}).number, 1);
  for (TestColumn* column : {&index, &value}) {
    EXPECT_EQ(GetNext(*column, {}).index, Index{1});
    EXPECT_EQ(GetNext(*column, {0}).index, Index{1});
    EXPECT_EQ(GetNext(*column, {1}).status, MIB_TRY_NEXT);
  }
  EXPECT_EQ(GetNext(value, {}).number, 6);
  // ProbeRecord2 gives the stored value plus one, and 0 stands for both a hidden instance and a
  // missing one such as 2.
  EXPECT_EQ(ProbeRecord2(0), 0u);
  EXPECT_EQ(ProbeRecord2(1), 6u);
  EXPECT_EQ(ProbeRecord2(2), 0u);
}

// With nonzero values in both instances neither is hidden, and the walk starts at 0, whose stored
// 1 is answered as 2.
TEST_F(HardwareTablesTest, ProbeTableWithBothInstances) {
  profile.Number(2, 0).U32(0, 1);
  profile.Number(2, 1).U32(0, 2);
  Install();
  TestColumn value({1, 2, 11, 1, 1, 2}, ProbeValueHandler, 2, 0, 4, I, 1);
  EXPECT_EQ(WalkColumn(value), (std::vector<Index>{{0}, {1}}));
  EXPECT_EQ(GetNext(value, {}).number, 2);
}

// ---- OneBasedTableHandler (record 35) --------------------------------------

class Record35Test : public HardwareTablesTest {
 protected:
  // The internal numbers 0, 2 and 3 become instances 1, 3 and 4, with a gap at instance 2.
  // Instance 3 holds 9 in byte 143, so its index cannot be confused with that field.
  void SetUp() override {
    profile.Number(35, 0).Text(20, 20, "zero").Bytes(40, {'A', 'B', 'C', 'D', 'E', 'F', 'G'}).U8(143, 7);
    profile.Number(35, 2).Text(20, 20, "two").U32(106, 0xFFFFFFFF).U8(143, 9);
    profile.Number(35, 3).Text(20, 20, "three");
    Install();
  }
};

// Instance 0 has no internal number below it, so GET gives noSuchName, while GETNEXT from 0
// answers 1. From 1 the gap at 2 is passed over, and the text "two" confirms that instance 3 reads
// internal number 2.
TEST_F(Record35Test, InstancesAreInternalNumbersPlusOne) {
  TestColumn name = Record35(2, 20, 20, S, "");
  EXPECT_EQ(WalkColumn(name), (std::vector<Index>{{1}, {3}, {4}}));
  EXPECT_EQ(GetNext(name, {0}).index, Index{1});
  EXPECT_EQ(GetNext(name, {1}).index, Index{3});
  EXPECT_EQ(GetNext(name, {1}).Text(), "two");
  EXPECT_EQ(GetNext(name, {4}).status, MIB_TRY_NEXT);
  EXPECT_EQ(GetNext(name, {5}).status, MIB_TRY_NEXT);
  EXPECT_EQ(Get(name, {3}).Text(), "two");
  EXPECT_EQ(Get(name, {2}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  EXPECT_EQ(Get(name, {0}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
}

// Key "u" answers the instance number, 3, where the empty key answers the stored 9. Key "x" swaps
// the first two bytes and leaves the other five, so ABCDEFG becomes BACDEFG. The four bytes of
// 0xFFFFFFFF come back as -1 because the answer is signed.
TEST_F(Record35Test, ColumnKeysConvert) {
  TestColumn index = Record35(1, 143, 1, I, "u");
  TestColumn date = Record35(6, 40, 7, S, "x").Fixed(7);
  TestColumn plain = Record35(9, 143, 1, I, "");
  TestColumn wide = Record35(11, 106, 4, I, "");
  EXPECT_EQ(Get(index, {3}).number, 3);
  EXPECT_EQ(GetNext(index, {1}).number, 3);
  EXPECT_EQ(Get(plain, {3}).number, 9);
  EXPECT_EQ(Get(date, {1}).Text(), "BACDEFG");
  EXPECT_EQ(Get(wide, {3}).number, -1);
}

// ---- OneBasedClearedTableHandler (record 42) -------------------------------

TEST_F(HardwareTablesTest, Record42CountsAMissingInstanceAsPresent) {
  // Internal numbers 0 and 2 are in the profile, which are instances 1 and 3. Instance 4 is
  // missing just like 2, so it is listed too, and the walk ends after it because GETNEXT goes no
  // further.
  profile.Number(42, 0).Text(0, 80, "bank A").U32(360, 1234).U16(364, 5).U8(374, 3);
  profile.Number(42, 2).Text(320, 40, "dimm").FailWith(7);
  Install();
  TestColumn index = Record42(1, 360, 4, I, 1);
  TestColumn size = Record42(4, 360, 4, I, 0);
  TestColumn type = Record42(2, 374, 1, I, 0);
  TestColumn label = Record42(10, 0, 80, S, 0);
  TestColumn part = Record42(3, 320, 40, S, 0);
  // Instance 2 (internal 1) does not exist: the read answers 10, which counts
  // as success with the value cleared. Instance 3 fails with 7 and is absent.
  EXPECT_EQ(WalkColumn(size), (std::vector<Index>{{1}, {2}, {4}}));
  EXPECT_EQ(Get(size, {1}).number, 1234);
  EXPECT_EQ(Get(size, {2}).number, 0);
  EXPECT_EQ(Get(type, {2}).number, 0);
  EXPECT_EQ(Get(size, {3}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  // The index column answers the instance number even where the record has no data.
  EXPECT_EQ(Get(index, {2}).number, 2);
  EXPECT_EQ(GetNext(index, {}).number, 1);
  // Instance 3 fails to read and is passed over, so 4 follows 2.
  EXPECT_EQ(GetNext(index, {2}).index, Index{4});
  EXPECT_EQ(GetNext(index, {2}).number, 4);
  EXPECT_EQ(GetNext(index, {0}).index, Index{1});
  EXPECT_EQ(GetNext(index, {4}).status, MIB_TRY_NEXT);
  EXPECT_EQ(Get(label, {1}).Text(), "bank A");
  EXPECT_EQ(Get(part, {4}).Text(), "");
}

// When the library writes nothing, the value is 0 or the empty text and never
// what an earlier request left in the value buffer.
TEST_F(HardwareTablesTest, Record42MissingInstanceNeverShowsAnEarlierValue) {
  // All four calls share one buffer that is filled once, so what one request leaves is there for
  // the next. The four bytes of 0x01020304 are all nonzero, so any byte left over would change the
  // expected 0.
  profile.Number(42, 0).Text(0, 80, "bank A").U32(368, 0x01020304);
  Install();
  TestColumn label = Record42(10, 0, 80, S, 0);
  TestColumn speed = Record42(6, 368, 4, I, 0);
  BYTE buffer[kValueBufferSize];
  std::memset(buffer, kBufferFill, sizeof buffer);
  EXPECT_EQ(CallHandler(label, kRequestGet, {1}, buffer).Text(), "bank A");
  EXPECT_EQ(CallHandler(label, kRequestGet, {2}, buffer).Text(), "");
  EXPECT_EQ(CallHandler(speed, kRequestGet, {1}, buffer).number, 0x01020304);
  EXPECT_EQ(CallHandler(speed, kRequestGet, {3}, buffer).number, 0);
}

// ---- every handler ---------------------------------------------------------

TEST_F(HardwareTablesTest, OtherRequestTypesAnswerGenErr) {
  // Each record gets the instance the handlers would need, so the error cannot come from a missing
  // one. Record 2 holds 1 because a stored 0 would hide the instance.
  profile.Number(0, 0);
  profile.Number(3, 0);
  profile.Pair(1, 0, 0);
  profile.Number(2, 0).U32(0, 1);
  profile.Number(35, 0);
  profile.Number(42, 0);
  Install();
  std::vector<TestColumn> columns = {
      Processor(2, 6, 4, I, 0),
      Slot(6, 3, 48, 4, I, 0),
      SlotPairColumn(3, 0, 4, 0),
      TestColumn({1, 2, 11, 1, 1, 1}, ProbeIndexHandler, 2, 0, 4, I, 1),
      TestColumn({1, 2, 11, 1, 1, 2}, ProbeValueHandler, 2, 0, 4, I, 1),
      Record35(2, 20, 20, S, ""),
      Record42(4, 360, 4, I, 0),
  };
  for (TestColumn& column : columns) {
    for (UINT type : {static_cast<UINT>(SNMP_PDU_SET), 0u, 165u}) {
      // The same index {0, 1} is sent to tables with one index and with two; it names an existing
      // slot pair, so for that table the request type is the one thing left to refuse.
      Answer answer = CallHandler(column, type, {0, 1});
      EXPECT_EQ(answer.status, static_cast<UINT>(SNMP_ERRORSTATUS_GENERR)) << column.oid[3] << " type " << type;
      EXPECT_FALSE(answer.renamed);
    }
  }
}

}  // namespace
}  // namespace ztq::test
