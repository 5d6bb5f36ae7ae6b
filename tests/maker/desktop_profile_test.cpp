// The sample profile examples/desktop.json: it loads cleanly and gives every
// table its rows, in the shapes the tables walk.
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "maker/machine.h"
#include "maker/ztqinit.h"
#include "tests/maker/hardware_fixture.h"

namespace ztq::test {
namespace {

// The base SetUp clears ZTQ_HARDWARE, so it has to run before the variable is set, and the reload
// has to come last, or a machine read earlier could keep answering. The base TearDown clears the
// variable again.
class DesktopProfileTest : public HardwareTest {
 protected:
  void SetUp() override {
    HardwareTest::SetUp();
    setenv("ZTQ_HARDWARE", (SourceDir() + "/examples/desktop.json").c_str(), 1);
    ZtqTestReloadHardware();
  }
};

// The text ends at the first zero byte or, if there is none, at the full width. A failed read
// gives a string such as "<status 31>", so a comparison with an expected text prints the cause.
std::string TextAt(int record, int offset, int width, const std::vector<uint8_t>& key = {}) {
  ReadResult r = ReadHardware(record, offset, width, key);
  if (r.status != 0) return "<status " + std::to_string(r.status) + ">";
  return std::string(reinterpret_cast<const char*>(r.bytes.data()),
                     strnlen(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size()));
}

// Uses EXPECT because gtest's fatal ASSERT macros cannot stand in a function that returns a value.
// After a failed read the test is already marked failed and the byte returned is the 0xCC prefill.
uint8_t ByteAt(int record, int offset, const std::vector<uint8_t>& key = {}) {
  ReadResult r = ReadHardware(record, offset, 1, key);
  EXPECT_EQ(r.status, 0) << "record " << record << " offset " << offset;
  return r.bytes[0];
}

TEST_F(DesktopProfileTest, LoadsWithoutComplaint) {
  testing::internal::CaptureStderr();
  ZTQInitializeTables();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(DesktopProfileTest, EveryRecordOfTheInterfaceHasAnInstance) {
  for (int id = 0; id < 100; ++id) {
    maker::KeyForm form = maker::RecordKeyForm(id);
    if (form == maker::KeyForm::Unknown) continue;
    SCOPED_TRACE("record " + std::to_string(id));
    // The key has the size the form asks for, with every byte zero, so each keyed record needs an
    // instance numbered zero throughout. Length 0 tests existence without copying data.
    std::vector<uint8_t> key(maker::KeyByteCount(form), 0);
    EXPECT_EQ(ReadHardware(id, 0, 0, key).status, 0);
  }
}

TEST_F(DesktopProfileTest, ProcessorsAndNumberedTables) {
  for (uint32_t n : {0u, 1u}) {
    EXPECT_EQ(TextAt(0, 140, 81, Le32(n)), "GenuineIntel");
    EXPECT_NE(TextAt(0, 10, 128, Le32(n)), "");
    EXPECT_EQ(ReadHardware(3, 0, 0, Le32(n)).status, 0) << "slot " << n;
  }
  EXPECT_EQ(ReadHardware(0, 0, 0, Le32(2)).status, kHciNoInstance);
  for (uint32_t n = 0; n < 4; ++n) EXPECT_EQ(ReadHardware(35, 0, 0, Le32(n)).status, 0) << "record 35 instance " << n;
  EXPECT_NE(TextAt(42, 0, 80, Le32(0)), "");
  EXPECT_NE(TextAt(42, 80, 80, Le32(0)), "");
}

TEST_F(DesktopProfileTest, MemoryModulesMixSelectedAndUnselected) {
  int selected = 0, unselected = 0;
  for (uint32_t n = 0; n < 4; ++n) {
    ASSERT_NE(ByteAt(5, 0, Le32(n)), 0) << n;
    // Selected needs both bytes: 0 at 115 and 1 at 116. Any other pair counts as unselected, and
    // the sample must contain both sorts.
    bool chosen = ByteAt(5, 115, Le32(n)) == 0 && ByteAt(5, 116, Le32(n)) == 1;
    (chosen ? selected : unselected)++;
  }
  EXPECT_GT(selected, 0);
  EXPECT_GT(unselected, 0);
}

TEST_F(DesktopProfileTest, StatusRecordsAreZeroToTwo) {
  for (uint8_t k = 0; k < 3; ++k) {
    ReadResult r = ReadHardware(20, 0, 480, {k});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.bytes[0], 0) << "a text at 0";
  }
  EXPECT_EQ(ReadHardware(20, 0, 0, {3}).status, kHciNoInstance);
}

TEST_F(DesktopProfileTest, ScsiControllerWithTwoDisksAndACdRom) {
  EXPECT_NE(ByteAt(21, 1, {0}), 0);
  EXPECT_EQ(ReadHardware(21, 0, 1, {1}).status, kHciNoInstance) << "the record-21 walk ends";
  EXPECT_NE(ByteAt(22, 1, {0, 0}), 0);
  // A multiset, because two targets of the same kind have to count twice.
  std::multiset<uint8_t> kinds;
  for (uint8_t target = 0; target < 16; ++target) {
    ReadResult present = ReadHardware(29, 0, 1, {0, 0, target});
    // A target is absent either by a failing read or by a zero first byte; both are skipped, so
    // gaps between target numbers are allowed.
    if (present.status != 0 || present.bytes[0] == 0) continue;
    ReadResult kind = ReadHardware(30, 2, 1, {0, 0, target, 0});
    ASSERT_EQ(kind.status, 0) << int(target);
    EXPECT_NE(ByteAt(30, 0, {0, 0, target, 0}), 0);
    kinds.insert(kind.bytes[0]);
    if (kind.bytes[0] == 0) {
      EXPECT_NE(ByteAt(31, 0, {0, 0, target, 0}), 0) << "statistics of disk " << int(target);
    }
  }
  EXPECT_EQ(kinds.count(0), 2u);
  EXPECT_EQ(kinds.count(5), 1u);
}

TEST_F(DesktopProfileTest, KeylessRecordsCarryRealLookingValues) {
  EXPECT_EQ(TextAt(18, 0, 48), "05/31/01");
  EXPECT_NE(TextAt(18, 51, 128), "");
  EXPECT_EQ(ByteAt(27, 7), 0) << "hood not removed";
  EXPECT_EQ(ReadHardware(27, 0, 7).bytes, (std::vector<uint8_t>{0xD1, 0x07, 0x05, 0x1F, 0x0E, 0x03, 0x09}));
  EXPECT_NE(TextAt(4, 0, 128), "");
  EXPECT_NE(TextAt(34, 33, 128), "");
}

// Keys of a sibling list, which the walks expect to run 0, 1, 2, ... from `first`.
void ExpectKeysFrom(const TreeNode* node, int first) {
  int expected = first;
  for (; node != nullptr; node = node->next) EXPECT_EQ(node->key, expected++);
}

// Gathers the kinds of all nodes of a level into one set, whatever their parent, and checks each
// sibling list's keys on the way; a leaf's null child list passes and ends the recursion. Callers
// start at depth 1, so kinds[3] covers the grandchildren of the top nodes.
void CollectKindsByDepth(const TreeNode* node, int depth, std::map<int, std::set<int>>& kinds) {
  ExpectKeysFrom(node, 0);
  for (; node != nullptr; node = node->next) {
    kinds[depth].insert(node->kind);
    CollectKindsByDepth(node->child, depth + 1, kinds);
  }
}

TEST_F(DesktopProfileTest, TreesHaveTheDepthsAndKindsTheirTablesWalk) {
  std::map<int, std::set<int>> tree0, tree1, tree3;
  ASSERT_NE(ZTQInit(0), nullptr);
  CollectKindsByDepth(ZTQInit(0), 1, tree0);
  // Exact equality: a kind missing at this level fails as much as an extra one. A level without
  // nodes yields an empty set through operator[] and fails as well.
  EXPECT_EQ(tree0[3], (std::set<int>{0, 2, 3, 4, 5}));
  EXPECT_NE(std::strlen(reinterpret_cast<const char*>(NodeField(ZTQInit(0), 24))), 0u);

  ASSERT_NE(ZTQInit(1), nullptr);
  CollectKindsByDepth(ZTQInit(1), 1, tree1);
  for (int depth : {2, 3, 4}) EXPECT_EQ(tree1[depth], (std::set<int>{0})) << depth;

  ASSERT_NE(ZTQInit(3), nullptr);
  CollectKindsByDepth(ZTQInit(3), 1, tree3);
  EXPECT_EQ(tree3[2], (std::set<int>{0}));
  // Column "Q" reads record 6 by the second key of each depth-2 node.
  for (const TreeNode* top = ZTQInit(3); top != nullptr; top = top->next)
    for (const TreeNode* node = top->child; node != nullptr; node = node->next)
      EXPECT_EQ(ReadHardware(6, 4, 1, {node->key}).status, 0) << int(top->key) << "." << int(node->key);
}

TEST_F(DesktopProfileTest, TableFourHasRecordsAfterPositionZero) {
  void* records[kTable4Positions];
  ZTQInitIF(4, records);
  int filled = 0;
  // Each non-null pointer adds 1, so at least two positions after 0 must be filled.
  for (int i = 1; i < kTable4Positions; ++i) filled += records[i] != nullptr;
  EXPECT_GT(filled, 1);
}

}  // namespace
}  // namespace ztq::test
