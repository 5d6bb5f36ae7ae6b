// The layouts that other modules read or write byte for byte: the
// data-table library's tree nodes, and the agent's shared section. The 32-bit
// build keeps the documented 32-bit layout; the 64-bit build lays the nodes
// out natively, with 8-byte pointers, as the 64-bit Linux build does.
#include <gtest/gtest.h>

#include <cstddef>

#include "agent/events.h"
#include "maker/tree_node.h"
#include "providers/system/clients.h"

namespace {

constexpr bool k64Bit = ZTQ_WINDOWS_BITS == 64;

TEST(WindowsLayout, ThisBuildHasThePointerSizeOfItsPreset) {
  EXPECT_EQ(sizeof(void*), ZTQ_WINDOWS_BITS / 8u);
  EXPECT_EQ(sizeof(DWORD_PTR), ZTQ_WINDOWS_BITS / 8u);
  // LLP64: DWORD, LONG and UINT stay 32 bits wide on 64-bit Windows.
  EXPECT_EQ(sizeof(DWORD), 4u);
  EXPECT_EQ(sizeof(LONG), 4u);
  EXPECT_EQ(sizeof(UINT), 4u);
}

TEST(WindowsLayout, TreeNodeFieldsSitAtTheirOffsets) {
  const size_t pointer = k64Bit ? 8 : 4;
  EXPECT_EQ(offsetof(TreeNode, next), 0u);
  EXPECT_EQ(offsetof(TreeNode, child), pointer);
  EXPECT_EQ(offsetof(TreeNode, key), 2 * pointer);
  EXPECT_EQ(offsetof(TreeNode, kind), 2 * pointer + 1);
  EXPECT_EQ(offsetof(TreeNode, data), 2 * pointer + 4);
  EXPECT_EQ(kTreeNodeDataStart, 2 * pointer + 4);
}

// A reader names every field by its 32-bit offset. In the 32-bit build that is
// the byte offset from the node's start; in the 64-bit build everything after
// the two pointers moves by 8, and what follows each of tree 3's three text
// pointers (at 32-bit offsets 19, 23 and 27) by 4 more.
TEST(WindowsLayout, NodeOffsetsAreTheDocumentedOnes) {
  struct Case {
    int offset32;
    size_t node64;
    size_t tree3_64;
  };
  const Case cases[] = {
      {12, 20, 20}, {13, 21, 21}, {16, 24, 24}, {19, 27, 27},   {23, 31, 35},
      {27, 35, 43}, {31, 39, 51}, {37, 45, 57}, {283, 291, 303},
  };
  for (const Case& c : cases) {
    const size_t offset = static_cast<size_t>(c.offset32);
    EXPECT_EQ(NodeOffset(c.offset32), k64Bit ? c.node64 : offset) << c.offset32;
    EXPECT_EQ(Tree3Offset(c.offset32), k64Bit ? c.tree3_64 : offset) << c.offset32;
  }
}

// Every process that loads the DLL reads the section with this layout.
TEST(WindowsLayout, SharedSectionRecords) {
  EXPECT_EQ(sizeof(SharedEvent), 8u);
  EXPECT_EQ(offsetof(SharedEventRing, capacity), 80u);
  EXPECT_EQ(sizeof(SharedEventRing), 92u);
  EXPECT_EQ(sizeof(SharedText), 388u);
  EXPECT_EQ(offsetof(SharedTextRing, capacity), 1552u);
  EXPECT_EQ(sizeof(SharedTextRing), 1564u);
  EXPECT_EQ(offsetof(SharedAgentData, texts), 92u);
  EXPECT_EQ(sizeof(SharedAgentData), 1656u);
}

// The client table's records, 102 bytes each, packed in field order.
TEST(WindowsLayout, ClientRecordIs102PackedBytes) {
  EXPECT_EQ(sizeof(ClientRecord), 102u);
  EXPECT_EQ(offsetof(ClientRecord, name), 0u);
  EXPECT_EQ(offsetof(ClientRecord, community), 16u);
  EXPECT_EQ(offsetof(ClientRecord, communityLength), 64u);
  EXPECT_EQ(offsetof(ClientRecord, ipxAddress), 68u);
  EXPECT_EQ(offsetof(ClientRecord, ipAddress), 78u);
  EXPECT_EQ(offsetof(ClientRecord, guid), 82u);
  EXPECT_EQ(offsetof(ClientRecord, lastUpdate), 98u);
}

}  // namespace
