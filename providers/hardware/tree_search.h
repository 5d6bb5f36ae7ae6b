// The searches of the data trees: an IndexKey turned into the node it names
// (GET) or into the next node of a given depth and kind (GETNEXT).
#pragma once

#include "maker/tree_node.h"
#include "mib/variable.h"

// The handlers' working key: the six IndexKey positions and two spare ones
// into which a search may extend it. Unused positions hold kIndexKeyEmpty.
constexpr int kTreeKeyPositions = 8;
typedef BYTE TreeKey[kTreeKeyPositions];

// Fills the working key from the binding's index sub-identifiers (those after
// the enterprise prefix and the variable's oid): the low byte of each of the
// first six. A low byte of 254 empties its position and every later one. In a
// GETNEXT (`forGetNext`) such a sub-identifier sorts after every node of its
// level instead: its position takes 255, which names no node, so the search
// carries past the whole level.
void BuildTreeKey(const RFC1157VarBind* binding, const MibVariable* variable, bool forGetNext, BYTE* key);

// Positions before the first empty one, looking at positions 0 to 6; 7 when
// none of them is empty.
int KeyLength(const BYTE* key);

// The node that the first `length` positions name, or null. Only keys 0 to
// 253 name nodes: a node keyed 254 or 255 cannot be named by an IndexKey and
// is never found.
const TreeNode* TreeFind(const TreeNode* root, const BYTE* key, int length);

// The node the key names, or else the next one at a shallower level: the last
// position is dropped and the one before it advanced, until a node is found.
// May change the key.
const TreeNode* TreeFindAtOrAfter(const TreeNode* root, BYTE* key, int length);

// The first node at or after the key that lies at `depth` (1 to 6) and has
// `kind`. May change the key, which names the node found.
//
// The search never goes below `depth`: nodes deeper than the table's index
// count are no instances of it, so a tree of any depth is searched within the
// eight positions of the working key. Every step moves the key forward, so the
// search always ends.
const TreeNode* TreeFindNext(BYTE kind, const TreeNode* root, BYTE* key, int depth);

// Moves the key to the next sibling at position `last`: that position
// increases by one and every later one empties. A position that would reach
// 254 can name no node, so it empties too and its parent advances instead.
// Returns the key's length afterwards; 0 when even the top level is past its
// end.
int AdvanceKey(BYTE* key, int last);
