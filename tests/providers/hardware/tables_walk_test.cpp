// GETNEXT walks through the dispatcher over the example desktop profile: every
// table of the numbered, status-record and column-keyed providers answers
// instances in strictly ascending order, every column answers at least one,
// and each walk leaves its table for what follows it.
#include <fstream>
#include <set>
#include <sstream>

#include "maker/test_control.h"
#include "tests/providers/hardware/tables_fixture.h"
#include "tests/support/agent_call.h"

namespace ztq::test {
namespace {

class TablesWalkTest : public HardwareTablesTest {
 protected:
  void SetUp() override {
    std::ifstream example(SourceDir() + "/examples/desktop.json");
    ASSERT_TRUE(example.good()) << "examples/desktop.json";
    std::stringstream text;
    text << example.rdbuf();
    prefix.WriteFile("hardware.json", text.str());
    ZtqTestReloadHardware();
  }
};

// The tables, below the enterprise root.
const Ids kTables[] = {
    {1, 2, 2, 1}, {1, 2, 2, 2}, {1, 2, 2, 3}, {1, 2, 8},  {1, 2, 9},     {1, 2, 10},   {1, 2, 11},
    {1, 2, 12},   {1, 2, 14},   {2, 2, 7},    {2, 2, 8},  {2, 2, 10, 2}, {11, 2, 3},   {14, 2, 2},
};

TEST_F(TablesWalkTest, EveryTableWalksInAscendingOrderAndEndsCleanly) {
  for (const Ids& table : kTables) {
    SCOPED_TRACE("table E." + FormatIds(table));
    Ids start = Private(table);
    Ids at = start;
    std::set<Ids> columnsSeen;
    int answers = 0;
    for (int step = 0; step < 4000; ++step) {
      Answer next = DispatchFull(at, kRequestGetNext);
      // noSuchName past the last entry of the MIB is the end of the view.
      if (next.status == SNMP_ERRORSTATUS_NOSUCHNAME && table == kTables[std::size(kTables) - 1]) break;
      // An answer outside the table comes from the variables after it: the
      // table's own handlers passed the request on, and the walk ends here.
      if (!StartsWith(next.name, start)) {
        EXPECT_GT(next.name, at);
        break;
      }
      ASSERT_EQ(next.status, 0u) << "after " << FormatIds(at);
      ASSERT_GT(next.name, at) << "after " << FormatIds(at);
      // The column: the variable whose oid the answer begins with.
      for (UINT i = 0; i < mibVariableCount; ++i) {
        Ids oid = Private(ToIds(mibVariables[i].oid));
        if (StartsWith(next.name, oid)) columnsSeen.insert(oid);
      }
      at = next.name;
      ++answers;
    }
    size_t columns = 0;
    for (UINT i = 0; i < mibVariableCount; ++i) {
      Ids oid = Private(ToIds(mibVariables[i].oid));
      if (StartsWith(oid, start)) ++columns;
    }
    EXPECT_GT(answers, 0);
    EXPECT_EQ(columnsSeen.size(), columns) << "every column answers an instance";
  }
}

}  // namespace
}  // namespace ztq::test
