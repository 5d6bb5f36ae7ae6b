// Data trees built in memory, laid out as TreeNode, for the search tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "maker/tree_node.h"

namespace ztq::test {

struct NodeShape {
  uint8_t key = 0;
  uint8_t kind = 0;
  std::vector<NodeShape> children;
};

inline NodeShape N(uint8_t key, std::vector<NodeShape> children = {}) { return NodeShape{key, 0, std::move(children)}; }
inline NodeShape NK(uint8_t key, uint8_t kind, std::vector<NodeShape> children = {}) { return NodeShape{key, kind, std::move(children)}; }

// Owns the nodes it lays out.
class MemoryTree {
 public:
  TreeNode* Build(const std::vector<NodeShape>& siblings) {
    TreeNode* first = nullptr;
    TreeNode** link = &first;
    for (const NodeShape& shape : siblings) {
      TreeNode* node = NewNode();
      node->key = shape.key;
      node->kind = shape.kind;
      node->child = Build(shape.children);
      *link = node;
      link = &node->next;
    }
    return first;
  }
  TreeNode* NewNode() {
    size_t words = (NodeOffset(kTreeNodeData32 + static_cast<int>(kTreeNodeDataSize)) + 7) / 8;
    storage_.push_back(std::make_unique<uint64_t[]>(words));
    std::memset(storage_.back().get(), 0, words * 8);
    return reinterpret_cast<TreeNode*>(storage_.back().get());
  }

 private:
  std::vector<std::unique_ptr<uint64_t[]>> storage_;
};

// A chain of `depth` nodes keyed 0 under one another.
inline NodeShape Chain(int depth) {
  NodeShape top = N(0);
  NodeShape* at = &top;
  for (int i = 1; i < depth; ++i) {
    at->children.push_back(N(0));
    at = &at->children.back();
  }
  return top;
}

}  // namespace ztq::test
