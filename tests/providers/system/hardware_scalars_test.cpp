// The hardware scalars and the values the agent supplies itself.
#include <gtest/gtest.h>

#include "platform/core/test_control.h"
#include "providers/system/scalars.h"
#include "tests/providers/system/hardware_stub.h"
#include "tests/providers/system/scalar_call.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

// The stub's records, the tick count and the mouse state are shared by the whole test program, so
// they are reset around each test. Clearing in SetUp as well guards against records left by
// another suite.
class HardwareScalars : public ::testing::Test {
 protected:
  void SetUp() override { ClearHardware(); }
  void TearDown() override {
    ClearHardware();
    ZtqTestSetTickCount(FALSE, 0);
    ZtqTestSetMousePresent(-1);
  }
  TestPrefix prefix_;
};

// One row of a conversion table: what the hardware holds and what the scalar must report for it.
struct ByteCase {
  int raw;       // the byte read, or -1 for a failed read
  int reported;
};

// One-byte conversions: E.2.2.3.1.0 "B" (record 14, offset 17), E.2.2.2.2.0 "C"
// (record 14, offset 44), E.2.2.3.12.0 "HoodRemoval" (record 27, offset 7).
void ExpectConversions(std::initializer_list<UINT> oid, int record, size_t offset, std::initializer_list<ByteCase> cases) {
  for (const ByteCase& c : cases) {
    // Drops the record of the previous case. For a raw value of -1 none is set again, so the read
    // fails with "no instance".
    ClearHardware();
    // The other 63 bytes are zero, so a read at a wrong offset sees 0 instead of the case's byte.
    if (c.raw >= 0) SetRecord(record, Body(64, offset, {static_cast<BYTE>(c.raw)}));
    Answer answer = GetScalar(oid);
    EXPECT_EQ(answer.status, 0u);
    EXPECT_EQ(answer.asnType, ASN_INTEGER);
    EXPECT_EQ(answer.number, c.reported) << "byte " << c.raw;
  }
}

TEST_F(HardwareScalars, ConditionBytesAreConverted) {
  // Values outside the table and a failed read both report 1. The status stays 0, so a failure
  // can't be told from an unlisted byte.
  ExpectConversions({2, 2, 3, 1, 0}, 14, 17, {{1, 3}, {2, 2}, {0, 1}, {3, 1}, {0xFF, 1}, {-1, 1}});
  // Most listed codes don't map to themselves: 1 becomes 2 and 2 becomes 3, while 4, 5 and 7 stay.
  // 3, 8 and bytes with the high bit set fall back to 1.
  ExpectConversions({2, 2, 2, 2, 0}, 14, 44,
                    {{1, 2}, {2, 3}, {3, 1}, {4, 4}, {5, 5}, {7, 7}, {8, 1}, {0, 1}, {0x80, 1}, {0xFF, 1}});
  ExpectConversions({2, 2, 3, 12, 0}, 27, 7, {{0, 2}, {1, 3}, {2, 1}, {3, 4}, {9, 1}, {-1, 1}});
}

TEST_F(HardwareScalars, HoodSensorByteOfAnotherRecordIsReadAtItsOffset) {
  // E.2.2.3.13.0 is "B" of record 27, offset 45; E.2.2.3.14.0 "B" of record 14, offset 47.
  SetRecord(27, Body(64, 45, {1}));
  SetRecord(14, Body(64, 47, {2}));
  // Different bytes in the two records show a mix-up: 1 converts to 3 and 2 stays 2, while a zero
  // byte from a wrong place would give 1.
  EXPECT_EQ(GetScalar({2, 2, 3, 13, 0}).number, 3);
  EXPECT_EQ(GetScalar({2, 2, 3, 14, 0}).number, 2);
}

