// The data-tree handlers over small hardware profiles: searches and GETNEXT
// walks, the node kinds of tree 0, the readers of every column.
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

constexpr BYTE I = ASN_INTEGER;
constexpr BYTE S = ASN_OCTETSTRING;

// Tree 1: the top level 0, 1, 2, 3 (siblings out of order under 2); depth-3
// nodes only under (0, 1) and (3, 0); one depth-4 node.
const char* const kTree1Profile = R"({"trees": {"1": [
  {"key": 0, "fields": [{"at": 12, "u8": 7}, {"at": 13, "text": "first"}, {"at": 21, "text": "zero"}], "children": [
    {"key": 1, "children": [
      {"key": 2},
      {"key": 0, "fields": [{"at": 12, "hex": "414243"}, {"at": 15, "text": "unit"}, {"at": 270, "u16": 65535},
                            {"at": 272, "u16": 32768}, {"at": 274, "u8": 255}, {"at": 275, "u8": 128}, {"at": 276, "u8": 254}],
       "children": [{"key": 0, "fields": [{"at": 12, "u32": 4000000000}, {"at": 16, "u8": 9}, {"at": 17, "u32": 77}]}]},
      {"key": 1}]},
    {"key": 0}]},
  {"key": 1},
  {"key": 2, "children": [{"key": 4}, {"key": 0}, {"key": 1}, {"key": 3}, {"key": 2}]},
  {"key": 3, "children": [{"key": 0, "children": [{"key": 0}]}]}
]}})";

class Tree1Test : public testing::Test {
 protected:
  HardwareMachine machine{kTree1Profile};
  Variables variables;
  // The key position travels as a one-character path: position 2 becomes a string holding the byte
  // 2, and position 0 becomes the empty path. Positions count from 0 while the index columns count
  // from 1, so column 3 goes with position 2.
  MibVariable* Index1(int indexCount, int table, int column, int position) {
    std::string path = position == 0 ? "" : std::string(1, static_cast<char>(position));
    return variables.Make({{1, 2, 13, static_cast<UINT>(table), 1, static_cast<UINT>(column)}, -1, 0, path, "", 0, 1, indexCount, I, 0,
                           Tree1IndexHandler});
  }
  // The key letter picks the field, and the reader number goes with the table: 0 for table 1, 1
  // for table 2, 2 for table 3. A fixed count above 0 asks for that many bytes, as 3 does for
  // "ABC"; 0 leaves the length to the text, as for "unit".
  MibVariable* Column(int indexCount, int table, int column, const char* key, int reader, int length, BYTE type, int fixed = 0) {
    return variables.Make({{1, 2, 13, static_cast<UINT>(table), 1, static_cast<UINT>(column)}, -1, 0, "", key, reader, length, indexCount,
                           type, fixed, Tree1ColumnHandler});
  }
};

// The index count sets the depth that is walked, so one tree serves three tables. Node 2 lists its
// children as 4, 0, 1, 3, 2, yet they must come out as 0 to 4: the order is that of the keys, not
// of the profile.
TEST_F(Tree1Test, WalksVisitEveryNodeOfTheTablesDepthInOrder) {
  EXPECT_EQ(WalkColumn(Index1(2, 1, 1, 0)), (Walk{{0, 0}, {0, 1}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {3, 0}}));
  EXPECT_EQ(WalkColumn(Index1(3, 2, 1, 0)), (Walk{{0, 1, 0}, {0, 1, 1}, {0, 1, 2}, {3, 0, 0}}));
  EXPECT_EQ(WalkColumn(Column(4, 3, 5, "k", 2, 4, I)), (Walk{{0, 1, 0, 0}}));
}

