// Group revisions, conditions, the roll-ups and the "Overall" block.
#include <gtest/gtest.h>

#include <cstring>

#include "providers/hardware/record_conditions.h"
#include "providers/system/conditions.h"
#include "providers/system/group_status.h"
#include "tests/providers/system/hardware_stub.h"
#include "tests/providers/system/scalar_call.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

class Conditions : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearHardware();
    std::memcpy(savedBlock_, GroupStatusBlock, sizeof savedBlock_);
  }
  void TearDown() override {
    ClearHardware();
    std::memcpy(GroupStatusBlock, savedBlock_, sizeof savedBlock_);
  }
  // Record 6 instance k: present byte at 0, condition at 4.
  static void Record6(BYTE k, BYTE present, BYTE condition) { SetInstance(6, k, Body(8, 0, {present, 0, 0, 0, condition})); }
  // Record 5 instance n with the three words InstanceCondition5 reads.
  static void Record5(DWORD n, DWORD a, DWORD b, DWORD c) {
    std::vector<BYTE> body(33, 0);
    std::memcpy(&body[0], &a, 4);
    std::memcpy(&body[25], &b, 4);
    std::memcpy(&body[29], &c, 4);
    SetInstance(5, n, body);
  }
  BYTE savedBlock_[kGroupStatusBlockSize];
  TestPrefix prefix_;
};

TEST_F(Conditions, RevisionsBySourceId) {
  struct {
    std::initializer_list<UINT> major, minor;
    int expectedMinor;
  } groups[] = {{{1, 1, 1, 0}, {1, 1, 2, 0}, 6},   {{2, 1, 1, 0}, {2, 1, 2, 0}, 9},   {{5, 1, 1, 0}, {5, 1, 2, 0}, 6},
                {{6, 1, 1, 0}, {6, 1, 2, 0}, 5},   {{11, 1, 1, 0}, {11, 1, 2, 0}, 9}, {{14, 1, 1, 0}, {14, 1, 2, 0}, 1}};
  for (const auto& g : groups) {
    EXPECT_EQ(GetScalar(g.major).number, 1);
    EXPECT_EQ(GetScalar(g.minor).number, g.expectedMinor);
  }
  EXPECT_EQ(GroupMinorRevision(0), 3);
  // Group 11's minor is 9 (sourceId -1) while its status block entry says 3.
  EXPECT_EQ(GroupStatusBlock[4 * 11 + 3], 3);
}

TEST_F(Conditions, GroupsWithoutARollUpAreGood) {
  EXPECT_EQ(GetScalar({1, 1, 3, 0}).number, 2);   // sourceId 4
  EXPECT_EQ(GetScalar({11, 1, 3, 0}).number, 2);  // sourceId -1
  EXPECT_EQ(GroupCondition(1234), 2);
}

TEST_F(Conditions, Record6RollUp) {
  EXPECT_EQ(Record6RollUp(), 1);  // no instance at all
  Record6(0, 0, 4);               // absent instances do not count
  Record6(1, 0, 3);
  EXPECT_EQ(Record6RollUp(), 1);
  Record6(2, 1, 4);
  Record6(3, 1, 2);
  EXPECT_EQ(Record6RollUp(), 3);  // 4 is reported as 3
  ClearHardware();
  Record6(0, 1, 2);
  Record6(1, 1, 3);
  EXPECT_EQ(Record6RollUp(), 3);
  EXPECT_EQ(GetScalar({2, 2, 4, 15, 0}).number, 3);  // "Q"
}

TEST_F(Conditions, Record6WalkEndsAtTheFirstFailedRead) {
  Record6(0, 1, 2);
  Record6(2, 1, 3);  // after the gap at 1: never read
  EXPECT_EQ(Record6RollUp(), 2);
  // An instance whose condition read fails is skipped.
  ClearHardware();
  SetInstance(6, 0, {1});  // present, but the body ends before the condition at offset 4
  EXPECT_EQ(Record6RollUp(), 1);
}

TEST_F(Conditions, Record6WalkStopsAfterTheLastOneByteKey) {
  for (DWORD k = 0; k <= 255; ++k) Record6(static_cast<BYTE>(k), 1, 2);
  EXPECT_EQ(Record6RollUp(), 2);
  EXPECT_LE(ReadsOf(6), 2 * 256);
}

TEST_F(Conditions, Record19Condition) {
  struct {
    int low;  // -1: the read fails
    int condition;
  } cases[] = {{0, 2}, {1, 3}, {2, 4}, {3, 1}, {-1, 1}};
  for (const auto& c : cases) {
    ClearHardware();
    if (c.low >= 0) SetRecord(19, {static_cast<BYTE>(c.low), 0x55, 0, 0});
    EXPECT_EQ(Record19Condition(), c.condition) << c.low;
    EXPECT_EQ(GetScalar({6, 1, 3, 0}).number, c.condition);
    EXPECT_EQ(GetScalar({6, 2, 6, 1, 0}).number, c.condition);
    EXPECT_EQ(GetScalar({6, 2, 6, 3, 0}).number, c.condition);
  }
}