TEST_F(HardwareScalars, LabelIsADigitAndLetters) {
  struct {
    BYTE raw;
    const char* label;
  } cases[] = {{0x00, "1?"}, {0x21, "5A"}, {0xFF, "8AN"}, {0x12, "1Y"}, {0x13, "1AA"}, {0x48, "2H"}, {0xE9, "8J"}};
  for (const auto& c : cases) {
    SetRecord(16, Body(64, 3, {c.raw}));
    Answer answer = GetScalar({2, 2, 5, 3, 1, 4, 0, 0});
    EXPECT_EQ(answer.status, 0u);
    EXPECT_EQ(answer.Text(), c.label) << int{c.raw};
  }
}

TEST_F(HardwareScalars, LabelLettersSkipTheLettersThatLookLikeDigits) {
  // Checks the table itself, so an entry that no case above reaches is covered too.
  for (const char* letters : LabelLetters)
    for (const char* c = letters; *c != '\0'; ++c) EXPECT_EQ(std::string("IOQSUVXZ").find(*c), std::string::npos);
  for (const char* letters : LabelLetters) EXPECT_STRNE(letters, "AI");
}

TEST_F(HardwareScalars, TimeStampIsFormatted) {
  // The year comes first, low byte first: 0xD1, 0x07 is 0x07D1, or 2001. Month, day, hour, minute
  // and second follow as one byte each.
  SetRecord(27, {0xD1, 0x07, 0x05, 0x1F, 0x0E, 0x03, 0x09, 0x00});
  Answer answer = GetScalar({2, 2, 3, 11, 0});
  EXPECT_EQ(answer.status, 0u);
  EXPECT_EQ(answer.Text(), "05/31/2001 14:03:09");
  // The largest bytes give the longest text, 25 characters against the usual 19, so the text
  // buffer must hold 26 with the NUL. Seven bytes are enough for the read; a longer one would fail
  // in the stub.
  SetRecord(27, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});  // nonsense still stays a bounded text
  EXPECT_EQ(GetScalar({2, 2, 3, 11, 0}).Text(), "255/255/65535 255:255:255");
}

TEST_F(HardwareScalars, FieldsAreServedAsRead) {
  // Two little-endian numbers: 0x2710 is 10000 at offset 0 and 0x2A is 42 at offset 4. The
  // distinct values show which offset was read.
  SetRecord(17, Body(8, 0, {0x10, 0x27, 0, 0, 0x2A, 0, 0, 0}));
  EXPECT_EQ(GetScalar({1, 2, 3, 1, 0}).number, 42);     // offset 4, four bytes
  EXPECT_EQ(GetScalar({1, 2, 3, 2, 0}).number, 10000);  // offset 0
  SetRecord(16, Body(160, 1, {0x34, 0x12}));
  EXPECT_EQ(GetScalar({2, 2, 4, 6, 0}).number, 0x1234);  // two bytes at offset 1
  SetRecord(4, TextBody(128, 0, "686T3 v2.04"));
  EXPECT_EQ(GetScalar({1, 2, 7, 1, 0}).Text(), "686T3 v2.04");
}

