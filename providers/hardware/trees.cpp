// The data-tree tables: E.1.2.5 (tree 0), E.1.2.13 (tree 1) and E.2.2.4.5.1
// (tree 3). An instance of a table with index count d is a node at depth d,
// named by the d key bytes on its path from the top level.
#include "providers/hardware/trees.h"

#include <cstring>

#include "maker/ztqinit.h"
#include "mib/encode.h"
#include "providers/instance.h"
#include "providers/hardware/tree_readers.h"
#include "providers/hardware/tree_search.h"

namespace {

// Fills the value buffer from the node found (or its key): false when the
// value cannot be had (the handler then answers MIB_TRY_NEXT).
typedef bool (*TreeValueWriter)(BYTE* valueBuffer, const MibVariable* variable, const TreeNode* node, const BYTE* key);

void WriteKeyByte(BYTE* valueBuffer, const BYTE* key, UINT position) {
  DWORD value = position < static_cast<UINT>(kTreeKeyPositions) ? key[position] : 0;
  std::memcpy(valueBuffer, &value, sizeof value);
}

// Tree 0's search kind: the number written in the variable's path, 0 when empty.
BYTE Tree0SearchKind(const MibVariable* variable) {
  UINT kind = 0;
  for (const char* c = variable->path; *c >= '0' && *c <= '9' && kind < 256; ++c) kind = kind * 10 + static_cast<UINT>(*c - '0');
  return static_cast<BYTE>(kind);
}

UINT AnswerTreeGet(int tree, const TreeNode* root, BYTE* key, BYTE* valueBuffer, MibVariable* variable, RFC1157VarBind* binding,
                   TreeValueWriter write) {
  // A GET names one node at the table's depth; an index with an empty
  // position (a sub-identifier whose low byte is 254) names none.
  int length = KeyLength(key);
  if (length != variable->indexCount) return SNMP_ERRORSTATUS_NOSUCHNAME;
  const TreeNode* node = TreeFind(root, key, length);
  if (node == nullptr) return SNMP_ERRORSTATUS_NOSUCHNAME;
  if (tree == 0 && variable->offset >= 2 && variable->offset <= 5 && node->kind != variable->offset) return SNMP_ERRORSTATUS_NOSUCHNAME;
  if (!write(valueBuffer, variable, node, key)) return MIB_TRY_NEXT;
  return EncodeValue(valueBuffer, variable, binding);
}

UINT AnswerTreeGetNext(int tree, const TreeNode* root, BYTE* key, BYTE* valueBuffer, MibVariable* variable, RFC1157VarBind* binding,
                       TreeValueWriter write) {
  if (root == nullptr) return MIB_TRY_NEXT;
  const int depth = variable->indexCount;
  // The top level of tree 0 starts at the root's key; a key that no index can
  // name leaves nothing to walk.
  const BYTE start = tree == 0 ? root->key : 0;
  if (start >= kIndexKeyEmpty || (depth == 1 && root->key >= kIndexKeyEmpty)) return MIB_TRY_NEXT;
  const BYTE kind = tree == 0 ? Tree0SearchKind(variable) : 0;

  const TreeNode* node = nullptr;
  bool raised = false;
  int length = KeyLength(key);
  if (length == 0) {
    key[0] = start;
    if (depth == 1) {
      node = root;
      key[0] = root->key;
    }
    length = 1;
  } else if (tree == 0 && key[0] < root->key) {
    // An index before the top level's first key: the walk starts at that
    // key. What followed the raised position named nothing in the tree, so
    // it is dropped and the walk starts at the first instance under it.
    for (int i = 1; i < kTreeKeyPositions; ++i) key[i] = kIndexKeyEmpty;
    key[0] = root->key;
    length = 1;
    raised = depth == 1;
  }

  if (node == nullptr) {
    const TreeNode* found = TreeFind(root, key, length);
    if (found != nullptr && raised) {
      node = found;
    } else {
      if (found != nullptr) {
        key[length] = 0;  // go on below the instance asked for
      } else if (AdvanceKey(key, length - 1) == 0) {
        return MIB_TRY_NEXT;
      }
      node = TreeFindNext(kind, root, key, depth);
      if (node == nullptr) return MIB_TRY_NEXT;
    }
  }

  if (!write(valueBuffer, variable, node, key)) return MIB_TRY_NEXT;
  return AnswerAtKey(valueBuffer, variable, binding, key);
}

UINT AnswerTree(int tree, BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding, TreeValueWriter write) {
  const TreeNode* root = ZTQInit(tree);
  TreeKey key;
  BuildTreeKey(binding, variable, requestType == kRequestGetNext, key);
  if (requestType == kRequestGet) return AnswerTreeGet(tree, root, key, valueBuffer, variable, binding, write);
  if (requestType == kRequestGetNext) return AnswerTreeGetNext(tree, root, key, valueBuffer, variable, binding, write);
  return SNMP_ERRORSTATUS_GENERR;
}

bool WriteCellKeyByte(BYTE* valueBuffer, const MibVariable* variable, const TreeNode*, const BYTE* key) {
  WriteKeyByte(valueBuffer, key, variable->cell);
  return true;
}

// Tree 1's index columns name their key position in the first byte of path.
bool WritePathKeyByte(BYTE* valueBuffer, const MibVariable* variable, const TreeNode*, const BYTE* key) {
  WriteKeyByte(valueBuffer, key, static_cast<BYTE>(variable->path[0]));
  return true;
}

bool WriteTree0Column(BYTE* valueBuffer, const MibVariable* variable, const TreeNode* node, const BYTE*) {
  ReadTree0Node(node, variable->offset, variable->column, valueBuffer);
  return true;
}

bool WriteTree1Column(BYTE* valueBuffer, const MibVariable* variable, const TreeNode* node, const BYTE*) {
  ReadTree1Node(node, variable->offset, variable->column, valueBuffer);
  return true;
}

// Column "Q" comes from the hardware record the variable names, addressed by
// the key from its second position on.
bool WriteTree3Column(BYTE* valueBuffer, const MibVariable* variable, const TreeNode* node, const BYTE* key) {
  if (IsColumn(variable->column, "Q")) {
    return ReadHardwareField(variable->sourceId, variable->offset, variable->length, key + 1, valueBuffer) == 0;
  }
  ReadTree3Node(node, variable->column, valueBuffer);
  return true;
}

}  // namespace

UINT Tree0IndexHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  return AnswerTree(0, valueBuffer, requestType, variable, binding, WriteCellKeyByte);
}

UINT Tree0ColumnHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  return AnswerTree(0, valueBuffer, requestType, variable, binding, WriteTree0Column);
}

UINT Tree1IndexHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  return AnswerTree(1, valueBuffer, requestType, variable, binding, WritePathKeyByte);
}

UINT Tree1ColumnHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  return AnswerTree(1, valueBuffer, requestType, variable, binding, WriteTree1Column);
}

UINT Tree3IndexHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  return AnswerTree(3, valueBuffer, requestType, variable, binding, WriteCellKeyByte);
}

UINT Tree3ColumnHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  return AnswerTree(3, valueBuffer, requestType, variable, binding, WriteTree3Column);
}
