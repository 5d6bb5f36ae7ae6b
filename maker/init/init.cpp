// Not built yet: the machine is empty.
#include "maker/ztqinit.h"

extern "C" {
int ZTQInitializeTables(void) { return 0; }
int ZTQTearDownTables(void) { return 0; }
TreeNode* ZTQInit(int) { return nullptr; }
int ZTQInitIF(int, void** records) {
  for (int i = 0; i < kTable4Positions; ++i) records[i] = nullptr;
  return 0;
}
}
