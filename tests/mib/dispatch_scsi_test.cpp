// With a SCSI subsystem (record 21 present) the table keeps group 5.
#include "tests/mib/start_tables_expectations.h"

namespace ztq::test {
namespace {

TEST_F(DispatchTest, GroupFiveIsKept) {
  EXPECT_TRUE(ScsiBranchPresent);
  EXPECT_EQ(mibVariableCount, 331u);
}

TEST_F(DispatchTest, StartTablesWithGroupFive) {
  std::vector<std::string> top = {"1.1.1.0",  "1.1.1.0",  "2.1.1.0",  "5.1.1.0",  "5.1.1.0",  "5.1.1.0",
                                  "6.1.1.0",  "11.1.1.0", "11.1.1.0", "11.1.1.0", "11.1.1.0", "11.1.1.0",
                                  "14.1.1.0", "14.1.1.0", "14.1.1.0", "14.2.2.1.1.11"};
  EXPECT_EQ(Starts(topStartTable, kTopStartCount), top);
  EXPECT_EQ(Starts(group1StartTable, kGroup1StartCount), kGroup1Starts);
  EXPECT_EQ(Starts(group2StartTable, kGroup2StartCount), kGroup2Starts);
  std::vector<std::string> group5 = {"5.2.1.4.1", "5.2.1.4.1", "5.2.2.1.1.1", "5.2.4.1.1.1", "5.2.4.1.1.1", "5.2.5.1.1.1"};
  EXPECT_EQ(Starts(group5StartTable, kGroup5StartCount), group5);
}

// This identifier is already the complete instance name, so an added 0 makes a name that GET
// refuses.
TEST_F(DispatchTest, ScalarWithoutTrailingZero) {
  EXPECT_EQ(Dispatch("5.2.1.4.1", kRequestGet).status, 0u);
  EXPECT_EQ(Dispatch("5.2.1.4.1.0", kRequestGet).status, UINT{SNMP_ERRORSTATUS_NOSUCHNAME});
  EXPECT_EQ(Dispatch("5.2.1.4", kRequestGetNext).Below(), "5.2.1.4.1");
  EXPECT_EQ(Dispatch("5.2.1.4.1", kRequestGetNext).Below(), "5.2.1.4.2.1.1.0");
}

TEST_F(DispatchTest, GroupTwoIsFollowedByGroupFive) {
  EXPECT_EQ(Dispatch("2.2.11.4.0", kRequestGetNext).Below(), "5.1.1.0");
  EXPECT_EQ(Dispatch("5.2.4.1.1.36.0.0.0", kRequestGetNext).Below(), "5.2.5.1.1.1.0.0.0");
}

}  // namespace
}  // namespace ztq::test
