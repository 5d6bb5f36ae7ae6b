// The data-tree searches over trees built in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "providers/hardware/tree_search.h"
#include "tests/providers/hardware/memory_tree.h"

using ztq::test::Chain;
using ztq::test::MemoryTree;
using ztq::test::N;
using ztq::test::NK;

namespace {

constexpr BYTE E = kIndexKeyEmpty;

// Owns the key array that the searches take and rewrite in place, so after a call it shows where
// the search ended.
struct Key {
  TreeKey bytes;
  // Each position is emptied first, because the array has no initial value and its length is read
  // from the first empty position. The list must not be longer than kTreeKeyPositions; nothing
  // checks that here.
  explicit Key(std::vector<int> positions) {
    for (int i = 0; i < kTreeKeyPositions; ++i) bytes[i] = E;
    for (size_t i = 0; i < positions.size(); ++i) bytes[i] = static_cast<BYTE>(positions[i]);
  }
  std::vector<int> Named() const {
    std::vector<int> out;
    for (int i = 0; i < KeyLength(bytes); ++i) out.push_back(bytes[i]);
    return out;
  }
};

// 0 { 0, 1 { 0, 1, 2 } }, 1, 2 { 0, 1, 2, 3, 4 }, 3 { 0 { 0 } }, siblings out of order.
class TreeSearchTest : public testing::Test {
 protected:
  void SetUp() override {
    root = tree.Build({N(2, {N(4), N(0), N(1), N(3), N(2)}), N(0, {N(1, {N(2), N(0), N(1)}), N(0)}), N(1), N(3, {N(0, {N(0)})})});
  }
  MemoryTree tree;
  TreeNode* root = nullptr;
};

// Zero is an ordinary key byte, not an end mark. With all eight positions filled the length is
// still 7, so the last position is never counted. A value after an empty position is not counted
// either: {4, E, 2} has length 1.
TEST(KeyLengthTest, CountsPositionsBeforeTheFirstEmptyOne) {
  EXPECT_EQ(KeyLength(Key({}).bytes), 0);
  EXPECT_EQ(KeyLength(Key({4, 0, 2}).bytes), 3);
  EXPECT_EQ(KeyLength(Key({4, E, 2}).bytes), 1);
  EXPECT_EQ(KeyLength(Key({1, 2, 3, 4, 5, 6}).bytes), 6);
  EXPECT_EQ(KeyLength(Key({1, 2, 3, 4, 5, 6, 0}).bytes), 7);
  EXPECT_EQ(KeyLength(Key({1, 2, 3, 4, 5, 6, 0, 0}).bytes), 7);
  EXPECT_EQ(KeyLength(Key({255}).bytes), 1);
}

TEST_F(TreeSearchTest, FindWalksUnorderedSiblingsLevelByLevel) {
  const TreeNode* node = TreeFind(root, Key({0, 1, 2}).bytes, 3);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->key, 2);
  EXPECT_EQ(TreeFind(root, Key({2, 3}).bytes, 2)->key, 3);
  // The depth decides how much of the key is used: at depth 1 the 3 is ignored and both calls end
  // at node 2.
  EXPECT_EQ(TreeFind(root, Key({2, 3}).bytes, 1), TreeFind(root, Key({2}).bytes, 1));
  EXPECT_EQ(TreeFind(root, Key({0, 1, 3}).bytes, 3), nullptr);
  EXPECT_EQ(TreeFind(root, Key({4}).bytes, 1), nullptr);
  EXPECT_EQ(TreeFind(root, Key({0, 1}).bytes, 0), nullptr);
  EXPECT_EQ(TreeFind(root, Key({2, 0, 0}).bytes, 3), nullptr);  // a leaf has no level below
}

// The rule holds for parents too: {255, 0} is not found although node 255 has a child 0. The key
// itself is not too short, since KeyLength counts a 255.
TEST(TreeFindTest, NodesKeyed254Or255AreNeverFound) {
  MemoryTree tree;
  TreeNode* root = tree.Build({N(255, {N(0)}), N(254)});
  EXPECT_EQ(TreeFind(root, Key({255}).bytes, 1), nullptr);
  EXPECT_EQ(TreeFind(root, Key({255, 0}).bytes, 2), nullptr);
  EXPECT_EQ(TreeFind(root, Key({254}).bytes, 1), nullptr);
}

