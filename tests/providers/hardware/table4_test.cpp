// Table 4 (E.11.2.5.1.1): array positions for GET, the records' "u" numbers
// as the instances of GETNEXT answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/test_control.h"
#include "providers/hardware/trees.h"
#include "tests/providers/hardware/row_call.h"

namespace ztq::test {
namespace {

using Index = std::vector<UINT>;
using Walk = std::vector<Index>;

class Table4Test : public testing::Test {
 protected:
  Variables variables;
  MibVariable* Column(int column, const char* key, int length) {
    return variables.Make({{11, 2, 5, 1, 1, static_cast<UINT>(column)}, -1, 0, "", key, 0, length, 1, ASN_INTEGER, 0, Table4Handler});
  }
};

TEST_F(Table4Test, GetNamesAPositionAndGetNextAnswersTheRecordsNumber) {
  HardwareMachine machine(R"({"table4": [null, null,
      {"u": 2, "a": 7, "k": 8, "i": 9, "q": 10, "o": 11}, {"u": 3, "a": 70}, null, null, null, null, null, null, null,
      {"u": 11, "a": 255, "o": 4000000000}]})");
  struct Case {
    const char* key;
    int length;
    LONG number;
  } fields[] = {{"u", 4, 2}, {"a", 1, 7}, {"k", 4, 8}, {"i", 1, 9}, {"q", 1, 10}, {"o", 4, 11}};
  for (const Case& c : fields) EXPECT_EQ(Get(Column(1, c.key, c.length), {2}).number, c.number) << c.key;
  MibVariable* a = Column(2, "a", 1);
  EXPECT_EQ(Get(a, {11}).number, -1);  // a one-byte 255
  EXPECT_EQ(Get(Column(6, "o", 4), {11}).number, static_cast<LONG>(4000000000u));
  EXPECT_EQ(Get(a, {12}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  EXPECT_EQ(Get(a, {4}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  EXPECT_EQ(Get(a, {65536 + 3}).number, 70);  // the low 16 bits name the position
  EXPECT_EQ(WalkColumn(a), (Walk{{2}, {3}, {11}}));
  EXPECT_EQ(GetNext(a, {11}).status, MIB_TRY_NEXT);
  EXPECT_EQ(GetNext(a, {3, 9}).index, (Index{11}));
  EXPECT_EQ(Call(a, SNMP_PDU_SET, {2}).status, static_cast<UINT>(SNMP_ERRORSTATUS_GENERR));
}

TEST_F(Table4Test, AnswersCarryTheRecordsNumberWhateverThePosition) {
  HardwareMachine machine(R"({"table4": [null, {"u": 1}, {"u": 5, "a": 50}, null, null, null, {"u": 9, "a": 90}]})");
  MibVariable* a = Column(2, "a", 1);
  Answer answer = GetNext(a, {1});
  EXPECT_EQ(answer.index, (Index{5}));
  EXPECT_EQ(answer.number, 50);
  // From instance 5 the walk goes on at position 6.
  EXPECT_EQ(GetNext(a, {5}).index, (Index{9}));
  EXPECT_EQ(WalkColumn(a), (Walk{{1}, {5}, {9}}));
}

// Position 0 is never answered by GETNEXT, but it hides nothing after it.
TEST_F(Table4Test, ARecordAtPositionZeroIsPassedOver) {
  HardwareMachine machine(R"({"table4": [{"u": 0, "a": 1}, null, {"u": 2, "a": 2}]})");
  MibVariable* a = Column(2, "a", 1);
  EXPECT_EQ(Get(a, {0}).number, 1);
  EXPECT_EQ(WalkColumn(a), (Walk{{2}}));
}

// Numbers that do not rise with the positions: a record whose number does not
// follow the request is passed over, so every walk ascends and ends.
TEST_F(Table4Test, AWalkEndsWhateverNumbersTheRecordsCarry) {
  HardwareMachine machine(R"({"table4": [null, {"u": 3}, {"u": 1}, {"u": 2}, {"u": 3}, {"u": 7}, {"u": 1000}, {"u": 4}]})");
  EXPECT_EQ(GetNext(Column(2, "a", 1), {3}).index, (Index{7}));
  EXPECT_EQ(WalkColumn(Column(2, "a", 1)), (Walk{{3}, {7}}));
}

TEST_F(Table4Test, AnAnswerNameThatCannotBeHadIsGenErr) {
  HardwareMachine machine(R"({"table4": [null, {"u": 1}]})");
  ZtqTestFailAllocations(1, 1);
  Answer answer = GetNext(Column(2, "a", 1), {});
  ZtqTestFailAllocations(0, 0);
  EXPECT_EQ(answer.status, static_cast<UINT>(SNMP_ERRORSTATUS_GENERR));
  EXPECT_TRUE(answer.sameName);
}

TEST_F(Table4Test, AnEmptyTableEndsTheColumn) {
  HardwareMachine machine(R"({})");
  EXPECT_EQ(GetNext(Column(2, "a", 1), {}).status, MIB_TRY_NEXT);
  EXPECT_EQ(Get(Column(2, "a", 1), {1}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
}

}  // namespace
}  // namespace ztq::test
