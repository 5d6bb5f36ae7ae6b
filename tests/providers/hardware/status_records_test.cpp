// The status-record tables, their conditions, the 60-second cache and the
// roll-up, over small profiles of record 20.
#include "maker/test_control.h"
#include "platform/core/test_control.h"
#include "providers/hardware/status_records.h"
#include "tests/providers/hardware/tables_fixture.h"

namespace ztq::test {
namespace {

constexpr BYTE I = ASN_INTEGER;
constexpr BYTE S = ASN_OCTETSTRING;

// Builds a column of record 20 with a single index, the instance. `code` goes into the cell and
// selects the answer: 0 is the plain field, 2 the instance number, 3 the date with its first two
// bytes swapped, 4 the adjusted single condition, 5 the adjusted multi condition and 6 the
// combined one.
TestColumn StatusColumn(std::vector<UINT> oid, INT offset, INT length, BYTE type, UINT code) {
  return TestColumn(std::move(oid), StatusRecordTableHandler, kStatusRecord, offset, length, type, 1).Cell(code);
}
TestColumn Detail(UINT c, INT offset, INT length, BYTE type, UINT code) {
  return StatusColumn({2, 2, 8, 2, 1, c}, offset, length, type, code);
}

// Each test starts the cache clock at a time no earlier test used, so that a
// record cached by an earlier test in the same process is stale.
class StatusRecordTest : public HardwareTablesTest {
 protected:
  void SetUp() override { AdvanceSeconds(1000); }
  void TearDown() override { ZtqTestSetTickCount(FALSE, 0); }
  void AdvanceSeconds(DWORD seconds) {
    // Static, so the clock runs on from test to test and does not go back. SetUp adds 1000
    // seconds, well over the 60 for which a cached record is valid.
    static DWORD clock = 1000000;
    clock += seconds * 1000;
    ZtqTestSetTickCount(TRUE, clock);
  }
  // The digits in the parameter names are byte offsets in the record. The body is returned so that
  // a caller can chain more onto it, such as FailWith.
  RecordBody& Status(UINT k, BYTE b467, BYTE b468, BYTE b469, BYTE b471, BYTE b472) {
    return profile.Byte(kStatusRecord, k).U8(467, b467).U8(468, b468).U8(469, b469).U8(471, b471).U8(472, b472);
  }
};

// Raw 1 gives 3, raw 3 gives 2 and raw 2 gives whatever `worst` says. The other values tried, 0,
// 4, 7 and 255, count as 1.
TEST(StatusToConditionTest, MapsRawStatus) {
  struct Case {
    BYTE raw, worst, condition;
  } cases[] = {{1, 4, 3}, {1, 5, 3}, {2, 4, 4}, {2, 5, 5}, {3, 4, 2}, {0, 5, 1}, {4, 5, 1}, {7, 4, 1}, {255, 5, 1}};
  for (const Case& c : cases) EXPECT_EQ(StatusToCondition(c.raw, c.worst), c.condition) << int(c.raw);
}

// The multi condition is the highest over bytes 467, 468, 469 and 472, with 5 for a raw 2. The
// single condition is byte 471 alone, with 4 for a raw 2. Adjusting lowers 5 to 4, 4 to 3 and 3 to
// 2, and leaves 2 and 1. The combined value is the higher of the two unadjusted ones. In the first
// case 3, 1, 0, 3 map to 2, 3, 1, 2, so multi is 3 and its adjusted form 2.
TEST_F(StatusRecordTest, ConditionTable) {
  struct Case {
    BYTE b467, b468, b469, b471, b472;
    BYTE multi, adjustedMulti, single, adjustedSingle, combined;
  } cases[] = {
      {3, 1, 0, 3, 3, 3, 2, 2, 2, 3},
      {0, 2, 0, 0, 0, 5, 4, 1, 1, 5},
      {0, 0, 0, 2, 0, 1, 1, 4, 3, 4},
      {7, 0, 7, 7, 0, 1, 1, 1, 1, 1},
      {0, 0, 0, 0, 0, 1, 1, 1, 1, 1},
      {0, 0, 0, 1, 1, 3, 2, 3, 2, 3},
      {3, 0, 0, 0, 2, 5, 4, 1, 1, 5},  // the worst value in the last byte
      {2, 1, 1, 1, 1, 5, 4, 3, 2, 5},
      {0, 0, 1, 3, 0, 3, 2, 2, 2, 3},
  };
  BYTE k = 0;
  for (const Case& c : cases) {
    // Each case uses an instance of its own. The clock stands still during the loop, so reusing
    // one would answer from the record cached for the case before.
    Status(k, c.b467, c.b468, c.b469, c.b471, c.b472);
    Install();
    SCOPED_TRACE(testing::Message() << "case " << int(k));
    EXPECT_EQ(MultiStatusCondition(k), c.multi);
    EXPECT_EQ(AdjustedMultiCondition(k), c.adjustedMulti);
    EXPECT_EQ(SingleStatusCondition(k), c.single);
    EXPECT_EQ(AdjustedSingleCondition(k), c.adjustedSingle);
    EXPECT_EQ(CombinedCondition(k), c.combined);
    ++k;
  }
}

TEST_F(StatusRecordTest, ConditionColumnsAnswerThroughTheCache) {
  Status(0, 3, 1, 0, 3, 3);
  Status(1, 0, 2, 0, 2, 0);
  Install();
  TestColumn single = Detail(12, 471, 1, I, 4);
  // The offset is 471 although the multi condition does not use that byte: the code picks the
  // calculation, and the field is read only to test the instance.
  TestColumn multi = Detail(13, 471, 1, I, 5);
  TestColumn combined = Detail(14, 467, 1, I, 6);
  EXPECT_EQ(Get(single, {0}).number, 2);
  EXPECT_EQ(Get(multi, {0}).number, 2);
  EXPECT_EQ(Get(combined, {0}).number, 3);
  // Byte 471 is 2, which gives 4 and is lowered to 3. The multi column lowers 5 to 4 in the same
  // way, while the combined column shows its 5 unadjusted.
  EXPECT_EQ(Get(single, {1}).number, 3);
  EXPECT_EQ(Get(multi, {1}).number, 4);
  EXPECT_EQ(Get(combined, {1}).number, 5);
  Answer next = GetNext(combined, {0});
  EXPECT_EQ(next.index, Index{1});
  EXPECT_EQ(next.number, 5);
}

TEST_F(StatusRecordTest, CacheReadsTheRecordOncePerInstanceWithin60Seconds) {
  Status(0, 0, 0, 0, 3, 0);
  Status(1, 0, 0, 0, 1, 0);
  Install();
  TestColumn single = Detail(12, 471, 1, I, 4);
  auto readsOf = [&](UINT k) {
    long before = ZtqTestHciReadCount();
    EXPECT_EQ(Get(single, {k}).status, 0u);
    return ZtqTestHciReadCount() - before;
  };
  // Each GET reads its field to test the instance; the first also fills the cache.
  EXPECT_EQ(readsOf(0), 2);
  EXPECT_EQ(readsOf(0), 1);
  AdvanceSeconds(60);
  EXPECT_EQ(readsOf(0), 1);  // 60 seconds after the read: still valid
  EXPECT_EQ(readsOf(1), 2);  // another instance replaces the entry
  // Still within the 60 seconds, but the cache holds a single record and instance 1 has taken its
  // place.
  EXPECT_EQ(readsOf(0), 2);
  AdvanceSeconds(61);
  EXPECT_EQ(readsOf(0), 2);  // more than 60 seconds: read again
  EXPECT_EQ(readsOf(0), 1);
}

TEST_F(StatusRecordTest, CachedRecordHidesAChangeForUpTo60Seconds) {
  Status(0, 0, 0, 0, 3, 0);
  Install();
  EXPECT_EQ(SingleStatusCondition(0), 2);
  profile = HardwareProfile();
  Status(0, 0, 0, 0, 2, 0);
  Install();
  // The new byte 2 would give 4; the answer still comes from the cached 3.
  EXPECT_EQ(SingleStatusCondition(0), 2);
  AdvanceSeconds(61);
  EXPECT_EQ(SingleStatusCondition(0), 4);
}

TEST_F(StatusRecordTest, FailedReadIsRememberedAsAZeroedRecord) {
  Status(0, 2, 2, 2, 2, 2).FailWith(5);
  Install();
  // The bytes of 2 would give 5, but a failed read leaves zeros, and raw 0 counts as condition 1.
  // The error code stays available in the entry's result.
  EXPECT_EQ(CombinedCondition(0), 1);
  EXPECT_EQ(LookUpStatusRecord(0)->result, 5);
  profile = HardwareProfile();
  Status(0, 2, 2, 2, 2, 2);
  Install();
  // A failure occupies the entry for its 60 seconds like a good read, so the repaired record is
  // not seen yet.
  EXPECT_EQ(CombinedCondition(0), 1);
  AdvanceSeconds(61);
  EXPECT_EQ(CombinedCondition(0), 5);
  EXPECT_EQ(LookUpStatusRecord(0)->result, 0);
}

TEST_F(StatusRecordTest, RollUpWithoutInstance0IsZero) {
  Status(1, 2, 2, 2, 2, 2);
  Install();
  // Instance 1 has the worst status, yet counting starts at 0 and stops at the first absent
  // instance. The result 0 lies below the lowest condition, 1, and the column answers it as a
  // normal value.
  EXPECT_EQ(StatusRecordRollUp(), 0);
  TestColumn rollUp({2, 2, 8, 1, 0}, StatusRecordRollUpHandler, kStatusRecord, 0, 4, I, 0);
  Answer answer = Get(rollUp, {});
  EXPECT_EQ(answer.status, 0u);
  EXPECT_EQ(answer.number, 0);
}

TEST_F(StatusRecordTest, RollUpEndsAtTheFirstAbsentInstance) {
  Status(0, 3, 0, 0, 0, 0);   // adjusted multi 2
  Status(1, 0, 0, 0, 2, 0);   // adjusted single 3
  Status(3, 2, 0, 0, 0, 0);   // adjusted multi 4, but after the gap
  Install();
  long before = ZtqTestHciReadCount();
  EXPECT_EQ(StatusRecordRollUp(), 3);
  // One existence read and one record read per instance, one read for the end.
  EXPECT_EQ(ZtqTestHciReadCount() - before, 5);

  TestColumn index = Detail(1, 128, 4, I, 2);
  // GETNEXT tries only the number after the one it is given. From 1 it tries 2 and ends, while
  // from 2 it finds 3.
  EXPECT_EQ(WalkColumn(index), (std::vector<Index>{{0}, {1}}));
  EXPECT_EQ(GetNext(index, {1}).status, MIB_TRY_NEXT);
  Answer three = Get(index, {3});
  EXPECT_EQ(three.status, 0u);
  EXPECT_EQ(three.number, 3);
  EXPECT_EQ(GetNext(index, {2}).index, Index{3});
}

TEST_F(StatusRecordTest, RollUpHandler) {
  Status(0, 0, 0, 0, 2, 0);
  Install();
  TestColumn rollUp({2, 2, 8, 1, 0}, StatusRecordRollUpHandler, kStatusRecord, 0, 4, I, 0);
  Answer answer = Get(rollUp, {});
  EXPECT_EQ(answer.status, 0u);
  // Byte 471 is 2, so the single condition is 4, and the roll-up takes its adjusted value 3.
  EXPECT_EQ(answer.number, 3);
  EXPECT_EQ(GetNext(rollUp, {}).status, MIB_TRY_NEXT);
  EXPECT_EQ(CallHandler(rollUp, SNMP_PDU_SET, {}).status, static_cast<UINT>(SNMP_ERRORSTATUS_GENERR));
  for (UINT type : {kRequestGet, kRequestGetNext, static_cast<UINT>(SNMP_PDU_SET)}) {
    // A scalar has no index, so an extra sub-identifier is refused before the request type counts:
    // SET gets noSuchName here, not genErr.
    EXPECT_EQ(CallHandler(rollUp, type, {0}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME)) << type;
  }
}

TEST_F(StatusRecordTest, GetStopsAt8WhileGetNextHasNoBound) {
  for (UINT k = 0; k <= 10; ++k) profile.Byte(kStatusRecord, k).Text(0, 128, "sensor " + std::to_string(k));
  Install();
  TestColumn text = StatusColumn({1, 2, 8, 1}, 0, 128, S, 0);
  EXPECT_EQ(Get(text, {8}).Text(), "sensor 8");
  EXPECT_EQ(Get(text, {9}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  Answer nine = GetNext(text, {8});
  EXPECT_EQ(nine.index, Index{9});
  EXPECT_EQ(nine.Text(), "sensor 9");
  // Instances 0 to 10, including the two that GET refuses.
  EXPECT_EQ(WalkColumn(text).size(), 11u);
  // A GET with more index sub-identifiers than the column has names nothing.
  EXPECT_EQ(Get(text, {1, 0}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
}

TEST_F(StatusRecordTest, GetNextNeverWrapsToAnEarlierInstance) {
  profile.Byte(kStatusRecord, 0).Text(0, 128, "zero");
  profile.Byte(kStatusRecord, 1).Text(0, 128, "one");
  Install();
  TestColumn text = StatusColumn({1, 2, 8, 1}, 0, 128, S, 0);
  EXPECT_EQ(GetNext(text, {255}).status, MIB_TRY_NEXT);
  // The low byte of 256 is 0. Searching on from that byte alone would answer instance 1, which
  // comes before the request.
  EXPECT_EQ(GetNext(text, {256}).status, MIB_TRY_NEXT);
  EXPECT_EQ(GetNext(text, {0x10000}).status, MIB_TRY_NEXT);
  // A GET names the instance by the low byte.
  EXPECT_EQ(Get(text, {257}).Text(), "one");
}

TEST_F(StatusRecordTest, FieldColumns) {
  std::string whole(128, '\0');
  whole.replace(0, 3, "abc");
  whole.replace(100, 3, "xyz");
  profile.Byte(kStatusRecord, 0)
      .Bytes(132, std::vector<uint8_t>(whole.begin(), whole.end()))
      .Text(260, 128, std::string(128, 'n'))
      .Text(388, 48, "model")
      .Bytes(436, {0x07, 0xCF, 12, 24, 10, 30, 0})
      .U8(443, 43)
      .U8(444, 255)
      .U16(445, 65535)
      .U16(447, 65534)
      .U16(449, 261)
      .Bytes(459, {'v', '1', '.', '2', 'Z'});
  Install();
  TestColumn fixed = Detail(2, 132, 128, S, 0).Fixed(128);
  TestColumn longText = Detail(3, 260, 128, S, 0);
  TestColumn model = Detail(4, 388, 48, S, 0);
  TestColumn date = Detail(5, 436, 7, S, 3).Fixed(7);
  TestColumn one = Detail(6, 444, 1, I, 0);
  TestColumn other = Detail(7, 443, 1, I, 0);
  TestColumn twoA = Detail(8, 445, 2, I, 0);
  TestColumn twoB = Detail(9, 447, 2, I, 0);
  TestColumn twoC = Detail(10, 449, 2, I, 0);
  TestColumn version = Detail(11, 459, 4, S, 0);
  // A fixed length returns all 128 bytes, including the zeros between "abc" and "xyz". The model
  // column has no fixed length and ends after its text.
  EXPECT_EQ(Get(fixed, {0}).Text(), whole);
  EXPECT_EQ(Get(longText, {0}).Text(), std::string(128, 'n'));
  EXPECT_EQ(Get(model, {0}).Text(), "model");
  // The stored 07 CF comes back as CF 07 and the other five bytes keep their order. The expected
  // string needs its explicit length because the last byte is zero.
  EXPECT_EQ(Get(date, {0}).Text(), std::string("\xCF\x07\x0C\x18\x0A\x1E\x00", 7));
  // A field with all bits set answers -1, for one byte (255) and for two (65535). One less, 65534,
  // is an ordinary number.
  EXPECT_EQ(Get(one, {0}).number, -1);
  EXPECT_EQ(Get(other, {0}).number, 43);
  EXPECT_EQ(Get(twoA, {0}).number, -1);
  EXPECT_EQ(Get(twoB, {0}).number, 65534);
  EXPECT_EQ(Get(twoC, {0}).number, 261);
  // The length of 4 cuts off the Z stored right behind the version.
  EXPECT_EQ(Get(version, {0}).Text(), "v1.2");
  TestColumn overview = StatusColumn({2, 2, 7, 4}, 436, 7, S, 3).Fixed(7);
  EXPECT_EQ(GetNext(overview, {}).Text(), std::string("\xCF\x07\x0C\x18\x0A\x1E\x00", 7));
}

TEST_F(StatusRecordTest, OtherRequestTypesAnswerGenErr) {
  profile.Byte(kStatusRecord, 0);
  Install();
  TestColumn text = StatusColumn({1, 2, 8, 1}, 0, 128, S, 0);
  // Instance 0 exists, so the error comes from the request type and not from a missing name.
  EXPECT_EQ(CallHandler(text, SNMP_PDU_SET, {0}).status, static_cast<UINT>(SNMP_ERRORSTATUS_GENERR));
}

}  // namespace
}  // namespace ztq::test