TEST_F(HardwareScalars, TextWithoutNulEndsAtTheFieldWidth) {
  // E.2.2.11.2.0: record 34, offset 1, 16 bytes; the next field follows at once.
  SetRecord(34, TextBody(200, 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
  // A to P are the 16 bytes of the field. No NUL follows them, so a reader that waits for one
  // would run on into Q.
  EXPECT_EQ(GetScalar({2, 2, 11, 2, 0}).Text(), "ABCDEFGHIJKLMNOP");
}

TEST_F(HardwareScalars, FailedReadKeepsTheValueTheBindingArrivedWith) {
  FailInstance(17, 0, 10);
  // 777 is the number the binding holds beforehand. The failed read is not reported as an error:
  // the status is 0 and the old number goes out.
  Answer answer = GetScalar(Row({1, 2, 3, 1, 0}), kRequestGet, 777);
  EXPECT_EQ(answer.status, 0u);
  EXPECT_EQ(answer.number, 777);
  // Other failure statuses too, for a text.
  SetRecord(4, {}, 5);
  EXPECT_EQ(GetScalar({1, 2, 7, 1, 0}).status, 0u);
}

TEST_F(HardwareScalars, OnlyGetIsServed) {
  SetRecord(14, Body(64, 17, {1}));
  EXPECT_EQ(GetScalar(Row({2, 2, 3, 1, 0}), kRequestGetNext).status, static_cast<UINT>(SNMP_ERRORSTATUS_GENERR));
  // 163 is 0xA3, the SNMP set request. This row doesn't come from the hardware, and the refusal is
  // the same.
  EXPECT_EQ(GetScalar(Row({1, 1, 1, 0}), 163).status, static_cast<UINT>(SNMP_ERRORSTATUS_GENERR));
  // The request type is checked before the hardware is touched, so a refused request costs no
  // read.
  EXPECT_EQ(ReadsOf(14), 0);
}

TEST_F(HardwareScalars, ModuleEntryOfEachGroup) {
  // The same module entry appears under several groups, and the answers must not differ between
  // them.
  for (UINT group : {1u, 2u, 5u, 14u}) {
    EXPECT_EQ(GetScalar({group, 2, 1, 4, 2, 1, 1, 0}).number, 0);
    EXPECT_EQ(GetScalar({group, 2, 1, 4, 2, 1, 2, 0}).Text(), "Zentiq Client Extension Agent");
    EXPECT_EQ(GetScalar({group, 2, 1, 4, 2, 1, 5, 0}).Text(), "Provides Stelvane Support");
    // Without an installed agent file: "0.0" and seven zero bytes.
    EXPECT_EQ(GetScalar({group, 2, 1, 4, 2, 1, 3, 0}).Text(), "0.0");
    // The date keeps its seven-byte length when there is no file to take it from.
    EXPECT_EQ(GetScalar({group, 2, 1, 4, 2, 1, 4, 0}).bytes, std::vector<BYTE>(7, 0));
  }
  EXPECT_EQ(GetScalar({2, 2, 5, 3, 1, 1, 0, 0}).number, 0);
  EXPECT_EQ(GetScalar({2, 2, 5, 3, 1, 2, 0, 0}).number, 0);
}

TEST_F(HardwareScalars, UpTimeIsWholeMinutes) {
  struct {
    DWORD ticks;
    AsnInteger32 minutes;
  } cases[] = {{0, 0}, {59999, 0}, {60000, 1}, {3599999, 59}, {0xFFFFFFFF, 71582}};
  // Partial minutes are dropped: 59999 ms is 0 and 3599999 ms is 59. The highest count, 4294967295
  // ms, is 71582 minutes; read as a signed number it would be -1 and give 0.
  for (const auto& c : cases) {
    ZtqTestSetTickCount(TRUE, c.ticks);
    EXPECT_EQ(GetScalar({6, 2, 8, 1, 0}).number, c.minutes) << c.ticks;
  }
}

TEST_F(HardwareScalars, MousePresence) {
  ZtqTestSetMousePresent(1);
  // Present is 3 and absent 2, the same pair of codes as in the condition bytes.
  EXPECT_EQ(GetScalar({2, 2, 4, 4, 0}).number, 3);
  ZtqTestSetMousePresent(0);
  EXPECT_EQ(GetScalar({2, 2, 4, 4, 0}).number, 2);
}

TEST_F(HardwareScalars, FamilyTypeTextWhenNothingReadsIsEmpty) {
  // Record 18 absent: "J" is the empty text, not the bytes of an earlier answer.
  Answer answer = GetScalar({1, 2, 6, 1, 0});
  // The record was cleared in SetUp, so the read fails, yet the request succeeds with an empty
  // text.
  EXPECT_EQ(answer.status, 0u);
  EXPECT_EQ(answer.Text(), "");
}

}  // namespace
}  // namespace ztq::test
