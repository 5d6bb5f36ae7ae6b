#include "providers/hardware/tree_search.h"

namespace {

// Highest key byte that names a node.
constexpr BYTE kLastNodeKey = 253;
// A key position that sorts after every node of its level.
constexpr BYTE kBeyondLevel = 255;

}  // namespace

void BuildTreeKey(const RFC1157VarBind* binding, const MibVariable* variable, bool forGetNext, BYTE* key) {
  for (int i = 0; i < kTreeKeyPositions; ++i) key[i] = kIndexKeyEmpty;
  UINT first = kEnterprisePrefixLength + variable->oid.idLength;
  UINT count = binding->name.idLength > first ? binding->name.idLength - first : 0;
  if (count > static_cast<UINT>(kIndexKeyPositions)) count = kIndexKeyPositions;
  for (UINT i = 0; i < count; ++i) {
    BYTE low = static_cast<BYTE>(binding->name.ids[first + i] & 0xFF);
    if (low == kIndexKeyEmpty) {
      if (forGetNext) key[i] = kBeyondLevel;
      return;
    }
    key[i] = low;
    if (low == kBeyondLevel) return;  // nothing below it can be named
  }
}

int KeyLength(const BYTE* key) {
  for (int i = 0; i < 7; ++i) {
    if (key[i] == kIndexKeyEmpty) return i;
  }
  return 7;
}

const TreeNode* TreeFind(const TreeNode* root, const BYTE* key, int length) {
  if (length <= 0) return nullptr;
  const TreeNode* list = root;
  for (int i = 0; i < length; ++i) {
    if (key[i] > kLastNodeKey) return nullptr;
    const TreeNode* node = list;
    while (node != nullptr && node->key != key[i]) node = node->next;
    if (node == nullptr) return nullptr;
    if (i == length - 1) return node;
    list = node->child;
  }
  return nullptr;
}

int AdvanceKey(BYTE* key, int last) {
  for (int i = last + 1; i < kTreeKeyPositions; ++i) key[i] = kIndexKeyEmpty;
  for (int p = last; p >= 0; --p) {
    if (key[p] < kLastNodeKey) {
      ++key[p];
      return p + 1;
    }
    key[p] = kIndexKeyEmpty;
  }
  return 0;
}

const TreeNode* TreeFindAtOrAfter(const TreeNode* root, BYTE* key, int length) {
  while (length > 0) {
    const TreeNode* node = TreeFind(root, key, length);
    if (node != nullptr) return node;
    if (length <= 1) return nullptr;
    // Drop the last position and go on with the parent's next sibling.
    length = AdvanceKey(key, length - 2);
  }
  return nullptr;
}

const TreeNode* TreeFindNext(BYTE kind, const TreeNode* root, BYTE* key, int depth) {
  if (depth < 1 || depth > kIndexKeyPositions) return nullptr;
  for (;;) {
    int length = KeyLength(key);
    if (length > depth) {
      // The key names something below an instance of this depth: that
      // instance counts as passed.
      length = AdvanceKey(key, depth - 1);
      if (length == 0) return nullptr;
    }
    const TreeNode* node = TreeFindAtOrAfter(root, key, length);
    if (node == nullptr) return nullptr;
    length = KeyLength(key);
    if (length == depth) {
      if (node->kind == kind) return node;
      if (AdvanceKey(key, depth - 1) == 0) return nullptr;
    } else {
      key[length] = 0;  // descend to the first child
    }
  }
}
