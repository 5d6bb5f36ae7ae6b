// Without a SCSI subsystem (record 21 answers 10) group 5 leaves the table.
#include "tests/mib/start_tables_expectations.h"

namespace ztq::test {
namespace {

TEST_F(DispatchTest, GroupFiveIsRemoved) {
  EXPECT_FALSE(ScsiBranchPresent);
  EXPECT_EQ(mibVariableCount, 254u);
  for (UINT i = 0; i < mibVariableCount; ++i) EXPECT_NE(mibVariables[i].oid.ids[0], 5u) << EntryOid(mibVariables[i]);
  // The later groups moved down in order.
  EXPECT_EQ(Entry(196), "6.1.1.0");
  EXPECT_EQ(Entry(253), "14.2.2.1.1.11");
}

TEST_F(DispatchTest, StartTablesWithoutGroupFive) {
  std::vector<std::string> top = {"1.1.1.0",  "1.1.1.0",  "2.1.1.0",  "6.1.1.0",  "6.1.1.0",  "6.1.1.0",
                                  "6.1.1.0",  "11.1.1.0", "11.1.1.0", "11.1.1.0", "11.1.1.0", "11.1.1.0",
                                  "14.1.1.0", "14.1.1.0", "14.1.1.0", "14.2.2.1.1.11"};
  EXPECT_EQ(Starts(topStartTable, kTopStartCount), top);
  EXPECT_EQ(Starts(group1StartTable, kGroup1StartCount), kGroup1Starts);
  EXPECT_EQ(Starts(group2StartTable, kGroup2StartCount), kGroup2Starts);
  for (WORD start : group5StartTable) EXPECT_EQ(start, 0);
}

TEST_F(DispatchTest, GroupFiveNamesAreGone) {
  for (const char* name : {"5.1.1.0", "5.2.1.4.1", "5.2.4.1.1.4.0.1.0"}) {
    EXPECT_EQ(Dispatch(name, kRequestGet).status, UINT{SNMP_ERRORSTATUS_NOSUCHNAME}) << name;
  }
  EXPECT_TRUE(handlerCalls.empty());
}

TEST_F(DispatchTest, GroupTwoIsFollowedByGroupSix) {
  // A group-5 name with h >= 0 starts at entry 0 (the group's start table is
  // empty) and still answers the first entry after it.
  for (const char* name : {"2.2.11.4.0", "3.1", "5", "5.2.2.1.1.3", "5.2.9.9", "5.4294967295"}) {
    Answer next = Dispatch(name, kRequestGetNext);
    EXPECT_EQ(next.status, 0u) << name;
    EXPECT_EQ(next.Below(), "6.1.1.0") << name;
  }
}

}  // namespace
}  // namespace ztq::test