// The carry from {0, 1, 2} tries {0, 1, 3} and {0, 2}, which are absent. Node 1 has no children
// and those of node 2 have none of their own, so the first depth-3 node left is {3, 0, 0}.
TEST_F(Tree1Test, GetNextCarriesToTheParentsNextSiblingAndTheLevelAbove) {
  struct Case {
    Index from;
    Index answered;  // empty: the column ends
  } cases[] = {
      {{}, {0, 1, 0}},            // no index: the first node from key 0.0.0
      {{0, 1, 1}, {0, 1, 2}},     // next sibling
      {{0, 1, 2}, {3, 0, 0}},     // last child: (0, 2) is absent, so on through 1 and 2 to 3
      {{0, 1, 0, 0}, {0, 1, 1}},  // below an instance: that instance counts as passed
      {{0, 1}, {0, 1, 0}},        // a shorter index: its first child
      {{3, 0, 0}, {}},            // the top level exhausted
  };
  MibVariable* column = Column(3, 2, 4, "d", 1, 0, S, 3);
  for (const Case& c : cases) {
    Answer answer = GetNext(column, c.from);
    // The end of a column is not an error: MIB_TRY_NEXT passes the request on, and the binding
    // must still hold the name that was asked for, or the variable tried next would start from the
    // wrong place.
    if (c.answered.empty()) {
      EXPECT_EQ(answer.status, MIB_TRY_NEXT) << testing::PrintToString(c.from);
      EXPECT_TRUE(answer.sameName);
    } else {
      EXPECT_EQ(answer.status, 0u) << testing::PrintToString(c.from);
      EXPECT_EQ(answer.index, c.answered) << testing::PrintToString(c.from);
    }
  }
  // An index that names no node answers the instance after it.
  Answer answer = GetNext(Column(2, 1, 3, "a", 0, 1, I), {2, 9});
  // Node 2 has the children 0 to 4 only, so {2, 9} lies past the last of them and the search
  // carries to node 3 and its first child.
  EXPECT_EQ(answer.index, (Index{3, 0}));
}

TEST_F(Tree1Test, IndexColumnsAnswerTheKeyBytePathNames) {
  // The same node is read once for each of its four key bytes. Only position 1 holds a 1, so a
  // column that read a neighbouring position would show up there.
  for (int position = 0; position < 4; ++position) {
    Answer answer = Get(Index1(4, 3, position + 1, position), {0, 1, 0, 0});
    EXPECT_EQ(answer.status, 0u);
    EXPECT_EQ(answer.number, (Index{0, 1, 0, 0})[static_cast<size_t>(position)]) << position;
  }
  // The number has to come from the node that is answered, not from the one requested: the last
  // key byte is 0 in {0, 1, 0} and 1 in {0, 1, 1}.
  Answer next = GetNext(Index1(3, 2, 3, 2), {0, 1, 0});
  EXPECT_EQ(next.index, (Index{0, 1, 1}));
  EXPECT_EQ(next.number, 1);
}

