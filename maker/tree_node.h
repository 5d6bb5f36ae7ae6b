// The node of a data tree as the data-table library lays it out and the agent
// reads it. The agent's code names every field by its offset in the 32-bit
// layout (next 0, child 4, key 8, kind 9, data from 12); on a 64-bit build the
// two pointers are native, and NodeField maps a 32-bit offset to the native one.
#pragma once

#include <cstddef>
#include <cstdint>

struct TreeNode {
  TreeNode* next;   // next sibling, null at the end of the list
  TreeNode* child;  // first node of the level below, null when none
  uint8_t key;      // the node's key among its siblings
  uint8_t kind;     // record kind
  uint8_t unused[2];
  uint8_t data[1];  // the data, laid out by the reader that applies
};

// Offset of the data in the 32-bit layout, and where it starts in this build.
constexpr int kTreeNodeData32 = 12;
constexpr size_t kTreeNodeDataStart = offsetof(TreeNode, data);
// Bytes of data every node carries (the readers read up to 32-bit offset 283).
constexpr size_t kTreeNodeDataSize = 300;

// Tree 3 keeps three text pointers at 32-bit offsets 19, 23 and 27, followed by
// seven bytes at 31. They are native pointers, so on a 64-bit build they and
// what follows them move apart by the pointer size.
constexpr int kTree3TextN = 19;
constexpr int kTree3TextO = 23;
constexpr int kTree3TextP = 27;
constexpr int kTree3BytesX = 31;

// Native byte offset from the node's start of what sits at `offset32` in the
// 32-bit layout.
constexpr size_t NodeOffset(int offset32) { return kTreeNodeDataStart + static_cast<size_t>(offset32 - kTreeNodeData32); }
constexpr size_t Tree3Offset(int offset32) {
  constexpr size_t p = sizeof(void*);
  if (offset32 < kTree3TextO) return NodeOffset(offset32);
  if (offset32 < kTree3TextP) return NodeOffset(kTree3TextN) + p + static_cast<size_t>(offset32 - kTree3TextO);
  if (offset32 < kTree3BytesX) return NodeOffset(kTree3TextN) + 2 * p + static_cast<size_t>(offset32 - kTree3TextP);
  return NodeOffset(kTree3TextN) + 3 * p + static_cast<size_t>(offset32 - kTree3BytesX);
}
inline const uint8_t* NodeField(const TreeNode* node, int offset32) {
  return reinterpret_cast<const uint8_t*>(node) + NodeOffset(offset32);
}
inline const uint8_t* Tree3Field(const TreeNode* node, int offset32) {
  return reinterpret_cast<const uint8_t*>(node) + Tree3Offset(offset32);
}
static_assert(sizeof(void*) != 4 || (NodeOffset(12) == 12 && Tree3Offset(31) == 31), "32-bit layout");
