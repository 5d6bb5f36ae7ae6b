// GETNEXT walks through the dispatcher over the example desktop profile: every
// table of the numbered, status-record and column-keyed providers answers
// instances in strictly ascending order, every column answers at least one,
// and each walk leaves its table for what follows it.
#include <fstream>
#include <set>
#include <sstream>

#include "maker/test_control.h"
#include "mib/dispatch.h"
#include "tests/providers/hardware/tables_fixture.h"

namespace ztq::test {
namespace {

using Oid = std::vector<UINT>;

Oid Full(const Oid& relative) {
  Oid full(EnterprisePrefixIds, EnterprisePrefixIds + kEnterprisePrefixLength);
  full.insert(full.end(), relative.begin(), relative.end());
  return full;
}

bool StartsWith(const Oid& oid, const Oid& prefix) {
  return oid.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), oid.begin());
}

std::string Text(const Oid& oid) {
  std::string text;
  for (UINT id : oid) text += (text.empty() ? "" : ".") + std::to_string(id);
  return text;
}

struct Step {
  UINT status;
  Oid name;
};

// One GETNEXT of the dispatcher, as the service sends it.
Step DispatchGetNext(const Oid& from) {
  RFC1157VarBind binding{};
  binding.name.idLength = static_cast<UINT>(from.size());
  binding.name.ids = static_cast<UINT*>(GlobalAlloc(GPTR, (from.size() + 1) * sizeof(UINT)));
  std::copy(from.begin(), from.end(), binding.name.ids);
  binding.value.asnType = ASN_NULL;
  Step step;
  step.status = DispatchVarBind(&binding, kRequestGetNext);
  step.name.assign(binding.name.ids, binding.name.ids + binding.name.idLength);
  if ((binding.value.asnType == ASN_OCTETSTRING || binding.value.asnType == ASN_IPADDRESS) &&
      binding.value.asnValue.string.dynamic) {
    GlobalFree(binding.value.asnValue.string.stream);
  }
  GlobalFree(binding.name.ids);
  return step;
}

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
const Oid kTables[] = {
    {1, 2, 2, 1}, {1, 2, 2, 2}, {1, 2, 2, 3}, {1, 2, 8},  {1, 2, 9},     {1, 2, 10},   {1, 2, 11},
    {1, 2, 12},   {1, 2, 14},   {2, 2, 7},    {2, 2, 8},  {2, 2, 10, 2}, {11, 2, 3},   {14, 2, 2},
};

TEST_F(TablesWalkTest, EveryTableWalksInAscendingOrderAndEndsCleanly) {
  for (const Oid& table : kTables) {
    SCOPED_TRACE("table E." + Text(table));
    Oid start = Full(table);
    Oid at = start;
    std::set<Oid> columnsSeen;
    int answers = 0;
    for (int step = 0; step < 4000; ++step) {
      Step next = DispatchGetNext(at);
      // noSuchName past the last entry of the MIB is the end of the view.
      if (next.status == SNMP_ERRORSTATUS_NOSUCHNAME && table == kTables[std::size(kTables) - 1]) break;
      // An answer outside the table comes from the variables after it: the
      // table's own handlers passed the request on, and the walk ends here.
      if (!StartsWith(next.name, start)) {
        EXPECT_GT(next.name, at);
        break;
      }
      ASSERT_EQ(next.status, 0u) << "after " << Text(at);
      ASSERT_GT(next.name, at) << "after " << Text(at);
      // The column: the variable whose oid the answer begins with.
      for (UINT i = 0; i < mibVariableCount; ++i) {
        Oid oid = Full(Oid(mibVariables[i].oid.ids, mibVariables[i].oid.ids + mibVariables[i].oid.idLength));
        if (StartsWith(next.name, oid)) columnsSeen.insert(oid);
      }
      at = next.name;
      ++answers;
    }
    size_t columns = 0;
    for (UINT i = 0; i < mibVariableCount; ++i) {
      Oid oid = Full(Oid(mibVariables[i].oid.ids, mibVariables[i].oid.ids + mibVariables[i].oid.idLength));
      if (StartsWith(oid, start)) ++columns;
    }
    EXPECT_GT(answers, 0);
    EXPECT_EQ(columnsSeen.size(), columns) << "every column answers an instance";
  }
}

}  // namespace
}  // namespace ztq::test