// The rows pin down how stored widths become numbers. The "f" row expects 65535 as -1, while "g"
// expects 32768 to stay positive. The "h" row passes length 4 but expects 255, the single byte
// stored at 274; taking in the bytes 128 and 254 that follow would give another number.
TEST_F(Tree1Test, ReadersFillEveryColumnFromItsField) {
  struct Case {
    const char* key;
    int indexCount, table, reader, length;
    BYTE type;
    int fixed;
    Index at;
    LONG number;
    std::string text;
  } cases[] = {
      {"a", 2, 1, 0, 1, I, 0, {0, 0}, 0, ""},  // (0, 0) carries no data
      {"a", 1, 1, 0, 1, I, 0, {0}, 7, ""},
      {"b", 1, 1, 0, 0, S, 0, {0}, 0, "first"},
      {"c", 1, 1, 0, 0, S, 0, {0}, 0, "zero"},
      {"d", 3, 2, 1, 0, S, 3, {0, 1, 0}, 0, "ABC"},
      {"e", 3, 2, 1, 0, S, 0, {0, 1, 0}, 0, "unit"},
      {"f", 3, 2, 1, 2, I, 0, {0, 1, 0}, -1, ""},
      {"g", 3, 2, 1, 2, I, 0, {0, 1, 0}, 32768, ""},
      {"h", 3, 2, 1, 4, I, 0, {0, 1, 0}, 255, ""},
      {"i", 3, 2, 1, 4, I, 0, {0, 1, 0}, 128, ""},
      {"j", 3, 2, 1, 1, I, 0, {0, 1, 0}, 254, ""},
      {"k", 4, 3, 2, 4, I, 0, {0, 1, 0, 0}, static_cast<LONG>(4000000000u), ""},
      {"l", 4, 3, 2, 1, I, 0, {0, 1, 0, 0}, 9, ""},
      {"r", 4, 3, 2, 4, I, 0, {0, 1, 0, 0}, 77, ""},
  };
  for (const Case& c : cases) {
    // Tree 1 keeps depth-1 nodes too; a table of index count 1 reads them.
    MibVariable* column = Column(c.indexCount, c.table, 9, c.key, c.reader, c.length, c.type, c.fixed);
    Answer answer = Get(column, c.at);
    // A failed read leaves nothing worth comparing, so the assertion ends the test here and names
    // the column's key.
    ASSERT_EQ(answer.status, 0u) << c.key;
    EXPECT_EQ(answer.asnType, c.type) << c.key;
    // Each row fills only the result that its type uses. The other one, 0 or an empty text, is a
    // filler and is not compared.
    if (c.type == S) {
      EXPECT_EQ(answer.Text(), c.text) << c.key;
    } else {
      EXPECT_EQ(answer.number, c.number) << c.key;
    }
    EXPECT_TRUE(answer.sameName) << "a GET keeps the binding's identifier";
  }
}

