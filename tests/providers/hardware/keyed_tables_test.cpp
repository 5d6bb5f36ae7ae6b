// The column-keyed tables: "E" (record 15), "F" (record 9), and the "R" and
// "G" tables over record 5, and the record-5 condition.
#include "providers/hardware/keyed_tables.h"
#include "providers/hardware/record_conditions.h"
#include "tests/providers/hardware/tables_fixture.h"

namespace ztq::test {
namespace {

constexpr BYTE I = ASN_INTEGER;
constexpr BYTE S = ASN_OCTETSTRING;
constexpr UINT kNoSuchName = SNMP_ERRORSTATUS_NOSUCHNAME;

// The row has one index, and the letter goes into its column key, which the handlers use to choose
// a bound or a conversion.
TestColumn Keyed(std::vector<UINT> oid, MibHandler handler, INT record, INT offset, INT length, BYTE type,
                 const char* letter) {
  return TestColumn(std::move(oid), handler, record, offset, length, type, 1).Column(letter);
}
TestColumn EIndex() { return Keyed({1, 2, 9, 1, 1, 1}, KeyedIndexHandler, 15, 0, 4, I, "E"); }
// The row spans 40 bytes but answers an integer, taken from the start of the field;
// LeadingNumberOfALongerRead pins down how.
TestColumn ENumber() { return Keyed({1, 2, 9, 1, 1, 2}, KeyedFieldHandler, 15, 6, 40, I, "E").Kind(5); }
TestColumn EText() { return Keyed({1, 2, 9, 1, 1, 3}, KeyedFieldHandler, 15, 125, 128, S, "E"); }
TestColumn FIndex() { return Keyed({1, 2, 10, 1, 1, 1}, KeyedIndexHandler, 9, 0, 4, I, "F"); }
TestColumn FNumber() { return Keyed({1, 2, 10, 1, 1, 2}, KeyedFieldHandler, 9, 6, 40, I, "F").Kind(5); }
TestColumn FText() { return Keyed({1, 2, 10, 1, 1, 3}, KeyedFieldHandler, 9, 125, 128, S, "F"); }
TestColumn RIndex() { return Keyed({1, 2, 12, 1, 1, 1}, KeyedIndexHandler, 5, 0, 4, I, "R"); }
TestColumn RField(UINT c, INT offset, INT length) {
  return Keyed({1, 2, 12, 1, 1, c}, Record5FieldHandler, 5, offset, length, I, "R");
}
TestColumn GIndex() { return Keyed({14, 2, 2, 1, 1, 1}, KeyedIndexHandler, 5, 0, 4, I, "G"); }
// The letter is a parameter here because Record5FieldHandler converts differently for "s", "A",
// "j", "U", "S" and "T".
TestColumn GField(UINT c, INT offset, INT length, BYTE type, const char* letter) {
  return Keyed({14, 2, 2, 1, 1, c}, Record5FieldHandler, 5, offset, length, type, letter);
}

// ---- "E" and "F" -----------------------------------------------------------

class RecordTablesTest : public HardwareTablesTest {
 protected:
  // Both records get instances 0 to 3, so a walk that ends at 2 is ended by its letter and not by
  // a gap. Byte 0 is 1 because an instance with 0 there counts as absent. The values start at 100
  // and 200, so reading the wrong record shows.
  void SetUp() override {
    for (UINT n = 0; n <= 3; ++n) {
      profile.Number(15, n).U8(0, 1).U16(6, 100 + n).Text(125, 128, "fan " + std::to_string(n));
      profile.Number(9, n).U8(0, 1).U16(6, 200 + n).Text(125, 128, "probe " + std::to_string(n));
    }
    Install();
  }
};

// GETNEXT goes up to instance 3 for "E" and up to 2 for "F", the same numbers KeyedBound gives.
// From index 2 the "E" column therefore answers 3, while "F" is finished.
TEST_F(RecordTablesTest, LettersBoundTheInstances) {
  EXPECT_EQ(GetNext(FIndex(), {2}).status, MIB_TRY_NEXT);
  EXPECT_EQ(GetNext(FNumber(), {2}).status, MIB_TRY_NEXT);
  EXPECT_EQ(GetNext(EIndex(), {2}).index, Index{3});
  EXPECT_EQ(GetNext(EIndex(), {3}).status, MIB_TRY_NEXT);
  TestColumn f = FText();
  TestColumn e = EText();
  EXPECT_EQ(WalkColumn(f), (std::vector<Index>{{0}, {1}, {2}}));
  EXPECT_EQ(WalkColumn(e), (std::vector<Index>{{0}, {1}, {2}, {3}}));
  // The bound applies to GETNEXT only: a GET is passed to the library.
  EXPECT_EQ(Get(FText(), {3}).Text(), "probe 3");
}

TEST_F(RecordTablesTest, IndexAndFieldValues) {
  Answer index = GetNext(EIndex(), {1});
  EXPECT_EQ(index.index, Index{2});
  EXPECT_EQ(index.number, 2);
  EXPECT_EQ(Get(EIndex(), {3}).number, 3);
  EXPECT_EQ(Get(ENumber(), {1}).number, 101);
  // With no index GETNEXT starts at instance 0, whose number is 100 + 0.
  EXPECT_EQ(GetNext(ENumber(), {}).number, 100);
  EXPECT_EQ(GetNext(ENumber(), {}).asnType, I);
  EXPECT_EQ(Get(FText(), {2}).Text(), "probe 2");
  EXPECT_EQ(GetNext(FText(), {0}).Text(), "probe 1");
}

// The number is the first two bytes, low byte first and signed. Bytes 05 01 give 0x0105, which is
// 261, and FF FF gives -1 where an unsigned reading would give 65535.
TEST_F(RecordTablesTest, LeadingNumberOfALongerRead) {
  profile.Number(15, 0).Bytes(6, {0xFF, 0xFF});
  profile.Number(15, 1).Bytes(6, {0x05, 0x01});
  Install();
  EXPECT_EQ(Get(ENumber(), {0}).number, -1);
  Answer answer = Get(ENumber(), {1});
  EXPECT_EQ(answer.status, 0u);
  EXPECT_EQ(answer.number, 261);
  EXPECT_EQ(answer.asnType, I);
}

// Instance 1 has 0 in its first byte and instance 2 fails to read, and both are treated like a
// missing one. GET answers noSuchName, and GETNEXT from 0 passes over the two and lands on 3.
TEST_F(RecordTablesTest, InstanceWithFirstByteZeroIsAbsent) {
  profile.Number(15, 1).U8(0, 0);
  profile.Number(15, 2).FailWith(7);
  Install();
  for (TestColumn column : {EIndex(), ENumber(), EText()}) {
    EXPECT_EQ(Get(column, {1}).status, kNoSuchName);
    EXPECT_EQ(Get(column, {2}).status, kNoSuchName);
    // oid[5] is the last sub-identifier, which tells the three columns apart in a failure message.
    EXPECT_EQ(WalkColumn(column), (std::vector<Index>{{0}, {3}})) << column.oid[5];
    EXPECT_EQ(GetNext(column, {0}).index, Index{3});
  }
  TestColumn index = EIndex();
  EXPECT_TRUE(KeyedPresent(&index.variable, 0));
  EXPECT_FALSE(KeyedPresent(&index.variable, 1));
  EXPECT_FALSE(KeyedPresent(&index.variable, 2));
  // Instance 9 was never put into the profile, the third way to be absent besides a zero first
  // byte and a failed read.
  EXPECT_FALSE(KeyedPresent(&index.variable, 9));
}

TEST(KeyedBoundTest, ByLetter) {
  EXPECT_EQ(KeyedBound("E"), 3u);
  EXPECT_EQ(KeyedBound("F"), 2u);
  EXPECT_EQ(KeyedBound("G"), 3u);
  EXPECT_EQ(KeyedBound("R"), 3u);
}

// ---- "R" and "G" over record 5 ---------------------------------------------

class Record5Test : public HardwareTablesTest {
 protected:
  // Makes an instance that counts as present, with values that identify it: byte 4 is 40 + n and
  // the number at offset 5 is 500 + n. The caller chooses bytes 115 and 116, which decide the
  // selection for "R". The returned body can take further fields.
  RecordBody& Instance(UINT n, BYTE b115, BYTE b116) {
    return profile.Number(5, n).U8(0, 1).U32(25, 1).U32(29, 1).U8(115, b115).U8(116, b116)
        .U8(4, static_cast<unsigned>(40 + n)).U32(5, 500 + n);
  }
};

// "R" takes an instance with byte 115 at 0 and byte 116 at 1. Instance 1 breaks the second
// condition and instance 3 the first, so each condition is tested alone. "G" lists all four.
TEST_F(Record5Test, RTableSelectsAgainstTheGTable) {
  Instance(0, 0, 1);
  Instance(1, 0, 2);  // listed in "G" only
  Instance(2, 0, 1);
  Instance(3, 1, 1);  // listed in "G" only
  Install();
  TestColumn gIndex = GIndex();
  TestColumn rIndex = RIndex();
  TestColumn rKind = RField(2, 4, 1);
  TestColumn rWide = RField(3, 5, 4);
  EXPECT_EQ(WalkColumn(gIndex), (std::vector<Index>{{0}, {1}, {2}, {3}}));
  // The "R" index column ends at instance 1; its other columns pass over it.
  EXPECT_EQ(WalkColumn(rIndex), (std::vector<Index>{{0}}));
  // The index column tries just the next number. From 0 that is instance 1, which is not selected,
  // so the walk ends; from 1 it is instance 2, which is.
  EXPECT_EQ(GetNext(rIndex, {1}).index, Index{2});
  EXPECT_EQ(WalkColumn(rKind), (std::vector<Index>{{0}, {2}}));
  // Instance 1 is passed over, so the answer comes from instance 2: 40 + 2 here and 500 + 2 in the
  // wide column.
  EXPECT_EQ(GetNext(rKind, {0}).number, 42);
  EXPECT_EQ(GetNext(rWide, {0}).number, 502);
  EXPECT_EQ(Get(rIndex, {1}).status, kNoSuchName);
  EXPECT_EQ(Get(rKind, {1}).status, kNoSuchName);
  EXPECT_EQ(Get(rKind, {3}).status, kNoSuchName);
  EXPECT_EQ(Get(rIndex, {2}).number, 2);
  // The "G" field column does not apply the selection, so it still answers byte 116 of instance 1.
  EXPECT_EQ(Get(GField(8, 116, 1, I, "G"), {1}).number, 2);
  EXPECT_TRUE(Record5Selected(&rIndex.variable, 0));
  EXPECT_FALSE(Record5Selected(&rIndex.variable, 1));
  EXPECT_FALSE(Record5Selected(&rIndex.variable, 3));
  EXPECT_FALSE(Record5Selected(&rIndex.variable, 7));
}

// Raw 0, 1 and 9 answer raw + 2, while 10 and 255 answer 1, which puts the limit between 9 and 10.
TEST_F(Record5Test, ColumnSMapsTheSelectionByte) {
  struct Case {
    BYTE raw;
    LONG value;
  } cases[] = {{0, 2}, {1, 3}, {9, 11}, {10, 1}, {255, 1}};
  UINT n = 0;
  for (const Case& c : cases) {
    // Each case starts from an empty profile, so no field of an earlier case remains. The instance
    // number runs from 0 to 3 and is back at 0 for the fifth case.
    profile = HardwareProfile();
    Instance(n % 4, c.raw, 1);
    Install();
    EXPECT_EQ(Get(GField(7, 115, 1, I, "s"), {n % 4}).number, c.value) << int(c.raw);
    ++n;
  }
}

// The label's number comes from byte 33, although the row names offset 25: 7 gives "1736-7", and 0
// gives the empty text instead of "1736-0".
TEST_F(Record5Test, ColumnALabel) {
  Instance(0, 0, 1).U8(33, 7);
  Instance(1, 0, 1).U8(33, 0);
  Instance(2, 0, 1).U8(33, 212);
  Install();
  TestColumn label = GField(6, 25, 4, S, "A");
  EXPECT_EQ(Get(label, {0}).Text(), "1736-7");
  EXPECT_EQ(Get(label, {1}).Text(), "");
  EXPECT_EQ(Get(label, {2}).Text(), "1736-212");
  // An empty label is still an answer. GETNEXT from 0 stops at instance 1 with noError and does
  // not move on to 2.
  EXPECT_EQ(GetNext(label, {0}).status, 0u);
  EXPECT_EQ(GetNext(label, {0}).Text(), "");
}

// The numbers a, b and c go to offsets 0, 25 and 29. With b at 1, c = 4 gives state 2, condition 3
// and raw 4. With c = 0x104 the raw column shows the low byte, 4, but state and condition are 1,
// so those two look at the whole number. In the last case b is 0 and all three answer 1 although c
// is 3.
TEST_F(Record5Test, StateConditionAndRawState) {
  struct Case {
    uint32_t a, b, c;
    LONG state, condition, raw;
  } cases[] = {
      {1, 1, 1, 1, 1, 1}, {1, 1, 2, 2, 2, 2}, {1, 1, 3, 3, 3, 3},     {1, 1, 4, 2, 3, 4},
      {1, 1, 5, 1, 1, 5}, {1, 1, 0, 1, 1, 0}, {1, 1, 0x104, 1, 1, 4}, {0x101, 0, 3, 1, 1, 1},
  };
  for (const Case& c : cases) {
    profile = HardwareProfile();
    profile.Number(5, 1).U32(0, c.a).U32(25, c.b).U32(29, c.c);
    Install();
    SCOPED_TRACE(testing::Message() << "c = " << c.c << ", b = " << c.b);
    EXPECT_EQ(Get(GField(5, 0, 1, I, "j"), {1}).number, c.state);
    EXPECT_EQ(Get(GField(9, 0, 1, I, "U"), {1}).number, c.condition);
    EXPECT_EQ(Get(GField(10, 0, 1, I, "S"), {1}).number, c.raw);
    EXPECT_EQ(InstanceCondition5(1), c.condition);
  }
}

// The "T" column answers byte 117 although its row names offset 0. The three text columns read at
// the offset and width of their rows.
TEST_F(Record5Test, ColumnTAndTextColumns) {
  Instance(0, 0, 1).U8(117, 3).Text(66, 41, "Tower case").Text(36, 21, "serial").Text(57, 9, "asset-tag");
  Install();
  EXPECT_EQ(Get(GField(11, 0, 1, I, "T"), {0}).number, 3);
  EXPECT_EQ(Get(GField(2, 66, 41, S, "G"), {0}).Text(), "Tower case");
  EXPECT_EQ(Get(GField(3, 36, 21, S, "G"), {0}).Text(), "serial");
  EXPECT_EQ(Get(GField(4, 57, 9, S, "G"), {0}).Text(), "asset-tag");
}

// Instance 4 exists, so it is the bound and not a gap that ends each walk after 0, 1, 2 and 3. A
// GET is not bounded and still reaches instance 4.
TEST_F(Record5Test, FieldColumnsBoundAt3WhateverTheLetter) {
  for (UINT n = 0; n <= 4; ++n) Instance(n, 0, 1);
  Install();
  for (const char* letter : {"G", "j", "A", "s", "U", "S", "T"}) {
    TestColumn column = GField(8, 116, 1, I, letter);
    EXPECT_EQ(GetNext(column, {3}).status, MIB_TRY_NEXT) << letter;
    EXPECT_EQ(WalkColumn(column).size(), 4u) << letter;
  }
  EXPECT_EQ(GetNext(GIndex(), {3}).status, MIB_TRY_NEXT);
  EXPECT_EQ(Get(GIndex(), {4}).number, 4);
}

// Instance 0 does not exist, and instance 1 has a zero first byte. Its 3 at offset 29 would give
// condition 3 if the instance counted as present, so the answer 1 shows that presence is checked
// first.
TEST_F(Record5Test, AbsentOrUnreadableInstancesCountAsOne) {
  profile.Number(5, 1).U32(0, 0).U32(25, 1).U32(29, 3);
  Install();
  EXPECT_EQ(InstanceCondition5(0), 1);
  EXPECT_EQ(InstanceCondition5(1), 1);
  EXPECT_EQ(GetNext(GField(5, 0, 1, I, "j"), {}).status, MIB_TRY_NEXT);
  BYTE buffer[kValueBufferSize];
  // A leftover character shows whether the label function really writes the empty text for a
  // missing instance.
  buffer[0] = 'x';
  Record5LabelText(buffer, 0);
  EXPECT_EQ(buffer[0], 0);
}

// Instance 0 exists in both records, and its byte 116 is 1 so that "R" can select it. The error
// therefore comes from the request type and not from a missing instance.
TEST_F(HardwareTablesTest, KeyedHandlersAnswerGenErrToOtherRequestTypes) {
  profile.Number(15, 0).U8(0, 1);
  profile.Number(5, 0).U8(0, 1).U8(116, 1);
  Install();
  for (TestColumn column : {EIndex(), EText(), RIndex(), RField(2, 4, 1), GField(5, 0, 1, I, "j")}) {
    EXPECT_EQ(CallHandler(column, SNMP_PDU_SET, {0}).status, static_cast<UINT>(SNMP_ERRORSTATUS_GENERR));
  }
}

}  // namespace
}  // namespace ztq::test
