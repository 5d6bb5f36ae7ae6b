#include "providers/hardware/tree_readers.h"

#include <cstring>

#include "providers/instance.h"

// Every reader writes the whole value the encoder will take. A column key or
// reader that names no field answers zero (an empty text), never whatever the
// buffer held from an earlier call.

namespace {

void WriteNumber(BYTE* valueBuffer, DWORD value) { std::memcpy(valueBuffer, &value, sizeof value); }

void WriteNothing(BYTE* valueBuffer) { std::memset(valueBuffer, 0, kValueBufferSize); }

void CopyU32(const uint8_t* field, BYTE* valueBuffer) { std::memcpy(valueBuffer, field, sizeof(DWORD)); }

// Copies a zero-terminated text of at most `limit` characters and terminates it.
void CopyText(const uint8_t* text, size_t limit, BYTE* valueBuffer) {
  size_t n = 0;
  while (n < limit && text[n] != 0) ++n;
  std::memcpy(valueBuffer, text, n);
  valueBuffer[n] = 0;
}

// A text inside the node: at most 299 characters, and never past the node's
// data (a text that is not terminated within the node ends where the node does).
void CopyNodeText(const TreeNode* node, int offset32, BYTE* valueBuffer) {
  size_t room = kTreeNodeDataSize - static_cast<size_t>(offset32 - kTreeNodeData32);
  size_t limit = room < static_cast<size_t>(kTreeTextLimit) ? room : kTreeTextLimit;
  CopyText(NodeField(node, offset32), limit, valueBuffer);
}

}  // namespace

void ReadTree1Node(const TreeNode* node, int reader, const char* column, BYTE* valueBuffer) {
  if (reader == 0) {
    if (IsColumn(column, "a")) return WriteNumber(valueBuffer, *NodeField(node, 12));
    if (IsColumn(column, "b")) return CopyNodeText(node, 13, valueBuffer);
    if (IsColumn(column, "c")) return CopyNodeText(node, 21, valueBuffer);
  } else if (reader == 1) {
    if (IsColumn(column, "d")) {
      std::memcpy(valueBuffer, NodeField(node, 12), 3);
      return;
    }
    if (IsColumn(column, "e")) return CopyNodeText(node, 15, valueBuffer);
    if (IsColumn(column, "f")) {
      std::memcpy(valueBuffer, NodeField(node, 270), 2);
      return;
    }
    if (IsColumn(column, "g")) {
      std::memcpy(valueBuffer, NodeField(node, 272), 2);
      return;
    }
    if (IsColumn(column, "h")) return WriteNumber(valueBuffer, *NodeField(node, 274));
    if (IsColumn(column, "i")) return WriteNumber(valueBuffer, *NodeField(node, 275));
    if (IsColumn(column, "j")) return WriteNumber(valueBuffer, *NodeField(node, 276));
  } else if (reader == 2) {
    if (IsColumn(column, "k")) return CopyU32(NodeField(node, 12), valueBuffer);
    if (IsColumn(column, "l")) return WriteNumber(valueBuffer, *NodeField(node, 16));
    if (IsColumn(column, "r")) return CopyU32(NodeField(node, 17), valueBuffer);
  }
  WriteNothing(valueBuffer);
}

void ReadTree0Node(const TreeNode* node, int reader, const char* column, BYTE* valueBuffer) {
  if (reader == 0) {
    if (IsColumn(column, "n")) return CopyU32(NodeField(node, 279), valueBuffer);
    if (IsColumn(column, "m")) {
      std::memcpy(valueBuffer, NodeField(node, 12), 12);
      return;
    }
    if (IsColumn(column, "c")) return CopyNodeText(node, 24, valueBuffer);
  } else if (reader == 2 || reader == 5) {
    if (IsColumn(column, "o")) return CopyU32(NodeField(node, 12), valueBuffer);
    if (IsColumn(column, "r")) return CopyU32(NodeField(node, 16), valueBuffer);
  } else if (reader == 3) {
    if (IsColumn(column, "p")) return CopyU32(NodeField(node, 12), valueBuffer);
  } else if (reader == 4) {
    if (IsColumn(column, "q")) return CopyU32(NodeField(node, 12), valueBuffer);
  }
  WriteNothing(valueBuffer);
}

void ReadTree3Node(const TreeNode* node, const char* column, BYTE* valueBuffer) {
  DWORD r;
  std::memcpy(&r, Tree3Field(node, 12), sizeof r);
  if (IsColumn(column, "r")) return WriteNumber(valueBuffer, r);
  if (IsColumn(column, "s")) {
    valueBuffer[0] = r == 0 ? 1 : *Tree3Field(node, 16);
    return;
  }
  if (IsColumn(column, "t")) {
    valueBuffer[0] = *Tree3Field(node, 17);
    return;
  }
  if (IsColumn(column, "M")) {
    valueBuffer[0] = r == 0 ? 1 : *Tree3Field(node, 18);
    return;
  }
  int textField = IsColumn(column, "N") ? kTree3TextN : IsColumn(column, "O") ? kTree3TextO : IsColumn(column, "P") ? kTree3TextP : 0;
  if (textField != 0) {
    // The pointers are native and need not be aligned in the node.
    const uint8_t* text;
    std::memcpy(&text, Tree3Field(node, textField), sizeof text);
    if (text == nullptr) {
      valueBuffer[0] = 0;
      return;
    }
    return CopyText(text, kTreeTextLimit, valueBuffer);
  }
  if (IsColumn(column, "x")) {
    const uint8_t* bytes = Tree3Field(node, kTree3BytesX);
    std::memcpy(valueBuffer, bytes, 7);
    valueBuffer[0] = bytes[1];
    valueBuffer[1] = bytes[0];
    return;
  }
  WriteNothing(valueBuffer);
}