// A full match at the table's depth is required, with no move to a neighbour as in GETNEXT. Node 2
// has no child 5 and node 1 has no children at all, while {2, 4} exists and answers even though it
// carries no fields.
TEST_F(Tree1Test, GetAnswersOnlyANodeTheIndexNames) {
  MibVariable* column = Column(2, 1, 3, "a", 0, 1, I);
  EXPECT_EQ(Get(column, {2, 5}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  EXPECT_EQ(Get(column, {1, 0}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  EXPECT_EQ(Get(column, {2, 4}).status, 0u);
  // 256 is taken by its low byte and names the same node as 0.
  EXPECT_EQ(Get(Index1(2, 1, 2, 1), {2, 256}).number, 0);
  // A low byte of 254 empties the position: the index names no node of the depth.
  EXPECT_EQ(Get(column, {0, 254}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  EXPECT_EQ(Get(column, {0, 255}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
}

// Index bytes at the top of the range: every answer follows its request.
TEST_F(Tree1Test, IndexBytes253To255CarryPastTheirLevel) {
  // Adding one to 255 within a byte would give 0, so {2, 255} would be answered by {2, 0}, an
  // instance before the request, and a walk would never end. The search has to carry to {3, 0}
  // instead.
  MibVariable* column = Column(2, 1, 3, "a", 0, 1, I);
  for (UINT last : {253u, 254u, 255u}) {
    Answer answer = GetNext(column, {2, last});
    EXPECT_EQ(answer.status, 0u) << last;
    EXPECT_EQ(answer.index, (Index{3, 0})) << last;
  }
  // With a single index byte the carry leaves the top level itself. No key follows, so the column
  // ends rather than starting over at node 0.
  for (UINT first : {253u, 254u, 255u}) EXPECT_EQ(GetNext(column, {first}).status, MIB_TRY_NEXT) << first;
  EXPECT_EQ(GetNext(column, {3, 254}).status, MIB_TRY_NEXT);
}

// Both requests name {0, 0}, which exists in the tree, so genErr can only come from the request
// type and not from a failed lookup.
TEST_F(Tree1Test, OtherRequestTypesAnswerGenErr) {
  EXPECT_EQ(Call(Column(2, 1, 3, "a", 0, 1, I), SNMP_PDU_SET, {0, 0}).status, static_cast<UINT>(SNMP_ERRORSTATUS_GENERR));
  EXPECT_EQ(Call(Index1(2, 1, 1, 0), 162, {0, 0}).status, static_cast<UINT>(SNMP_ERRORSTATUS_GENERR));
}

TEST_F(Tree1Test, AnAnswerNameThatCannotBeHadIsGenErr) {
  ZtqTestFailAllocations(1, 1);  // the binding's own name is allocated first
  Answer answer = GetNext(Column(2, 1, 3, "a", 0, 1, I), {0, 0});
  // The failure is switched off before the checks, so that nothing allocated from here on is
  // refused. Without it the request {0, 0} would have been answered with {0, 1}.
  ZtqTestFailAllocations(0, 0);
  EXPECT_EQ(answer.status, static_cast<UINT>(SNMP_ERRORSTATUS_GENERR));
  // The old name must survive the failure: a binding is either moved on to the new instance or
  // left as it was.
  EXPECT_TRUE(answer.sameName);
}

TEST_F(Tree1Test, TextsStopAtTheNodesEnd) {
  // A text that fills the node to its last byte, with no terminator.
  HardwareMachine full(R"({"trees": {"1": [{"key": 0, "fields": [{"at": 13, "text": ")" + std::string(299, 'w') +
                       R"(", "width": 299}]}]}})");
  // The machine made last is the one that answers: the fixture's own profile would give "first"
  // for this column. The text takes the bytes 13 to 311, and all 299 must arrive with nothing read
  // after them.
  Answer answer = Get(Column(1, 1, 4, "b", 0, 0, S), {0});
  ASSERT_EQ(answer.status, 0u);
  EXPECT_EQ(answer.Text(), std::string(299, 'w'));
}

// Tree 0: its top level starts at the root's key (5), and its depth-3 nodes
// carry the kinds 0, 2, 3, 4 and 5.
const char* const kTree0Profile = R"({"trees": {"0": [
  {"key": 5, "fields": [{"at": 12, "hex": "0102030405060708090a0b0c"}, {"at": 24, "text": "board"}, {"at": 279, "u32": 1234}],
   "children": [
    {"key": 0, "children": [
      {"key": 0, "kind": 2, "fields": [{"at": 12, "u32": 20}, {"at": 16, "u32": 21}]},
      {"key": 1, "kind": 3, "fields": [{"at": 12, "u32": 30}]},
      {"key": 2, "kind": 0},
      {"key": 3, "kind": 4, "fields": [{"at": 12, "u32": 40}]},
      {"key": 4, "kind": 5, "fields": [{"at": 12, "u32": 50}, {"at": 16, "u32": 51}]}]},
    {"key": 1, "children": [{"key": 0, "kind": 2, "fields": [{"at": 12, "u32": 22}]}]}]},
  {"key": 6}
]}})";

class Tree0Test : public testing::Test {
 protected:
  HardwareMachine machine{kTree0Profile};
  Variables variables;
  // E.1.2.5.t.1.c
  MibVariable* Index0(int table, int column, int indexCount, UINT cell, const char* kind, int offset) {
    // Unlike in tree 1, the key position is passed as the cell number, so cell 2 answers the third
    // key byte. The kind is given twice, as a path and as the offset, and the two have to agree:
    // "2" goes with 2.
    return variables.Make({{1, 2, 5, static_cast<UINT>(table), 1, static_cast<UINT>(column)}, -1, cell, kind, "", offset, 1, indexCount, I,
                           0, Tree0IndexHandler});
  }
  MibVariable* Column0(int table, int column, int indexCount, const char* key, const char* kind, int offset, int length, BYTE type,
                       int fixed = 0) {
    // Columns of the top-level table pass an empty kind and offset 0. Those of the depth-3 tables
    // pass their kind in both places, as the index columns do.
    return variables.Make({{1, 2, 5, static_cast<UINT>(table), 1, static_cast<UINT>(column)}, -1, 0, kind, key, offset, length, indexCount,
                           type, fixed, Tree0ColumnHandler});
  }
};

