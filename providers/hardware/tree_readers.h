// The readers that fill the value buffer from a data-tree node by the
// variable's column key.
#pragma once

#include "maker/tree_node.h"
#include "mib/variable.h"

// Longest text a reader copies, without its terminator.
constexpr int kTreeTextLimit = 299;

// Tree 1, reader 0, 1 or 2 (the variable's offset).
void ReadTree1Node(const TreeNode* node, int reader, const char* column, BYTE* valueBuffer);
// Tree 0, reader 0, 2, 3, 4 or 5.
void ReadTree0Node(const TreeNode* node, int reader, const char* column, BYTE* valueBuffer);
// Tree 3, every column but "Q" (which the hardware read call answers).
void ReadTree3Node(const TreeNode* node, const char* column, BYTE* valueBuffer);
