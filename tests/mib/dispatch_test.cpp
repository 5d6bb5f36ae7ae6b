// The dispatcher's lookup and GETNEXT rules, in both table shapes (these
// tests run in the binary with SCSI and in the one without).
#include <algorithm>
#include <random>
#include <string>

#include "platform/core/test_control.h"
#include "tests/mib/dispatch_fixture.h"

namespace ztq::test {
namespace {

constexpr UINT kGet = kRequestGet;
constexpr UINT kGetNext = kRequestGetNext;

// A plain TEST, because the fixture's SetUp would run the preparation before the first query here.
// The fixture does not clear probeCalls either, so the count of one covers the whole process,
// whatever tests ran earlier.
TEST(DispatchPreparation, ProbesRecord21OnceWithOneByteKeyZero) {
  Binding first({1, 1, 1, 0});
  DispatchVarBind(first.get(), 0xA3);  // any request type prepares
  EXPECT_TRUE(dispatchPrepared);
  Binding second({2, 1, 1, 0});
  DispatchVarBind(second.get(), kGet);
  // ASSERT stops the test before probeCalls[0] is read from an empty list.
  ASSERT_EQ(probeCalls.size(), 1u);
  EXPECT_EQ(probeCalls[0].recordId, 21);
  EXPECT_EQ(probeCalls[0].offset, 0);
  EXPECT_EQ(probeCalls[0].length, 1);
  EXPECT_EQ(probeCalls[0].keyByte, 0);
}

TEST_F(DispatchTest, ScalarWithoutItsInstance) {
  Answer get = Dispatch("1.1.1", kGet);
  EXPECT_EQ(get.status, SNMP_ERRORSTATUS_NOSUCHNAME);
  EXPECT_TRUE(handlerCalls.empty());

  Answer next = Dispatch("1.1.1", kGetNext);
  EXPECT_EQ(next.status, 0u);
  EXPECT_EQ(next.Below(), "1.1.1.0");
  ASSERT_EQ(handlerCalls.size(), 1u);
  EXPECT_EQ(handlerCalls[0].entry, "1.1.1.0");
  EXPECT_EQ(handlerCalls[0].requestType, kGet);  // a scalar handler only sees GET
  EXPECT_EQ(handlerCalls[0].name, "1.1.1.0");
}

TEST_F(DispatchTest, GetNextOnAndBelowAScalarAnswersTheNextEntry) {
  for (const char* name : {"1.1.1.0", "1.1.1.0.7"}) {
    handlerCalls.clear();
    Answer next = Dispatch(name, kGetNext);
    EXPECT_EQ(next.status, 0u) << name;
    EXPECT_EQ(next.Below(), "1.1.2.0") << name;
    ASSERT_EQ(handlerCalls.size(), 1u) << name;
    EXPECT_EQ(handlerCalls[0].requestType, kGet) << name;
  }
}

// The identifier 2.2.5.3.1.1.0.0 is the full name. The same name with one zero less is only a
// prefix of it, so it sorts before the entry: GETNEXT finds the entry and GET refuses the name.
TEST_F(DispatchTest, ScalarsWhoseIdentifierEndsInZeroZero) {
  Answer next = Dispatch("2.2.5.3.1.1.0", kGetNext);
  EXPECT_EQ(next.Below(), "2.2.5.3.1.1.0.0");
  EXPECT_EQ(Dispatch("2.2.5.3.1.1.0.0", kGet).status, 0u);
  EXPECT_EQ(Dispatch("2.2.5.3.1.1.0", kGet).status, SNMP_ERRORSTATUS_NOSUCHNAME);
}

// A name equal to a column's identifier belongs to that column. The binding is passed on as it is,
// and the handler itself picks the first index, here 0.
TEST_F(DispatchTest, ColumnWithoutIndexReachesTheHandlerUnchanged) {
  Answer next = Dispatch("11.2.4.1.1.2", kGetNext);
  EXPECT_EQ(next.status, 0u);
  EXPECT_EQ(next.Below(), "11.2.4.1.1.2.0");
  ASSERT_EQ(handlerCalls.size(), 1u);
  EXPECT_EQ(handlerCalls[0].entry, "11.2.4.1.1.2");
  EXPECT_EQ(handlerCalls[0].requestType, kGetNext);
  EXPECT_EQ(handlerCalls[0].name, "11.2.4.1.1.2");
}

// Unlike a name equal to a column, this shorter one sorts before the first column, so the
// dispatcher replaces it with 11.2.4.1.1.1 before asking the handler for the next instance.
TEST_F(DispatchTest, TableEntryBeforeItsFirstColumnGetsTheColumnIdentifier) {
  Answer next = Dispatch("11.2.4.1.1", kGetNext);
  EXPECT_EQ(next.Below(), "11.2.4.1.1.1.0");
  ASSERT_EQ(handlerCalls.size(), 1u);
  EXPECT_EQ(handlerCalls[0].name, "11.2.4.1.1.1");
  EXPECT_EQ(handlerCalls[0].requestType, kGetNext);
}

// The handler of column 2 has nothing after index 0, so the dispatcher moves on by one entry and
// asks again, now with a bare column name that makes the handler start at its first index.
TEST_F(DispatchTest, PastAColumnsLastInstanceMovesToTheNextColumn) {
  Answer next = Dispatch("11.2.4.1.1.2.0", kGetNext);
  EXPECT_EQ(next.status, 0u);
  EXPECT_EQ(next.Below(), "11.2.4.1.1.3.0");
  ASSERT_EQ(handlerCalls.size(), 2u);
  EXPECT_EQ(handlerCalls[0].entry, "11.2.4.1.1.2");
  EXPECT_EQ(handlerCalls[0].name, "11.2.4.1.1.2.0");
  EXPECT_EQ(handlerCalls[1].entry, "11.2.4.1.1.3");
  EXPECT_EQ(handlerCalls[1].name, "11.2.4.1.1.3");  // the next column's identifier replaced the binding
}

// The request type is chosen anew for each entry reached: the column was asked with GETNEXT, but
// the scalar has to be asked with GET.
TEST_F(DispatchTest, AScalarReachedAfterAColumnIsAskedWithGet) {
  // E.2.2.8.2.1.14 is the last column before the scalar E.2.2.10.1.0.
  Answer next = Dispatch("2.2.8.2.1.14.0", kGetNext);
  EXPECT_EQ(next.Below(), "2.2.10.1.0");
  ASSERT_EQ(handlerCalls.size(), 2u);
  EXPECT_EQ(handlerCalls[1].requestType, kGet);
}

TEST_F(DispatchTest, AColumnAfterAScalarThatAnsweredTryNextGetsGetNext) {
  // E.2.2.8.1.0 (scalar) is followed by the column E.2.2.8.2.1.1.
  int scalar = FindEntry("2.2.8.1.0");
  // A negative position would index outside the table, so the test must stop here.
  ASSERT_GE(scalar, 0);
  // Records its call and then answers try-next, which sends the dispatcher on to the following
  // entry even from a scalar. TearDown restores the table entry.
  mibVariables[scalar].handler = [](BYTE*, UINT request, MibVariable* variable, RFC1157VarBind* binding) -> UINT {
    handlerCalls.push_back({EntryOid(*variable), request, BelowEnterprise(binding->name)});
    return MIB_TRY_NEXT;
  };
  Answer next = Dispatch("2.2.7.9.0", kGetNext);
  EXPECT_EQ(next.Below(), "2.2.8.2.1.1.0");
  ASSERT_EQ(handlerCalls.size(), 3u);
  EXPECT_EQ(handlerCalls[1].entry, "2.2.8.1.0");
  EXPECT_EQ(handlerCalls[1].requestType, kGet);
  EXPECT_EQ(handlerCalls[2].entry, "2.2.8.2.1.1");
  EXPECT_EQ(handlerCalls[2].requestType, kGetNext);
}

// The first name still belongs to the last column, so its handler is asked and has no further
// index. The other three sort after 14.2.2.1.1.11 and reach no entry. The calls are not cleared in
// between, so the count of one covers all four requests.
TEST_F(DispatchTest, EndOfTheView) {
  EXPECT_EQ(Dispatch("14.2.2.1.1.11.0", kGetNext).status, SNMP_ERRORSTATUS_NOSUCHNAME);
  EXPECT_EQ(Dispatch("15", kGetNext).status, SNMP_ERRORSTATUS_NOSUCHNAME);
  EXPECT_EQ(Dispatch("4294967295", kGetNext).status, SNMP_ERRORSTATUS_NOSUCHNAME);
  EXPECT_EQ(Dispatch("14.3", kGetNext).status, SNMP_ERRORSTATUS_NOSUCHNAME);
  EXPECT_EQ(handlerCalls.size(), 1u);  // only the last column's own handler was asked
}

TEST_F(DispatchTest, GetNextOfGroup3StartsAtTheNextServedGroup) {
  Answer next = Dispatch("3", kGetNext);
  EXPECT_EQ(next.status, 0u);
  EXPECT_EQ(next.Below(), ScsiBranchPresent ? "5.1.1.0" : "6.1.1.0");
  ASSERT_EQ(handlerCalls.size(), 1u);
  EXPECT_EQ(handlerCalls[0].requestType, kGet);
}

// Sub-identifiers must be compared as unsigned numbers. Read as signed, 4294967295 would be -1 and
// sort before 1.2.1, and the GETNEXT would go back to an entry of group 1 instead of on to
// 2.1.1.0.
TEST_F(DispatchTest, SubIdentifiersAbove2To31SortAfterSmallerOnes) {
  Answer next = Dispatch("1.2.4294967295", kGetNext);
  EXPECT_EQ(next.status, 0u);
  EXPECT_EQ(next.Below(), "2.1.1.0");
  EXPECT_EQ(Dispatch("1.2.2147483648.1", kGetNext).Below(), "2.1.1.0");
  EXPECT_EQ(Dispatch("1.2.13.4294967295", kGetNext).Below(), "1.2.14.1.1.1.0");
}

TEST_F(DispatchTest, GetWithTheWrongIndexCountIsRefusedWithoutTheHandler) {
  for (const char* name : {"11.2.4.1.1.2", "11.2.4.1.1.2.1.1", "1.2.13.3.1.5.0.0.0", "1.2.13.3.1.5.0.0.0.0.0", "1.1.1.0.0"}) {
    EXPECT_EQ(Dispatch(name, kGet).status, SNMP_ERRORSTATUS_NOSUCHNAME) << name;
  }
  EXPECT_TRUE(handlerCalls.empty());
  EXPECT_EQ(Dispatch("1.2.13.3.1.5.0.0.0.0", kGet).status, 0u);
  EXPECT_EQ(handlerCalls.size(), 1u);
}

TEST_F(DispatchTest, GetOfANameBetweenEntries) {
  EXPECT_EQ(Dispatch("1.2.4.1.0", kGet).status, SNMP_ERRORSTATUS_NOSUCHNAME);
  EXPECT_EQ(Dispatch("1", kGet).status, SNMP_ERRORSTATUS_NOSUCHNAME);
  EXPECT_EQ(Dispatch("", kGet).status, SNMP_ERRORSTATUS_NOSUCHNAME);
  EXPECT_TRUE(handlerCalls.empty());
}

// Try-next moves a GETNEXT on to the following entry, but for a GET it means that the instance
// does not exist. The replacement handler records nothing, so the empty call list shows that no
// other entry's handler ran.
TEST_F(DispatchTest, GetOfAColumnWhoseHandlerAnswersTryNextIsNoSuchName) {
  int column = FindEntry("11.2.12.3.1.2");
  ASSERT_GE(column, 0);
  mibVariables[column].handler = [](BYTE*, UINT, MibVariable*, RFC1157VarBind*) -> UINT { return MIB_TRY_NEXT; };
  EXPECT_EQ(Dispatch("11.2.12.3.1.2.0", kGet).status, SNMP_ERRORSTATUS_NOSUCHNAME);
  EXPECT_TRUE(handlerCalls.empty());  // no further entry is asked
}

// The second request starts in column 2 and only reaches column 3 by moving on. An error met on
// the way ends the walk and is returned as it is.
TEST_F(DispatchTest, HandlerStatusIsPassedOn) {
  int column = FindEntry("11.2.4.1.1.3");
  mibVariables[column].handler = [](BYTE*, UINT, MibVariable*, RFC1157VarBind*) -> UINT { return SNMP_ERRORSTATUS_GENERR; };
  EXPECT_EQ(Dispatch("11.2.4.1.1.3.0", kGet).status, SNMP_ERRORSTATUS_GENERR);
  EXPECT_EQ(Dispatch("11.2.4.1.1.2.0", kGetNext).status, SNMP_ERRORSTATUS_GENERR);
}

// With status 1 an entry is refused for GET, and a GETNEXT that arrives at it ends there too
// instead of skipping to the entry after it.
TEST_F(DispatchTest, WithdrawnEntryEndsTheRequest) {
  int column = FindEntry("11.2.4.1.1.3");
  mibVariables[column].status = 1;
  EXPECT_EQ(Dispatch("11.2.4.1.1.3.0", kGet).status, SNMP_ERRORSTATUS_NOSUCHNAME);
  EXPECT_EQ(Dispatch("11.2.4.1.1.2.0", kGetNext).status, SNMP_ERRORSTATUS_NOSUCHNAME);
  mibVariables[column].status = 2;  // 2 is served
  EXPECT_EQ(Dispatch("11.2.4.1.1.3.0", kGet).status, 0u);
}

TEST_F(DispatchTest, OtherRequestTypesReachTheHandlerUnchanged) {
  EXPECT_EQ(Dispatch("1.1.1", 0xA3).status, SNMP_ERRORSTATUS_NOSUCHNAME);  // sorts before the entry
  EXPECT_TRUE(handlerCalls.empty());
  Answer set = Dispatch("1.1.1.0.5", 0xA3);  // no length check
  EXPECT_EQ(set.status, SNMP_ERRORSTATUS_GENERR);
  EXPECT_EQ(set.Below(), "1.1.1.0.5");
  ASSERT_EQ(handlerCalls.size(), 1u);
  EXPECT_EQ(handlerCalls[0].requestType, 0xA3u);
}

TEST_F(DispatchTest, FailedIdentifierAllocationAnswersGenErrAndKeepsTheBinding) {
  Binding binding(ParseIds("1.1.1"));
  UINT* before = binding.get()->name.ids;
  // Armed only after the binding has its name, so that the failure hits the block the dispatcher
  // needs for the identifier 1.1.1.0. It is switched off again before the checks.
  ZtqTestFailAllocations(0, 1);
  UINT status = DispatchVarBind(binding.get(), kGetNext);
  ZtqTestFailAllocations(0, 0);
  EXPECT_EQ(status, SNMP_ERRORSTATUS_GENERR);
  EXPECT_EQ(binding.get()->name.ids, before);
  EXPECT_EQ(binding.Name(), "1.1.1");
  EXPECT_TRUE(handlerCalls.empty());
}

TEST_F(DispatchTest, ANameBeforeTheEnterpriseRootStartsAtTheFirstEntry) {
  // 1.3.6.1.4.1.(E-1).11.2.5 sorts before the whole view, whatever it carries
  // where the start tables look.
  Ids full(EnterprisePrefixIds, EnterprisePrefixIds + kEnterprisePrefixLength);
  // Index 6 is the enterprise number, the last of the seven prefix positions. The 11, 2 and 5 stay
  // where a served name has its group and sub-identifiers, so a lookup that skipped the prefix
  // comparison would start in group 11.
  full[6] -= 1;
  full.insert(full.end(), {11, 2, 5});
  Binding binding = Binding::FromFull(full);
  EXPECT_EQ(DispatchVarBind(binding.get(), kGetNext), 0u);
  EXPECT_EQ(binding.Name(), "1.1.1.0");

  // This name ends before the positions the start tables are indexed by, so its length has to be
  // checked before they are read.
  Binding shortName = Binding::FromFull({1, 3, 6});
  EXPECT_EQ(DispatchVarBind(shortName.get(), kGetNext), 0u);
  EXPECT_EQ(shortName.Name(), "1.1.1.0");
}

TEST_F(DispatchTest, ANameWithoutStorageSortsFirst) {
  // A bare structure instead of a Binding: its zeroed ids pointer contradicts the length of 3, and
  // the dispatcher must not read through it. The block it allocates for the answer is freed by
  // hand below.
  RFC1157VarBind binding{};
  binding.name.idLength = 3;  // no ids block
  EXPECT_EQ(DispatchVarBind(&binding, kGetNext), 0u);
  EXPECT_EQ(BelowEnterprise(binding.name), "1.1.1.0");
  GlobalFree(binding.name.ids);
}

// Every GETNEXT and GET answer, for names on, around and between all the
// instances, is the one a plain scan of the whole table gives: the start
// tables and the search never skip what a name should reach, whichever entry
// answered the call before (the names are asked in order, then backwards).
TEST_F(DispatchTest, EveryAnswerMatchesAFullScan) {
  std::vector<Ids> instances = StandInInstances();
  std::vector<Ids> names;
  for (const Ids& instance : instances) {
    // Length 7 is the enterprise root alone, and the last round gives the instance itself.
    for (size_t length = 7; length <= instance.size(); ++length) names.emplace_back(instance.begin(), instance.begin() + length);
    Ids longer = instance;
    longer.push_back(7);
    names.push_back(longer);
    for (size_t at = 7; at < instance.size(); ++at) {
      // Steps of 1 and 2 land on or just past neighbouring entries. 0x80000000 sets the top bit,
      // turning 3 into 0x80000003, which a signed comparison would sort first.
      for (UINT delta : {1u, 2u, 0x80000000u}) {
        Ids changed = instance;
        changed[at] += delta;
        names.push_back(changed);
      }
      Ids huge = instance;
      huge[at] = 0xFFFFFFFFu;
      names.push_back(huge);
    }
  }
  // Groups run to 19, beyond the 16 slots of the top start table, and h runs to 16, so indexes
  // outside the tables are covered too.
  for (UINT g = 0; g < 20; ++g) {
    for (UINT h = 0; h < 17; ++h) names.push_back(Ids{1, 3, 6, 1, 4, 1, ZTQ_ENTERPRISE, g, 2, h});
  }
  names.insert(names.end(), names.rbegin(), names.rend());
  int checked = 0;
  for (const Ids& name : names) {
    Binding next = Binding::FromFull(name);
    UINT status = DispatchVarBind(next.get(), kGetNext);
    Ids expected = ExpectedNext(instances, name);
    if (expected.empty()) {
      ASSERT_EQ(status, SNMP_ERRORSTATUS_NOSUCHNAME) << FormatIds(name);
    } else {
      ASSERT_EQ(status, 0u) << FormatIds(name);
      ASSERT_EQ(FormatIds(next.FullName()), FormatIds(expected)) << "GETNEXT " << FormatIds(name);
    }
    // GET needs a fresh binding, as the GETNEXT above may have replaced the name in the other one.
    Binding get = Binding::FromFull(name);
    bool isInstance = std::find(instances.begin(), instances.end(), name) != instances.end();
    ASSERT_EQ(DispatchVarBind(get.get(), kGet), isInstance ? 0u : UINT{SNMP_ERRORSTATUS_NOSUCHNAME}) << "GET " << FormatIds(name);
    ++checked;
  }
  // The grid gives only 20 * 17 = 340 names, so this fails if the instance list came out empty and
  // the loop had little to compare.
  EXPECT_GT(checked, 3000);
}

// Generated names near the instances (cut, lengthened, one sub-identifier
// moved to either side of the byte's limits): every GETNEXT and GET answers
// as a plain scan of the whole table does, whether the lookup compared the
// name packed or sub-identifier by sub-identifier.
TEST_F(DispatchTest, GeneratedNamesAnswerAsAFullScan) {
  unsigned seed = TestSeed("ZTQ_DISPATCH_SEED", 20270105);
  SCOPED_TRACE("seed " + std::to_string(seed) + " (ZTQ_DISPATCH_SEED=" + std::to_string(seed) + ")");
  std::mt19937 random(seed);
  std::vector<Ids> instances = StandInInstances();
  static const UINT kSubIds[] = {0, 1, 2, 3, 36, 254, 255, 256, 0x80000000u, 0xFFFFFFFFu};
  auto any = [&random] { return random() % 2 == 0 ? random() % 4 : kSubIds[random() % std::size(kSubIds)]; };
  for (int round = 0; round < 20000; ++round) {
    Ids name = instances[random() % instances.size()];
    name.resize(std::uniform_int_distribution<size_t>(5, name.size() + 3)(random), 0);
    for (size_t at = 7; at < name.size(); ++at) {
      if (random() % 6 == 0) name[at] = any();
    }
    if (random() % 10 == 0) name[random() % name.size()] = any();
    Binding next = Binding::FromFull(name);
    UINT status = DispatchVarBind(next.get(), kGetNext);
    Ids expected = ExpectedNext(instances, name);
    if (expected.empty()) {
      ASSERT_EQ(status, SNMP_ERRORSTATUS_NOSUCHNAME) << "round " << round << " GETNEXT " << FormatIds(name);
    } else {
      ASSERT_EQ(status, 0u) << "round " << round << " GETNEXT " << FormatIds(name);
      ASSERT_EQ(FormatIds(next.FullName()), FormatIds(expected)) << "round " << round << " GETNEXT " << FormatIds(name);
    }
    Binding get = Binding::FromFull(name);
    bool isInstance = std::find(instances.begin(), instances.end(), name) != instances.end();
    ASSERT_EQ(DispatchVarBind(get.get(), kGet), isInstance ? 0u : UINT{SNMP_ERRORSTATUS_NOSUCHNAME})
        << "round " << round << " GET " << FormatIds(name);
  }
}

// A walk from the enterprise root visits every entry once, in order.
TEST_F(DispatchTest, AWalkVisitsEveryEntryInOrder) {
  // No ids below the enterprise gives the root itself. Each answer stays in the binding and is the
  // name of the next request.
  Binding binding(Ids{});
  UINT steps = 0;
  while (DispatchVarBind(binding.get(), kGetNext) == 0) {
    // Ends the test if a GETNEXT stops advancing, which would otherwise loop forever, and keeps
    // the instance index below in range.
    ASSERT_LT(steps, mibVariableCount);
    Ids expected = StandInInstances()[steps];
    ASSERT_EQ(FormatIds(binding.FullName()), FormatIds(expected));
    ++steps;
  }
  // The loop also ends on an early error, so the count has to be compared as well.
  EXPECT_EQ(steps, mibVariableCount);
}

}  // namespace
}  // namespace ztq::test