// A request below key 5 is raised to 5, and that instance is then answered itself instead of being
// counted as passed. Both {0} and {0, 7} lead to {5}; treating the raised key as already seen
// would lose the first row of the table.
TEST_F(Tree0Test, TheFirstKeyIsRaisedToTheTopLevelsStart) {
  MibVariable* m = Column0(1, 2, 1, "m", "", 0, 0, S, 12);
  Answer raised = GetNext(m, {0});
  EXPECT_EQ(raised.status, 0u);
  EXPECT_EQ(raised.index, (Index{5}));
  EXPECT_EQ(raised.Text(), std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12));
  Answer first = GetNext(m, {});
  EXPECT_EQ(first.index, (Index{5}));
  EXPECT_EQ(GetNext(m, {0, 7}).index, (Index{5}));
  EXPECT_EQ(WalkColumn(Index0(1, 1, 1, 0, "", 0)), (Walk{{5}, {6}}));
  EXPECT_EQ(Get(Column0(1, 4, 1, "c", "", 0, 0, S), {5}).Text(), "board");
  EXPECT_EQ(Get(Column0(1, 6, 1, "n", "", 0, 4, I), {5}).number, 1234);
}

// A raised first key names the start of the top level: what followed it in
// the request named nothing, so no instance under the start is skipped.
TEST_F(Tree0Test, ARaisedKeyStartsAtTheFirstInstanceBelowIt) {
  // Had the 3 been kept, the search would have started after {5, 3}. Node 5 has only the children
  // 0 and 1 and node 6 has none, so the column would have ended without an answer.
  EXPECT_EQ(GetNext(Index0(2, 1, 2, 0, "", 0), {0, 3}).index, (Index{5, 0}));
  // The same holds one level deeper: the trailing 1 and 4 are dropped along with the raised key,
  // and the walk begins at the first kind 2 node under 5.
  EXPECT_EQ(GetNext(Index0(3, 3, 3, 2, "2", 2), {1, 1, 4}).index, (Index{5, 0, 0}));
}

TEST_F(Tree0Test, EachColumnWalksTheKindItsPathNames) {
  EXPECT_EQ(WalkColumn(Index0(2, 1, 2, 0, "", 0)), (Walk{{5, 0}, {5, 1}}));
  // An empty path with offset 0 walks the nodes of kind 0, and {5, 0, 2} is the only one. It does
  // not mean nodes of any kind here, although a GET on the same column accepts them all.
  EXPECT_EQ(WalkColumn(Index0(3, 1, 3, 0, "", 0)), (Walk{{5, 0, 2}}));
  EXPECT_EQ(WalkColumn(Index0(3, 2, 3, 1, "", 0)), (Walk{{5, 0, 2}}));
  // Between these two instances the walk steps over the kinds 3, 0, 4 and 5 under {5, 0} and
  // carries to {5, 1}.
  EXPECT_EQ(WalkColumn(Index0(3, 3, 3, 2, "2", 2)), (Walk{{5, 0, 0}, {5, 1, 0}}));
  EXPECT_EQ(WalkColumn(Column0(3, 4, 3, "o", "2", 2, 4, I)), (Walk{{5, 0, 0}, {5, 1, 0}}));
  EXPECT_EQ(WalkColumn(Column0(4, 4, 3, "p", "3", 3, 4, I)), (Walk{{5, 0, 1}}));
  EXPECT_EQ(WalkColumn(Column0(5, 4, 3, "q", "4", 4, 4, I)), (Walk{{5, 0, 3}}));
  EXPECT_EQ(WalkColumn(Index0(6, 3, 3, 2, "5", 5)), (Walk{{5, 0, 4}}));
}