TEST_F(Conditions, Record21RollUp) {
  EXPECT_EQ(Record21RollUp(), 1);  // instance 0 absent: status 10 at once
  EXPECT_EQ(ReadsOf(21), 1);
  SetInstance(21, 0, {0});
  SetInstance(21, 1, {3});
  SetInstance(21, 2, {2});
  EXPECT_EQ(Record21RollUp(), 3);
  ClearHardware();
  SetInstance(21, 0, {4});  // instance 0's byte is taken as it is, even below 1
  EXPECT_EQ(Record21RollUp(), 4);
  ClearHardware();
  FailInstance(21, 0, 5);   // another failure: 1, and the walk goes on
  SetInstance(21, 1, {2});
  EXPECT_EQ(Record21RollUp(), 2);
  EXPECT_EQ(GetScalar({5, 1, 3, 0}).number, 2);
}

TEST_F(Conditions, Record21WalkIsBoundedForALibraryThatKeepsFailing) {
  for (DWORD k = 0; k <= 255; ++k) FailInstance(21, k, 5);
  EXPECT_EQ(Record21RollUp(), 1);
  EXPECT_EQ(ReadsOf(21), 256);
}

TEST_F(Conditions, Record35RollUp) {
  EXPECT_EQ(Record35RollUp(), 1);
  SetInstance(35, 0, Body(150, 144, {2}));
  SetInstance(35, 4, Body(150, 144, {3}));
  SetInstance(35, 5, Body(150, 144, {4}));  // beyond instance 4: not read
  EXPECT_EQ(Record35RollUp(), 3);
  EXPECT_EQ(GetScalar({2, 2, 10, 1, 0}).number, 3);
  SetInstance(35, 1, Body(150, 144, {0xFE}));  // -2 is no worse than 1
  EXPECT_EQ(Record35RollUp(), 3);
}

TEST_F(Conditions, Record5RollUp) {
  EXPECT_EQ(Record5RollUp(), 1);
  Record5(0, 1, 1, 2);
  EXPECT_EQ(Record5RollUp(), 2);
  Record5(3, 1, 1, 4);
  EXPECT_EQ(Record5RollUp(), 3);
  EXPECT_EQ(GetScalar({14, 1, 3, 0}).number, 3);
}

TEST_F(Conditions, Group2TakesTheWorstOfItsSources) {
  Record6(0, 1, 2);
  SetInstance(35, 2, Body(150, 144, {3}));
  EXPECT_EQ(Group2Condition(), 3);
  EXPECT_EQ(GetScalar({2, 1, 3, 0}).number, 3);
}

TEST_F(Conditions, OverallUpdatesTheBlock) {
  // Everything at 1 or 2: overall 2.
  Answer answer = GetScalar({11, 2, 10, 1, 0});
  ASSERT_EQ(answer.bytes.size(), 60u);
  EXPECT_EQ(answer.bytes[1], 2);
  EXPECT_EQ(answer.bytes[4 * 14 + 1], 1);  // group 14: record 5 roll-up from 1
  EXPECT_EQ(answer.bytes[4 * 6 + 1], 1);   // group 6: record 19 absent
  EXPECT_EQ(answer.bytes[4 * 5 + 1], 1);   // group 5: record 21 absent
  EXPECT_EQ(answer.bytes[4 * 2 + 1], 1);   // group 2
  // The entries nothing updates keep their load-time bytes.
  EXPECT_EQ(std::vector<BYTE>(answer.bytes.begin() + 4, answer.bytes.begin() + 8), (std::vector<BYTE>{1, 2, 1, 6}));
  EXPECT_EQ(std::vector<BYTE>(answer.bytes.begin() + 44, answer.bytes.begin() + 48), (std::vector<BYTE>{1, 2, 1, 3}));
  EXPECT_EQ(std::vector<BYTE>(answer.bytes.begin() + 12, answer.bytes.begin() + 20), std::vector<BYTE>(8, 0));

  SetRecord(19, {2, 0, 0, 0});  // group 6 at 4
  answer = GetScalar({11, 2, 10, 1, 0});
  EXPECT_EQ(answer.bytes[4 * 6 + 1], 4);
  EXPECT_EQ(answer.bytes[1], 4);
  EXPECT_EQ(GroupStatusBlock[1], 4);  // kept until the next request
  ClearHardware();
  answer = GetScalar({11, 2, 10, 1, 0});
  EXPECT_EQ(answer.bytes[1], 2);
}

}  // namespace
}  // namespace ztq::test