// The search may answer at a shallower level than it was asked for, and it does not descend again:
// {0, 1, 3} ends at {1}, with the key cut to one position.
TEST_F(TreeSearchTest, FindAtOrAfterCarriesToTheParentsNextSiblingAndTheLevelAbove) {
  struct Case {
    std::vector<int> from;
    std::vector<int> named;  // empty: none
  } cases[] = {
      {{0, 1, 2}, {0, 1, 2}},  // exact
      {{0, 1, 3}, {1}},        // past the last child: the parent's next sibling (absent), then the level above
      {{0, 0}, {0, 0}},
      {{2, 5}, {3}},
      {{2, 4, 0}, {3}},        // (2, 5) is absent, so the level above
      {{3, 0, 1}, {}},         // every level exhausted
      {{4}, {}},
  };
  for (const Case& c : cases) {
    Key key(c.from);
    const TreeNode* node = TreeFindAtOrAfter(root, key.bytes, KeyLength(key.bytes));
    if (c.named.empty()) {
      EXPECT_EQ(node, nullptr) << "from " << testing::PrintToString(c.from);
      continue;
    }
    ASSERT_NE(node, nullptr) << "from " << testing::PrintToString(c.from);
    EXPECT_EQ(key.Named(), c.named) << "from " << testing::PrintToString(c.from);
    // The rewritten key and the returned node must agree, as a caller builds its answer from both.
    EXPECT_EQ(node, TreeFind(root, key.bytes, KeyLength(key.bytes)));
  }
}

TEST_F(TreeSearchTest, FindNextWalksEveryNodeOfADepthInKeyOrder) {
  Key key({0, 0, 0});  // the first candidate itself
  std::vector<std::vector<int>> walked;
  // The search also accepts the key it starts from. Without the advance in the loop body it would
  // return the same node forever.
  for (const TreeNode* node = TreeFindNext(0, root, key.bytes, 3); node != nullptr; node = TreeFindNext(0, root, key.bytes, 3)) {
    walked.push_back(key.Named());
    AdvanceKey(key.bytes, 2);  // the next call starts after the node found
  }
  std::vector<std::vector<int>> expected = {{0, 1, 0}, {0, 1, 1}, {0, 1, 2}, {3, 0, 0}};
  EXPECT_EQ(walked, expected);
}

// Advancing {0, 1} gives {0, 2}, which is absent; node 1 has no children, so the search descends
// into node 2. After {3, 0} neither {3, 1} nor {4} exists.
TEST_F(TreeSearchTest, FindNextAtDepthTwoDescendsAndCarries) {
  Key key({0, 1});
  AdvanceKey(key.bytes, 1);  // after (0, 1)
  ASSERT_NE(TreeFindNext(0, root, key.bytes, 2), nullptr);
  EXPECT_EQ(key.Named(), (std::vector<int>{2, 0}));
  Key last({3, 0});
  AdvanceKey(last.bytes, 1);
  EXPECT_EQ(TreeFindNext(0, root, last.bytes, 2), nullptr);
}

// The walk of a level ends at the first gap in its keys.
TEST(TreeFindNextTest, AGapInTheKeysEndsTheLevel) {
  MemoryTree tree;
  TreeNode* root = tree.Build({N(0, {N(0), N(2)}), N(2, {N(0)})});
  Key key({0, 0});
  // The key becomes {0, 1}. That is missing, and so is the top-level key 1 it carries to, so
  // neither {0, 2} nor {2, 0} is reached.
  AdvanceKey(key.bytes, 1);
  EXPECT_EQ(TreeFindNext(0, root, key.bytes, 2), nullptr);
}