// A node that exists but has another kind is as good as absent: {5, 0, 0} is kind 2, so table 4
// answers noSuchName for it. For one and the same node, "o" expects the number stored at 12 and
// "r" the one at 16.
TEST_F(Tree0Test, GetChecksTheKindOfTheTablesReader) {
  struct Case {
    int table;
    const char* key;
    const char* kind;
    int offset;
    Index at;
    UINT status;
    LONG number;
  } cases[] = {
      {3, "o", "2", 2, {5, 0, 0}, 0, 20},  {3, "r", "2", 2, {5, 0, 0}, 0, 21}, {3, "o", "2", 2, {5, 1, 0}, 0, 22},
      {4, "p", "3", 3, {5, 0, 1}, 0, 30},  {5, "q", "4", 4, {5, 0, 3}, 0, 40}, {6, "o", "5", 5, {5, 0, 4}, 0, 50},
      {6, "r", "5", 5, {5, 0, 4}, 0, 51},  {4, "p", "3", 3, {5, 0, 0}, SNMP_ERRORSTATUS_NOSUCHNAME, 0},  // kind 2, not 3
      {3, "o", "2", 2, {5, 0, 2}, SNMP_ERRORSTATUS_NOSUCHNAME, 0},
  };
  for (const Case& c : cases) {
    // Column 4 is used for every row. The "o" and "r" rows of table 3 therefore share an
    // identifier and still differ in value, which shows that the key, not the column number,
    // selects the field.
    Answer answer = Get(Column0(c.table, 4, 3, c.key, c.kind, c.offset, 4, I), c.at);
    EXPECT_EQ(answer.status, c.status) << c.table << " " << testing::PrintToString(c.at);
    if (c.status == 0) {
      EXPECT_EQ(answer.number, c.number) << c.table << " " << testing::PrintToString(c.at);
    }
  }
  // The index columns of E.1.2.5.3.1 with offset 0 accept a node of any kind.
  for (UINT device = 0; device < 5; ++device) EXPECT_EQ(Get(Index0(3, 1, 3, 0, "", 0), {5, 0, device}).number, 5) << device;
  EXPECT_EQ(Get(Index0(3, 2, 3, 2, "", 0), {5, 0, 3}).number, 3);
}

// Tree 3: two levels; column "Q" comes from record 6 at the second key byte.
const char* const kTree3Profile = R"({
  "records": {"6": {"instances": [{"key": 0, "fields": [{"at": 4, "u8": 3}]}]}},
  "trees": {"3": [
    {"key": 0, "children": [
      {"key": 0, "fields": [{"at": 12, "u32": 0}, {"at": 16, "u8": 9}, {"at": 17, "u8": 4}, {"at": 18, "u8": 6},
                            {"at": 31, "hex": "01020304050607"}],
       "texts": {"19": "north", "23": null, "27": "LONGTEXT"}},
      {"key": 1, "fields": [{"at": 12, "u32": 8}, {"at": 16, "u8": 9}, {"at": 17, "u8": 4}, {"at": 18, "u8": 6}]}]},
    {"key": 1, "children": [{"key": 0}]}
  ]}})";

class Tree3Test : public testing::Test {
 protected:
  // The placeholder must stay in the profile text, since replace throws when find comes back
  // without a match. The 8 is the length of the placeholder.
  static std::string Profile() {
    std::string profile = kTree3Profile;
    profile.replace(profile.find("LONGTEXT"), 8, std::string(500, 'p'));
    return profile;
  }
  HardwareMachine machine{Profile()};
  Variables variables;
  MibVariable* Column3(int column, const char* key, int length, BYTE type, int fixed = 0) {
    // Only "Q" reads from record 6, at offset 4; the other columns pass -1 for no record and take
    // their data from the tree node.
    bool q = std::string(key) == "Q";
    return variables.Make({{2, 2, 4, 5, 1, static_cast<UINT>(column)}, q ? 6 : -1, 0, "", key, q ? 4 : 0, length, 2, type, fixed,
                           Tree3ColumnHandler});
  }
};

