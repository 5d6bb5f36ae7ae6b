// The maker's data-table library as the agent imports it, and the layouts of
// what it hands over.
#pragma once

#include "maker/tree_node.h"
#include "platform/win32.h"

#ifdef __cplusplus
extern "C" {
#endif
int ZTQInitializeTables(void);
int ZTQTearDownTables(void);
// The first node of the top level of data tree `tree` (0, 1, 3), or null.
TreeNode* ZTQInit(int tree);
// Fills positions 0 to 11 of `records` with the table's record pointers or nulls.
int ZTQInitIF(int table, void** records);
#ifdef __cplusplus
}
#endif

// A record of table 4: six u32 fields.
struct Table4Record {
  DWORD u;  // the instance number the answer's identifier carries
  DWORD a;
  DWORD k;
  DWORD i;
  DWORD q;
  DWORD o;
};
constexpr int kTable4Positions = 12;
