// The data trees and the table-4 records of the ztqinit stand-in, read the way
// the agent reads them: through the TreeNode layout.
#include <cstring>

#include "maker/ztqinit.h"
#include "tests/maker/hardware_fixture.h"

namespace ztq::test {
namespace {

// Fields can begin at odd offsets such as 279, so the value is copied out with memcpy;
// dereferencing a cast pointer there could be a misaligned access. The bytes are taken in the
// host's order.
uint32_t U32At(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint16_t U16At(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Copies a whole native pointer, eight bytes on a 64-bit build, although the offsets the tests
// name (19, 23, 27) lie only four apart. The address must therefore be one that Tree3Field has
// mapped.
const char* PointerAt(const uint8_t* p) {
  const char* text;
  std::memcpy(&text, p, sizeof text);
  return text;
}

// Follows next alone and never child, so the result covers one sibling level in list order; a null
// list gives an empty vector.
std::vector<uint8_t> KeysOf(const TreeNode* first) {
  std::vector<uint8_t> keys;
  for (const TreeNode* n = first; n != nullptr; n = n->next) keys.push_back(n->key);
  return keys;
}

// The keys in tree 1 run 2, 0 and 1, 0, so sorting or renumbering them would show up. Several
// fields touch without a gap, such as three hex bytes at 12 and text at 15, so an offset that is
// off by one disturbs a neighbour. The node with key 7 has neither fields nor children and serves
// as the empty case.
const char* kTrees = R"({
  "trees": {
    "0": [
      { "key": 5, "kind": 0,
        "fields": [ { "at": 12, "hex": "01 02 03 04 05 06 07 08 09 0a 0b 0c" },
                    { "at": 24, "text": "System board" },
                    { "at": 279, "u32": 77 } ],
        "children": [
          { "key": 0, "children": [
              { "key": 0, "kind": 2, "fields": [ { "at": 12, "u32": 100 }, { "at": 16, "u32": 200 } ] },
              { "key": 1, "kind": 3, "fields": [ { "at": 12, "u32": 300 } ] } ] } ] },
      { "key": 7, "kind": 0 }
    ],
    "1": [
      { "key": 2, "children": [
          { "key": 1, "fields": [ { "at": 12, "hex": "41 42 43" }, { "at": 15, "text": "eee" },
                                  { "at": 270, "u16": 513 }, { "at": 272, "u16": 65535 },
                                  { "at": 274, "u8": 1 }, { "at": 275, "u8": 2 }, { "at": 276, "u8": 3 },
                                  { "at": 308, "u32": 4 } ] },
          { "key": 0 } ] },
      { "key": 0 }
    ],
    "3": [
      { "key": 0, "children": [
          { "key": 0, "fields": [ { "at": 12, "u32": 9 }, { "at": 16, "u8": 1 }, { "at": 17, "u8": 2 },
                                  { "at": 18, "u8": 3 }, { "at": 31, "hex": "11 22 33 44 55 66 77" },
                                  { "at": 308, "u32": 5 } ],
            "texts": { "19": "Intel", "23": "", "27": null } },
          { "key": 1, "texts": { "27": "third" } } ] }
    ]
  }
})";

TEST_F(HardwareTest, TreesWalkThroughNextAndChildInTheOrderTheProfileGives) {
  UseProfile(kTrees);
  TreeNode* root0 = ZTQInit(0);
  ASSERT_NE(root0, nullptr);
  EXPECT_EQ(KeysOf(root0), (std::vector<uint8_t>{5, 7}));
  EXPECT_EQ(root0->next->child, nullptr);
  const TreeNode* level2 = root0->child;
  ASSERT_NE(level2, nullptr);
  EXPECT_EQ(KeysOf(level2), (std::vector<uint8_t>{0}));
  const TreeNode* level3 = level2->child;
  EXPECT_EQ(KeysOf(level3), (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(level3->kind, 2);
  EXPECT_EQ(level3->next->kind, 3);
  EXPECT_EQ(level3->child, nullptr);

  TreeNode* root1 = ZTQInit(1);
  ASSERT_NE(root1, nullptr);
  EXPECT_EQ(KeysOf(root1), (std::vector<uint8_t>{2, 0})) << "siblings keep the profile's order";
  EXPECT_EQ(KeysOf(root1->child), (std::vector<uint8_t>{1, 0}));
  // Pointer equality, not equal content: asking for tree 1 in between must not have rebuilt tree
  // 0, whose nodes are still held here.
  EXPECT_EQ(ZTQInit(0), root0) << "the same tree on every call";
}

TEST_F(HardwareTest, NodeDataSitsAtTheMappedOffsetsOfTheThirtyTwoBitLayout) {
  UseProfile(kTrees);
  const TreeNode* board = ZTQInit(0);
  const uint8_t* m = NodeField(board, 12);
  EXPECT_EQ(std::vector<uint8_t>(m, m + 12), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_STREQ(reinterpret_cast<const char*>(NodeField(board, 24)), "System board");
  EXPECT_EQ(U32At(NodeField(board, 279)), 77u);
  EXPECT_EQ(U32At(NodeField(board->child->child, 16)), 200u);
  EXPECT_EQ(*NodeField(board->next, 12), 0) << "unwritten data is zero";

  const TreeNode* d = ZTQInit(1)->child;
  EXPECT_EQ(std::memcmp(NodeField(d, 12), "ABC", 3), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(NodeField(d, 15)), "eee");
  EXPECT_EQ(U16At(NodeField(d, 270)), 513);
  EXPECT_EQ(U16At(NodeField(d, 272)), 65535);
  EXPECT_EQ(*NodeField(d, 274), 1);
  EXPECT_EQ(*NodeField(d, 276), 3);
  EXPECT_EQ(U32At(NodeField(d, 308)), 4u) << "the last data bytes a node carries";
}

TEST_F(HardwareTest, TreeThreeCarriesNativeTextPointersAndMovesWhatFollowsThem) {
  UseProfile(kTrees);
  const TreeNode* node = ZTQInit(3)->child;
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(U32At(Tree3Field(node, 12)), 9u);
  EXPECT_EQ(*Tree3Field(node, 16), 1);
  EXPECT_EQ(*Tree3Field(node, 17), 2);
  EXPECT_EQ(*Tree3Field(node, 18), 3);
  // In the 32-bit layout the three text pointers take 19 to 30, four bytes each. Native pointers
  // can be wider, so Tree3Field has to shift offsets from 23 on; the bytes at 31 and the number at
  // 308 below check that the shift carries through to the end.
  ASSERT_NE(PointerAt(Tree3Field(node, 19)), nullptr);
  EXPECT_STREQ(PointerAt(Tree3Field(node, 19)), "Intel");
  ASSERT_NE(PointerAt(Tree3Field(node, 23)), nullptr);
  EXPECT_STREQ(PointerAt(Tree3Field(node, 23)), "");
  // The profile gives null for 27, which stays a null pointer, while the empty text at 23 is a
  // valid pointer to a zero byte.
  EXPECT_EQ(PointerAt(Tree3Field(node, 27)), nullptr);
  const uint8_t* x = Tree3Field(node, 31);
  EXPECT_EQ(std::vector<uint8_t>(x, x + 7), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}));
  EXPECT_EQ(U32At(Tree3Field(node, 308)), 5u);

  const TreeNode* second = node->next;
  EXPECT_EQ(PointerAt(Tree3Field(second, 19)), nullptr);
  EXPECT_STREQ(PointerAt(Tree3Field(second, 27)), "third");
}

TEST_F(HardwareTest, TreesTheProfileDoesNotGiveAreNull) {
  UseProfile(R"({ "trees": { "1": [] } })");
  EXPECT_EQ(ZTQInit(0), nullptr);
  EXPECT_EQ(ZTQInit(1), nullptr) << "an empty top level";
  EXPECT_EQ(ZTQInit(3), nullptr);
  EXPECT_EQ(ZTQInit(2), nullptr);
  EXPECT_EQ(ZTQInit(-1), nullptr);
}

TEST_F(HardwareTest, TableFourFillsExactlyTwelvePositions) {
  UseProfile(R"({ "table4": [ { "u": 100 }, null, { "u": 7, "a": 1, "k": 2, "i": 3, "q": 4, "o": 4294967295 },
      null, null, null, null, null, null, null, null, { "u": 11 } ] })");
  // Two slots more than the twelve the call fills, so that a write just past position 11 hits a
  // marker instead of foreign memory.
  void* records[14];
  for (void*& r : records) r = &records;  // a marker the call must overwrite, or leave beyond 11
  ZTQInitIF(4, records);
  ASSERT_NE(records[0], nullptr);
  EXPECT_EQ(static_cast<Table4Record*>(records[0])->u, 100u);
  EXPECT_EQ(records[1], nullptr);
  auto* r2 = static_cast<Table4Record*>(records[2]);
  ASSERT_NE(r2, nullptr);
  EXPECT_EQ(r2->u, 7u);
  EXPECT_EQ(r2->a, 1u);
  EXPECT_EQ(r2->k, 2u);
  EXPECT_EQ(r2->i, 3u);
  EXPECT_EQ(r2->q, 4u);
  EXPECT_EQ(r2->o, 4294967295u);
  for (int i = 3; i < 11; ++i) EXPECT_EQ(records[i], nullptr) << i;
  ASSERT_NE(records[11], nullptr);
  EXPECT_EQ(static_cast<Table4Record*>(records[11])->u, 11u);
  EXPECT_EQ(records[12], &records);
  EXPECT_EQ(records[13], &records);

