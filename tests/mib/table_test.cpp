// The shape of the variable table as loaded: counts, order, types, handlers
// and the source fields the providers read.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

#include "providers/handlers.h"
#include "tests/mib/mib_test_support.h"

namespace ztq::test {
namespace {

// Reads mibVariables directly and calls no handler. EntriesUnder picks entries by identifier
// prefix and At picks one by its exact identifier; Groups() holds the expected layout of each
// table, the Source rows check single entries field by field, and other tests count over the whole
// table. The handler checks need the table as loaded, so InstallStandInHandlers must not have run
// earlier in the same process. Adding or removing a table entry changes several expected totals
// together: the entry count, the count of its group, the count of its source kind and its row in
// Groups().
bool IsPrefix(const AsnObjectIdentifier& a, const AsnObjectIdentifier& b) {
  return a.idLength <= b.idLength && std::equal(a.ids, a.ids + a.idLength, b.ids);
}

bool StartsWith(const MibVariable& variable, const Ids& prefix) {
  return variable.oid.idLength >= prefix.size() && std::equal(prefix.begin(), prefix.end(), variable.oid.ids);
}

// The result keeps table order, which the type strings in Groups() and the column string of the
// module test rely on. The pointers lead into mibVariables itself, so an address identifies an
// entry. A prefix that matches nothing gives an empty vector, not a failure.
std::vector<const MibVariable*> EntriesUnder(const std::string& prefix) {
  Ids ids = ParseIds(prefix);
  std::vector<const MibVariable*> entries;
  for (UINT i = 0; i < mibVariableCount; ++i) {
    if (StartsWith(mibVariables[i], ids)) entries.push_back(&mibVariables[i]);
  }
  return entries;
}

// A missing identifier is reported as a failure, but the function must still return a reference,
// so it falls back to entry 0. Failures that follow such a report in the same test compare against
// that unrelated entry.
const MibVariable& At(const std::string& oid) {
  int position = FindEntry(oid);
  EXPECT_GE(position, 0) << oid;
  return mibVariables[position < 0 ? 0 : position];
}

TEST(MibTable, CountAndGroups) {
  EXPECT_EQ(mibVariableCount, 331u);
  std::map<UINT, int> perGroup;
  for (UINT i = 0; i < mibVariableCount; ++i) perGroup[mibVariables[i].oid.ids[0]]++;
  // The first sub-identifier below E is the group. The six counts add up to 331, and an entry in
  // any other group would add a key to the map and fail the comparison.
  EXPECT_EQ(perGroup, (std::map<UINT, int>{{1, 107}, {2, 89}, {5, 77}, {6, 6}, {11, 33}, {14, 19}}));
}

TEST(MibTable, StrictlyAscendingAndNoIdentifierIsAPrefixOfAnother) {
  for (UINT i = 0; i < mibVariableCount; ++i) {
    const AsnObjectIdentifier& oid = mibVariables[i].oid;
    EXPECT_GE(oid.idLength, 4u) << EntryOid(mibVariables[i]);
    EXPECT_LE(oid.idLength, 8u) << EntryOid(mibVariables[i]);
    // The first entry has no predecessor to compare with.
    if (i == 0) continue;
    const AsnObjectIdentifier& previous = mibVariables[i - 1].oid;
    // The comparison is strict, so a duplicate identifier fails as well as one out of order. It
    // accepts a shorter identifier followed by its own extension, which is why the prefix check
    // below is needed too.
    EXPECT_TRUE(std::lexicographical_compare(previous.ids, previous.ids + previous.idLength, oid.ids, oid.ids + oid.idLength))
        << EntryOid(mibVariables[i - 1]) << " before " << EntryOid(mibVariables[i]);
  }
  // If one identifier were a prefix of another, an instance identifier could begin with both and
  // so belong to two entries. The check tries both orders of each pair.
  for (UINT i = 0; i < mibVariableCount; ++i) {
    for (UINT j = 0; j < mibVariableCount; ++j) {
      // An identifier is a prefix of itself, so comparing an entry with itself would fail.
      if (i == j) continue;
      EXPECT_FALSE(IsPrefix(mibVariables[i].oid, mibVariables[j].oid)) << EntryOid(mibVariables[i]) << " / " << EntryOid(mibVariables[j]);
    }
  }
}

TEST(MibTable, RevisionScalarsAndDataOfGroups125) {
  for (UINT i = 0; i < mibVariableCount; ++i) {
    const MibVariable& variable = mibVariables[i];
    UINT group = variable.oid.ids[0];
    if (group != 1 && group != 2 && group != 5) continue;
    UINT second = variable.oid.ids[1];
    EXPECT_TRUE(second == 1 || second == 2) << EntryOid(variable);
    if (second == 1) {
      EXPECT_EQ(variable.indexCount, 0) << EntryOid(variable);
      EXPECT_STRNE(variable.column, "") << EntryOid(variable);
    }
  }
}

TEST(MibTable, ScalarsAndTheirHandlers) {
  int scalars = 0, systemScalars = 0;
  for (UINT i = 0; i < mibVariableCount; ++i) {
    if (mibVariables[i].indexCount == 0) ++scalars;
    // Counted apart from the scalars because one scalar has another handler. With 83 scalars and
    // 82 system scalars, the one left over is 2.2.8.1.0, which the last two checks pin down.
    if (mibVariables[i].handler == SystemScalarHandler) {
      ++systemScalars;
      EXPECT_EQ(mibVariables[i].indexCount, 0) << EntryOid(mibVariables[i]);
    }
    // Holds for scalars and columns alike: a zero status and a handler to call.
    EXPECT_EQ(mibVariables[i].status, 0);
    EXPECT_NE(mibVariables[i].handler, nullptr);
  }
  EXPECT_EQ(scalars, 83);
  EXPECT_EQ(systemScalars, 82);
  EXPECT_EQ(At("2.2.8.1.0").handler, StatusRecordRollUpHandler);
  EXPECT_EQ(At("2.2.8.1.0").indexCount, 0);
}

TEST(MibTable, SourceKindCounts) {
  std::map<int, int> perKind;
  for (UINT i = 0; i < mibVariableCount; ++i) perKind[mibVariables[i].sourceKind]++;
  // The counts add up to 331, so they cover the table. An entry moved from one kind to another
  // changes two counts, and a kind outside 0 to 7 adds a key.
  EXPECT_EQ(perKind, (std::map<int, int>{{0, 4}, {1, 7}, {2, 96}, {3, 24}, {4, 166}, {5, 27}, {6, 1}, {7, 6}}));
}

// The types, index counts and handlers of every table and scalar group. A
// type is In (INTEGER of width n), Cn, Gn, S (zero-terminated OCTET STRING),
// Sn (OCTET STRING of fixed length n) or A4 (IpAddress).
struct Group {
  // Dotted identifier below E. The row covers the entries that begin with it, so no row's prefix
  // may be a prefix of another's, or entries would be counted twice.
  const char* prefix;
  int indexCount;  // -1: scalars and a table mixed, checked per entry elsewhere
  // One type per entry in table order, separated by single spaces, so the string checks the number
  // and order of the entries as well as their types.
  const char* types;
  // How many of the row's entries each handler serves; which entry has which handler is not
  // recorded here.
  std::map<MibHandler, int> handlers;
};

// Builds the short type names that Groups() uses. A type outside the five cases gives "?", which
// no row of Groups() contains, so it shows up as a mismatch.
std::string TypeOf(const MibVariable& variable) {
  switch (variable.asnType) {
    // The number is the entry's length field and not a limit on the INTEGER's value: 1.2.9.1.1.2
    // has length 40 and so reads I40.
    case ASN_INTEGER: return "I" + std::to_string(variable.length);
    case ASN_COUNTER32: return "C" + std::to_string(variable.length);
    case ASN_GAUGE32: return "G" + std::to_string(variable.length);
    // Strings are named by fixedLength, not length, since a text entry can have a length and still
    // be zero-terminated: 11.2.4.1.1.2 has length 255 and reads S.
    case ASN_OCTETSTRING: return variable.fixedLength == 0 ? "S" : "S" + std::to_string(variable.fixedLength);
    case ASN_IPADDRESS: return "A" + std::to_string(variable.fixedLength);
    default: return "?";
  }
}

const auto SSH = SystemScalarHandler;

// Gives handlers readable names, since a failed comparison of function pointers would print only
// addresses. A new handler needs a line in this list, or it reads "(unknown)".
std::string HandlerName(MibHandler handler) {
  static const std::vector<std::pair<MibHandler, const char*>> names = {
      {SystemScalarHandler, "SystemScalar"}, {NumberedTableHandler, "NumberedTable"}, {SlotTableHandler, "SlotTable"},
      {SlotPairTableHandler, "SlotPairTable"}, {ProbeIndexHandler, "ProbeIndex"}, {ProbeValueHandler, "ProbeValue"},
      {OneBasedTableHandler, "OneBasedTable"}, {OneBasedClearedTableHandler, "OneBasedClearedTable"},
      {Tree0IndexHandler, "Tree0Index"}, {Tree0ColumnHandler, "Tree0Column"}, {Tree1IndexHandler, "Tree1Index"},
      {Tree1ColumnHandler, "Tree1Column"}, {Tree3IndexHandler, "Tree3Index"}, {Tree3ColumnHandler, "Tree3Column"},
      {Table4Handler, "Table4"}, {StatusRecordTableHandler, "StatusRecordTable"},
      {StatusRecordRollUpHandler, "StatusRecordRollUp"}, {KeyedIndexHandler, "KeyedIndex"},
      {KeyedFieldHandler, "KeyedField"}, {Record5FieldHandler, "Record5Field"}, {ScsiIndexHandler, "ScsiIndex"},
      {ScsiFieldHandler, "ScsiField"}, {ScsiComputedHandler, "ScsiComputed"}, {DriveIndexHandler, "DriveIndex"},
      {DriveColumnHandler, "DriveColumn"}, {ClientTableTimeHandler, "ClientTableTime"},
      {ClientColumnHandler, "ClientColumn"}};
  for (const auto& [known, name] : names) {
    if (known == handler) return name;
  }
  return "(unknown)";
}

std::map<std::string, int> Named(const std::map<MibHandler, int>& counts) {
  std::map<std::string, int> named;
  // Adds instead of assigning because two handlers missing from the name list share the key
  // "(unknown)"; assigning would keep only the count of the last one.
  for (const auto& [handler, count] : counts) named[HandlerName(handler)] += count;
  return named;
}

// The expected layout, one row per table or scalar group. A new entry inside a covered prefix
// needs its type at the matching place in the string, a handler count raised by one and the same
// index count as the rest of its row; an entry outside these prefixes needs a row of its own.
const std::vector<Group>& Groups() {
  static const std::vector<Group> groups = {
      {"1.1", 0, "I1 I1 I1", {{SSH, 3}}},
      {"1.2.1.4.2.1", 0, "I1 S S S7 S", {{SSH, 5}}},
      {"1.2.2.1.1", 1, "I1 I4 S I4 I1 I1 I1 I4 I1 I1", {{NumberedTableHandler, 10}}},
      {"1.2.2.2.1", 2, "I4 I0 I4 S I4 I4", {{SlotTableHandler, 6}}},
      {"1.2.2.3.1", 2, "I4 I4 I4 I4 I4 I1", {{SlotPairTableHandler, 6}}},
      {"1.2.3", 0, "I4 I4", {{SSH, 2}}},
      {"1.2.5.1.1", 1, "I1 S12 S I4", {{Tree0IndexHandler, 1}, {Tree0ColumnHandler, 3}}},
      {"1.2.5.2.1", 2, "I1", {{Tree0IndexHandler, 1}}},
      {"1.2.5.3.1", 3, "I1 I1 I1 I4 I4", {{Tree0IndexHandler, 3}, {Tree0ColumnHandler, 2}}},
      {"1.2.5.4.1", 3, "I1 I1 I1 I4", {{Tree0IndexHandler, 3}, {Tree0ColumnHandler, 1}}},
      {"1.2.5.5.1", 3, "I1 I1 I1 I4", {{Tree0IndexHandler, 3}, {Tree0ColumnHandler, 1}}},
      {"1.2.5.6.1", 3, "I1 I1 I1 I4 I4", {{Tree0IndexHandler, 3}, {Tree0ColumnHandler, 2}}},
      {"1.2.6", 0, "S", {{SSH, 1}}},
      {"1.2.7", 0, "S", {{SSH, 1}}},
      {"1.2.8", 1, "S", {{StatusRecordTableHandler, 1}}},
      {"1.2.9.1.1", 1, "I4 I40 S", {{KeyedIndexHandler, 1}, {KeyedFieldHandler, 2}}},
      {"1.2.10.1.1", 1, "I4 I40 S", {{KeyedIndexHandler, 1}, {KeyedFieldHandler, 2}}},
      {"1.2.11.1.1", 1, "I4 I4", {{ProbeIndexHandler, 1}, {ProbeValueHandler, 1}}},
      {"1.2.12.1.1", 1, "I4 I1 I4 I4 I4 I4", {{KeyedIndexHandler, 1}, {Record5FieldHandler, 5}}},
      {"1.2.13.1.1", 2, "I1 I1 I1 S S", {{Tree1IndexHandler, 2}, {Tree1ColumnHandler, 3}}},
      {"1.2.13.2.1", 3, "I1 I1 I1 S3 S I2 I2 I4 I4 I1", {{Tree1IndexHandler, 3}, {Tree1ColumnHandler, 7}}},
      {"1.2.13.3.1", 4, "I1 I1 I1 I1 I4 I1 I4", {{Tree1IndexHandler, 4}, {Tree1ColumnHandler, 3}}},
      {"1.2.14.1.1", 1, "I4 I1 S I4 I2 I4 I2 I1 I1 S S S S", {{OneBasedClearedTableHandler, 13}}},

      {"2.1", 0, "I1 I1 I1", {{SSH, 3}}},
      {"2.2.1.4.2.1", 0, "I1 S S S7 S", {{SSH, 5}}},
      {"2.2.2", 0, "S I1 S S", {{SSH, 4}}},
      {"2.2.3", 0, "I1 I1 I1 I1 I1 I1 I1 I1 I1 I1 S I1 I1 I1", {{SSH, 14}}},
      {"2.2.4.1", 0, "I1", {{SSH, 1}}},
      {"2.2.4.2", 0, "S", {{SSH, 1}}},
      {"2.2.4.4", 0, "I4", {{SSH, 1}}},
      {"2.2.4.5.1", 2, "I1 I1 I4 I1 I1 I1 S S S7 S I1", {{Tree3IndexHandler, 2}, {Tree3ColumnHandler, 9}}},
      {"2.2.4.6", 0, "I2", {{SSH, 1}}},
      {"2.2.4.15", 0, "I1", {{SSH, 1}}},
      {"2.2.5.3.1", 0, "I1 I1 S", {{SSH, 3}}},
      {"2.2.7", 1, "S128 S S S7 I1 I1 I2 I2 I2", {{StatusRecordTableHandler, 9}}},
      {"2.2.8.1", 0, "I4", {{StatusRecordRollUpHandler, 1}}},
      {"2.2.8.2.1", 1, "I4 S128 S S S7 I1 I1 I2 I2 I2 S I1 I1 I1", {{StatusRecordTableHandler, 14}}},
      {"2.2.10.1", 0, "I1", {{SSH, 1}}},
      {"2.2.10.2.1", 1, "I1 S S S S S7 S I1 I1 I1 I4 I1 I1 I4 I4", {{OneBasedTableHandler, 15}}},
      {"2.2.11", 0, "I1 S S S", {{SSH, 4}}},

      {"5.1", 0, "I1 I1 I1", {{SSH, 3}}},
      {"5.2.1.4", 0, "I0 I1 S S S7 S", {{SSH, 6}}},
      {"5.2.2.1.1", 2, "I1 I1 I1 S S I4 I1 C4 C4 C4 I4 I1 S I4 S", {{ScsiIndexHandler, 2}, {ScsiFieldHandler, 13}}},
      {"5.2.4.1.1", 3,
       "I1 I1 I1 S S S I4 I1 I1 C4 C4 C4 C4 C4 C4 C4 C4 C4 C4 C4 I4 C4 C4 C4 I4 I1 G1 G1 I1 S I1 I4 I4 I1 I1 I4",
       {{ScsiIndexHandler, 4}, {ScsiFieldHandler, 31}, {ScsiComputedHandler, 1}}},
      {"5.2.5.1.1", 3, "I1 I1 I1 I1 S S S C4 C4 C4 C4 I4 I1 I4 I4 I4 I1",
       {{ScsiIndexHandler, 3}, {ScsiFieldHandler, 13}, {ScsiComputedHandler, 1}}},

      {"6", 0, "I1 I1 I4 I4 I4 I4", {{SSH, 6}}},

      {"11.1", 0, "I1 I1 I1", {{SSH, 3}}},
      {"11.2.2", 0, "S S S", {{SSH, 3}}},
      {"11.2.3.1.1", 1, "I1 I4 I4 I4 I4", {{NumberedTableHandler, 5}}},
      {"11.2.4.1.1", 1, "I4 S I4 I4 I4 I4 I4", {{DriveIndexHandler, 1}, {DriveColumnHandler, 6}}},
      {"11.2.5.1.1", 1, "I4 I1 I4 I1 I1 I4", {{Table4Handler, 6}}},
      {"11.2.10", 0, "S60 S16", {{SSH, 2}}},
      {"11.2.12.1", 1, "S7", {{ClientTableTimeHandler, 1}}},
      {"11.2.12.3.1", 1, "I4 S S10 A4 S48 S16", {{ClientColumnHandler, 6}}},

      {"14.1", 0, "I1 I1 I4", {{SSH, 3}}},
      {"14.2.1.4.2.1", 0, "I1 S S S7 S", {{SSH, 5}}},
      {"14.2.2.1.1", 1, "I4 S S S I1 S I1 I1 I1 I1 I1", {{KeyedIndexHandler, 1}, {Record5FieldHandler, 10}}},
  };
  return groups;
}

TEST(MibTable, TypesIndexCountsAndHandlersPerTable) {
  size_t covered = 0;
  // Keyed by the entry's address in mibVariables, and counts how many rows of Groups() hold it.
  std::map<const MibVariable*, int> groupsOf;
  for (const Group& group : Groups()) {
    std::vector<const MibVariable*> entries = EntriesUnder(group.prefix);
    covered += entries.size();
    for (const MibVariable* entry : entries) groupsOf[entry]++;
    std::string types;
    std::map<MibHandler, int> handlers;
    for (const MibVariable* entry : entries) {
      // The separator goes before each type but the first, so the string has no trailing space and
      // can equal the expected one.
      types += (types.empty() ? "" : " ") + TypeOf(*entry);
      handlers[entry->handler]++;
      EXPECT_EQ(entry->indexCount, group.indexCount) << EntryOid(*entry);
    }
    EXPECT_EQ(types, group.types) << group.prefix;
    // Both sides pass through Named, so a difference is printed with handler names.
    EXPECT_EQ(Named(handlers), Named(group.handlers)) << group.prefix;
  }
  // Every entry of the table belongs to exactly one group above: a table
  // added to the table and not to Groups() shows here by name.
  EXPECT_EQ(covered, mibVariableCount);
  // The total alone could come out right with one entry missed and another held by two rows. An
  // entry no row holds gets a count of 0 from the map and fails here.
  for (UINT i = 0; i < mibVariableCount; ++i) {
    EXPECT_EQ(groupsOf[&mibVariables[i]], 1) << "groups holding E." << EntryOid(mibVariables[i]);
  }
}

// The bounds are positions in the table, so entries added or removed before these two move them.
// With 107, 89, 77 and 6 entries in the groups before 11, and three under 11.1, the version row is
// at 283 and the build row at 284. Up to eight more entries ahead of them would still keep both
// within 292.
TEST(MibTable, VersionRowsLieWhereThe95FamilyAdjustmentLooks) {
  int version = FindEntry("11.2.2.2.0"), build = FindEntry("11.2.2.3.0");
  EXPECT_GE(version, 266);
  EXPECT_LE(version, 292);
  EXPECT_GE(build, 266);
  EXPECT_LE(build, 292);
  // Confirms that the two positions hold the expected registry value names, not just rows inside
  // the range.
  EXPECT_STREQ(mibVariables[version].column, "CurrentVersion");
  EXPECT_STREQ(mibVariables[build].column, "CurrentBuildNumber");
}

TEST(MibTable, RegistryBackedEntries) {
  struct Row {
    const char* oid;
    const char* path;
    const char* value;
  };
  for (const Row& row : {Row{"5.2.1.4.1", "System\\CurrentControlSet\\Services\\ZTQALERT", "DrivePollFreq"},
                         Row{"11.2.2.1.0", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProductName"},
                         Row{"11.2.2.2.0", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion"},
                         Row{"11.2.2.3.0", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentBuildNumber"}}) {
    const MibVariable& variable = At(row.oid);
    EXPECT_EQ(variable.sourceKind, kSourceRegistry) << row.oid;
    // The root key is a handle constant kept in a 32-bit field. The cast through ULONG_PTR cuts a
    // 64-bit handle to its low half, 0x80000002, so the check holds for either pointer size.
    EXPECT_EQ(variable.cell, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(HKEY_LOCAL_MACHINE))) << row.oid;
    // For these entries path is the registry key below the root and column is the name of the
    // value in it.
    EXPECT_STREQ(variable.path, row.path);
    EXPECT_STREQ(variable.column, row.value);
    EXPECT_EQ(variable.sourceId, -1);
  }
}

// One expected table entry: oid selects it and the other members are compared one by one. What
// cell, path and offset mean depends on the kind of source, as the notes between the rows below
// say.
struct Source {
  const char* oid;
  int sourceId;
  int sourceKind;
  UINT cell;
  // A value such as "\002" is an octal escape, a single byte of value 2, and not the digit 2 as
  // text; the rows with "2" do mean the digit.
  const char* path;
  const char* column;
  int offset;
  int length;
};

// The fixture keeps no state; it exists so that each Source row runs and is reported as a test of
// its own.
class SourceFields : public ::testing::TestWithParam<Source> {};

TEST_P(SourceFields, AsTheProviderReadsThem) {
  const Source& expected = GetParam();
  const MibVariable& variable = At(expected.oid);
  EXPECT_EQ(variable.sourceId, expected.sourceId);
  EXPECT_EQ(variable.sourceKind, expected.sourceKind);
  EXPECT_EQ(variable.cell, expected.cell);
  EXPECT_EQ(std::string(variable.path), expected.path);
  EXPECT_STREQ(variable.column, expected.column);
  EXPECT_EQ(variable.offset, expected.offset);
  EXPECT_EQ(variable.length, expected.length);
}

// A sample of entries across the kinds of source, not the whole table, so an entry absent here has
// only its type, index count and handler checked by the tests above.
INSTANTIATE_TEST_SUITE_P(
    SpotChecks, SourceFields,
    ::testing::Values(
        // System scalars.
        Source{"1.1.2.0", 4, 3, 0, "", "Minor", 0, 1}, Source{"14.1.3.0", 5, 3, 0, "", "Condition", 29, 4},
        Source{"11.1.2.0", -1, 3, 0, "", "Minor", 0, 1}, Source{"6.2.6.3.0", 19, 3, 0, "", "Condition", 0, 4},
        Source{"2.2.10.1.0", 35, 3, 0, "", "Condition", 0, 1}, Source{"11.2.10.1.0", 5, 3, 0, "", "Overall", 0, 0},
        Source{"11.2.10.3.0", -1, 3, 0, "", "ztqHoGuid", 0, 0}, Source{"2.2.3.12.0", 27, 2, 0, "", "HoodRemoval", 7, 1},
        Source{"2.2.3.11.0", 27, 2, 0, "", "TimeStamp", 0, 7}, Source{"2.2.3.10.0", 14, 2, 0, "", "B", 26, 1},
        Source{"2.2.3.14.0", 14, 2, 0, "", "B", 47, 1}, Source{"2.2.2.2.0", 14, 2, 0, "", "C", 44, 1},
        Source{"2.2.5.3.1.4.0.0", 16, 2, 0, "", "D", 3, 1}, Source{"2.2.11.3.0", 34, 2, 0, "", "", 33, 128},
        Source{"1.2.3.1.0", 17, 2, 0, "", "", 4, 4}, Source{"5.2.1.4.2.1.4.0", -1, 5, 0, "", "x", 0, 0},
        Source{"2.2.4.15.0", -1, 5, 0, "", "Q", 0, 1}, Source{"6.2.8.1.0", -1, 5, 0, "", "V", 0, 4},
        Source{"2.2.4.4.0", -1, 6, 0, "", "", 0, 4},
        // Data trees: key position in cell (trees 0, 3) or in path's first byte (tree 1); reader in offset.
        Source{"1.2.5.3.1.3", -1, 4, 2, "2", "", 2, 1}, Source{"1.2.5.3.1.2", -1, 4, 1, "", "", 0, 1},
        Source{"1.2.5.4.1.4", -1, 4, 0, "3", "p", 3, 4}, Source{"1.2.5.6.1.6", -1, 4, 0, "5", "r", 5, 4},
        Source{"1.2.5.1.1.2", -1, 4, 0, "", "m", 0, 0}, Source{"1.2.13.2.1.3", -1, 4, 0, "\002", "", 0, 1},
        Source{"1.2.13.3.1.4", -1, 4, 0, "\003", "", 0, 1}, Source{"1.2.13.2.1.6", -1, 4, 0, "", "f", 1, 2},
        Source{"1.2.13.3.1.7", -1, 4, 0, "", "r", 2, 4}, Source{"2.2.4.5.1.2", -1, 4, 1, "", "", 0, 1},
        Source{"2.2.4.5.1.11", 6, 4, 0, "", "Q", 4, 1}, Source{"11.2.5.1.1.4", -1, 7, 0, "", "i", 0, 1},
        // SCSI.
        Source{"5.2.4.1.1.35", 29, 4, 0, "", "", 3, 1},
        Source{"5.2.4.1.1.36", 30, 4, 0, "SCSI_PHYS_DRV_TABLE_SRING", "j", 111, 4},
        Source{"5.2.4.1.1.2", 22, 4, 0, "SCSI_PHYS_DRV_TABLE_SRING", "Index", 0, 1},
        Source{"5.2.2.1.1.2", 22, 4, 0, "", "", 0, 1}, Source{"5.2.5.1.1.4", 30, 4, 0, "", "K", 2, 1},
        Source{"5.2.5.1.1.17", 30, 4, 0, "", "s", 2, 1}, Source{"5.2.4.1.1.32", 29, 4, 0, "SCSI_PHYS_DRV_TABLE_SRING", "u", 0, 4},
        // Hardware tables: conversion code in cell.
        Source{"1.2.2.1.1.8", 0, 2, 5, "", "", 0, 4}, Source{"1.2.2.1.1.5", 0, 2, 12, "", "", 4, 1},
        Source{"1.2.2.2.1.2", 3, 2, 0, "", "", 0, 0}, Source{"1.2.2.3.1.5", 1, 4, 3, "", "", 4, 4},
        Source{"11.2.3.1.1.3", 0, 2, 7, "", "", 0, 4}, Source{"2.2.10.2.1.6", 35, 4, 0, "", "x", 40, 7},
        Source{"1.2.14.1.1.1", 42, 4, 1, "", "", 360, 4}, Source{"1.2.11.1.1.2", 2, 4, 0, "", "", 0, 4},
        Source{"2.2.8.2.1.14", 20, 2, 6, "", "", 467, 1}, Source{"2.2.7.4", 20, 2, 3, "", "", 436, 7},
        Source{"2.2.8.1.0", 20, 2, 0, "", "", 0, 4},
        Source{"1.2.9.1.1.2", 15, 5, 0, "", "E", 6, 40}, Source{"1.2.10.1.1.3", 9, 2, 0, "", "F", 125, 128},
        Source{"14.2.2.1.1.6", 5, 2, 0, "", "A", 25, 4}, Source{"1.2.12.1.1.1", 5, 2, 0, "", "R", 0, 4},
        // Drives and clients: the field in offset.
        Source{"11.2.4.1.1.2", 4, 1, 0, "", "", 4, 255}, Source{"11.2.4.1.1.7", 4, 1, 0, "", "", 275, 4},
        Source{"11.2.12.1", -1, 3, 0, "", "", 0, 0}, Source{"11.2.12.3.1.5", -1, 4, 0, "", "", 5, 0}),
    [](const ::testing::TestParamInfo<Source>& info) {
      std::string name = std::string("E_") + info.param.oid;
      for (char& c : name) c = c == '.' ? '_' : c;
      return name;
    });

TEST(MibTable, PhysicalDriveColumnsCarryTheTableNameExceptColumn35) {
  for (const MibVariable* entry : EntriesUnder("5.2.4.1.1")) {
    // The prefix 5.2.4.1.1 fills positions 0 to 4, so position 5 is the column number: 35 in
    // 5.2.4.1.1.35.
    bool column35 = entry->oid.ids[5] == 35;
    EXPECT_STREQ(entry->path, column35 ? "" : "SCSI_PHYS_DRV_TABLE_SRING") << EntryOid(*entry);
  }
  // The two other SCSI tables must carry no table name in any column.
  for (const char* other : {"5.2.2.1.1", "5.2.5.1.1"}) {
    for (const MibVariable* entry : EntriesUnder(other)) EXPECT_STREQ(entry->path, "") << EntryOid(*entry);
  }
}

TEST(MibTable, ModuleEntriesOfTheFourGroups) {
  for (const char* base : {"1.2.1.4.2.1", "2.2.1.4.2.1", "5.2.1.4.2.1", "14.2.1.4.2.1"}) {
    std::string columns;
    for (const MibVariable* entry : EntriesUnder(base)) {
      columns += entry->column;
      EXPECT_EQ(entry->sourceKind, kSourceAgentValue);
    }
    // Joining the column names in table order checks the names, their order and their number at
    // once. The fourth letter is x, as in the Source row for 5.2.1.4.2.1.4.0. A base without
    // entries gives an empty string and fails.
    EXPECT_EQ(columns, "uwyxz") << base;
  }
}

}  // namespace
}  // namespace ztq::test