// Kind 0 is matched like the others and is no wildcard: it yields device 3 alone. For kind 2 the
// search steps over device 1 to reach device 2.
TEST(TreeFindNextTest, KindSelectsAmongNodesOfTheDepth) {
  MemoryTree tree;
  TreeNode* root = tree.Build({N(0, {N(0, {NK(0, 2), NK(1, 3), NK(2, 2), NK(3, 0)})})});
  for (int kind : {0, 2, 3, 4}) {
    Key key({0, 0, 0});
    std::vector<int> devices;
    while (TreeFindNext(static_cast<BYTE>(kind), root, key.bytes, 3) != nullptr) {
      devices.push_back(key.bytes[2]);
      AdvanceKey(key.bytes, 2);
    }
    std::vector<int> expected = kind == 0 ? std::vector<int>{3} : kind == 2 ? std::vector<int>{0, 2} : kind == 3 ? std::vector<int>{1} : std::vector<int>{};
    EXPECT_EQ(devices, expected) << "kind " << kind;
  }
}

TEST(TreeFindNextTest, AKeyLongerThanTheDepthCountsItsInstanceAsPassed) {
  MemoryTree tree;
  TreeNode* root = tree.Build({N(0, {N(0, {N(0, {N(0, {N(0)})}), N(1)})})});
  // Six positions against depth 3: the key lies below {0, 0, 0}, so that node is behind it. A key
  // of exactly {0, 0, 0} would have returned the node itself.
  Key key({0, 0, 0, 0, 0, 0});
  ASSERT_NE(TreeFindNext(0, root, key.bytes, 3), nullptr);
  EXPECT_EQ(key.Named(), (std::vector<int>{0, 0, 1}));
}

// A chain much deeper than the eight positions of the working key: the search
// stays within the table's depth and ends.
TEST(TreeFindNextTest, TreesDeeperThanSixLevelsAreSearchedToTheTablesDepthOnly) {
  MemoryTree tree;
  TreeNode* root = tree.Build({Chain(12), N(1, {N(0, {N(0)})})});
  for (int depth = 1; depth <= 6; ++depth) {
    Key key({0});
    ASSERT_NE(TreeFindNext(0, root, key.bytes, depth), nullptr) << depth;
    // A key shorter than the depth is extended with first children until it has one position for
    // each level.
    EXPECT_EQ(KeyLength(key.bytes), depth);
    // From the deepest key the working key can hold, the walk moves on to the next top-level node.
    Key deep({0, 0, 0, 0, 0, 0, 0});
    const TreeNode* next = TreeFindNext(0, root, deep.bytes, depth);
    // Branch 1 is only three levels deep, so it can answer for depths 1 to 3; beyond that nothing
    // follows the chain.
    if (depth <= 3) {
      ASSERT_NE(next, nullptr) << depth;
      EXPECT_EQ(deep.bytes[0], 1) << depth;
    } else {
      EXPECT_EQ(next, nullptr) << depth;
    }
  }
  Key key({0});
  EXPECT_EQ(TreeFindNext(0, root, key.bytes, 7), nullptr);
}

// The second argument is the index of the position to raise, not a length. From {252, 253, 253}
// both trailing positions carry, leaving {253}; when the first position carries as well, the key
// is empty and the length is 0.
TEST(AdvanceKeyTest, APositionThatWouldReach254CarriesToItsParent) {
  struct Case {
    std::vector<int> from;
    int last;
    std::vector<int> to;
  } cases[] = {
      {{4, 0, 2}, 2, {4, 0, 3}},
      {{4, 0, 2}, 1, {4, 1}},  // later positions empty
      {{4, 253}, 1, {5}},
      {{4, 255}, 1, {5}},
      {{252, 253, 253}, 2, {253}},
      {{253, 253}, 1, {}},
      {{255}, 0, {}},
  };
  for (const Case& c : cases) {
    Key key(c.from);
    int length = AdvanceKey(key.bytes, c.last);
    EXPECT_EQ(key.Named(), c.to) << testing::PrintToString(c.from);
    EXPECT_EQ(length, static_cast<int>(c.to.size()));
    // Positions after the new end have to be cleared. A leftover 2 would turn {4, 1} into {4, 1,
    // 2}, and the next search would start too late.
    for (int i = length; i < kTreeKeyPositions; ++i) EXPECT_EQ(key.bytes[i], E);
  }
}

}  // namespace