// Both nodes store 9 at 16 and 6 at 18, but while the number at 12 is 0 the "s" and "M" rows
// expect 1 in their place; "t" keeps its stored 4. The "x" row expects the first two bytes
// swapped, 02 01 for the stored 01 02. The 500 characters of "P" are cut to 299.
TEST_F(Tree3Test, ReadersFillEveryColumn) {
  struct Case {
    const char* key;
    int length;
    BYTE type;
    int fixed;
    Index at;
    LONG number;
    std::string text;
  } cases[] = {
      {"r", 4, I, 0, {0, 1}, 8, ""},
      {"s", 1, I, 0, {0, 0}, 1, ""},  // 1 while "r" is 0
      {"s", 1, I, 0, {0, 1}, 9, ""},
      {"t", 1, I, 0, {0, 0}, 4, ""},
      {"M", 1, I, 0, {0, 0}, 1, ""},
      {"M", 1, I, 0, {0, 1}, 6, ""},
      {"N", 0, S, 0, {0, 0}, 0, "north"},
      {"O", 0, S, 0, {0, 0}, 0, ""},  // a null pointer
      {"P", 0, S, 0, {0, 0}, 0, std::string(299, 'p')},
      {"P", 0, S, 0, {0, 1}, 0, ""},
      {"x", 0, S, 7, {0, 0}, 0, std::string("\x02\x01\x03\x04\x05\x06\x07", 7)},
      {"Q", 1, I, 0, {0, 0}, 3, ""},
  };
  for (const Case& c : cases) {
    Answer answer = Get(Column3(3, c.key, c.length, c.type, c.fixed), c.at);
    ASSERT_EQ(answer.status, 0u) << c.key;
    if (c.type == S) {
      EXPECT_EQ(answer.Text(), c.text) << c.key;
    } else {
      EXPECT_EQ(answer.number, c.number) << c.key;
    }
  }
  MibVariable* second = variables.Make({{2, 2, 4, 5, 1, 2}, -1, 1, "", "", 0, 1, 2, I, 0, Tree3IndexHandler});
  EXPECT_EQ(WalkColumn(second), (Walk{{0, 0}, {0, 1}, {1, 0}}));
  // The answer is the second key byte: {1, 0} gives 0, where the first byte would give 1.
  EXPECT_EQ(Get(second, {1, 0}).number, 0);
  EXPECT_EQ(GetNext(second, {0, 0}).number, 1);
}

// A failed read of record 6 answers MIB_TRY_NEXT, for GET as for GETNEXT, and ends the column.
TEST_F(Tree3Test, ColumnQEndsWhereTheRecordFails) {
  MibVariable* q = Column3(11, "Q", 1, I);
  EXPECT_EQ(Get(q, {0, 1}).status, MIB_TRY_NEXT);
  // The record has an instance for second byte 0 only. The walk stops at {0, 1} and does not go on
  // to {1, 0}, even though that node's second byte would find the instance again.
  EXPECT_EQ(WalkColumn(q), (Walk{{0, 0}}));
}

TEST(EmptyTreesTest, NoTreeAnswersNoSuchNameAndEndsEveryColumn) {
  HardwareMachine machine(R"({"description": "no trees"})");
  Variables variables;
  struct Case {
    std::vector<UINT> oid;
    int indexCount;
    MibHandler handler;
  } cases[] = {
      {{1, 2, 5, 1, 1, 1}, 1, Tree0IndexHandler}, {{1, 2, 5, 3, 1, 4}, 3, Tree0ColumnHandler}, {{1, 2, 13, 1, 1, 1}, 2, Tree1IndexHandler},
      {{1, 2, 13, 1, 1, 3}, 2, Tree1ColumnHandler}, {{2, 2, 4, 5, 1, 1}, 2, Tree3IndexHandler}, {{2, 2, 4, 5, 1, 3}, 2, Tree3ColumnHandler},
  };
  for (const Case& c : cases) {
    MibVariable* variable = variables.Make({c.oid, -1, 0, "", "r", 0, 4, c.indexCount, I, 0, c.handler});
    // The index is made of as many zeros as the table expects, so its length is right and the
    // lookup fails only because there is no tree.
    EXPECT_EQ(Get(variable, Index(static_cast<size_t>(c.indexCount), 0)).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
    EXPECT_EQ(GetNext(variable, {}).status, MIB_TRY_NEXT);
  }
}

}  // namespace
}  // namespace ztq::test