  // Another table has no records; a missing array is no fault.
  ZTQInitIF(5, records);
  // Positions 0, 2 and 11 still held records from the first call, so null here proves that the
  // second call clears all twelve rather than skipping a table it has no records for.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(records[i], nullptr) << i;
  EXPECT_EQ(records[12], &records);
  // No assertion follows: the check is that a null array is accepted without being written
  // through.
  ZTQInitIF(4, nullptr);
}

TEST_F(HardwareTest, AShortTableFourListLeavesTheRestNull) {
  UseProfile(R"({ "table4": [ null, { "u": 1 } ] })");
  void* records[12];
  for (void*& r : records) r = &records;
  ZTQInitIF(4, records);
  EXPECT_EQ(records[0], nullptr);
  ASSERT_NE(records[1], nullptr);
  for (int i = 2; i < 12; ++i) EXPECT_EQ(records[i], nullptr) << i;
}

TEST_F(HardwareTest, AReloadReadsTheNewProfileAndKeepsTheOldTreesReadable) {
  UseProfile(R"({ "trees": { "0": [ { "key": 1, "fields": [ { "at": 24, "text": "old" } ] } ] } })");
  ZTQInitializeTables();
  TreeNode* before = ZTQInit(0);
  ASSERT_NE(before, nullptr);
  UseProfile(R"({ "trees": { "0": [ { "key": 2 } ] } })");
  TreeNode* after = ZTQInit(0);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->key, 2);
  // Read after the reload, so the nodes of the former profile must still be allocated; freeing
  // them on reload would leave this pointer dangling.
  EXPECT_STREQ(reinterpret_cast<const char*>(NodeField(before, 24)), "old");

  // Written directly instead of through UseProfile, which would also force a reload. The cached
  // tree with key 2 therefore answers until the tear-down drops it.
  prefix_.WriteFile("hardware.json", R"({ "trees": { "0": [ { "key": 3 } ] } })");
  EXPECT_EQ(ZTQInit(0)->key, 2) << "read once, not on every call";
  ZTQTearDownTables();
  EXPECT_EQ(ZTQInit(0)->key, 3) << "after the tear-down the next use reads the profile again";
}

}  // namespace
}  // namespace ztq::test
