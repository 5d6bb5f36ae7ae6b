// The 32-bit layouts that other modules read or write byte for byte: the
// data-table library's tree nodes, and the agent's shared section.
#include <gtest/gtest.h>

#include <cstddef>

#include "agent/events.h"
#include "maker/tree_node.h"
#include "providers/system/clients.h"

namespace {

TEST(WindowsLayout, ThisIsThe32BitBuild) {
  EXPECT_EQ(sizeof(void*), 4u);
  EXPECT_EQ(sizeof(DWORD), 4u);
  EXPECT_EQ(sizeof(DWORD_PTR), 4u);
}

TEST(WindowsLayout, TreeNodeFieldsSitAtTheirOffsets) {
  EXPECT_EQ(offsetof(TreeNode, next), 0u);
  EXPECT_EQ(offsetof(TreeNode, child), 4u);
  EXPECT_EQ(offsetof(TreeNode, key), 8u);
  EXPECT_EQ(offsetof(TreeNode, kind), 9u);
  EXPECT_EQ(offsetof(TreeNode, data), 12u);
  EXPECT_EQ(kTreeNodeDataStart, 12u);
}

// In the 32-bit build a reader's offset is the byte offset from the node's
// start, tree 3's text pointers included.
TEST(WindowsLayout, NodeOffsetsAreTheDocumentedOnes) {
  for (int offset : {12, 13, 16, 19, 23, 27, 31, 37, 283}) {
    EXPECT_EQ(NodeOffset(offset), static_cast<size_t>(offset)) << offset;
    EXPECT_EQ(Tree3Offset(offset), static_cast<size_t>(offset)) << offset;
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
