// The data-table stand-in: trees and the table-4 records of the machine of
// the hardware profile. The machine owns them; callers only read them.
#include "maker/profile.h"
#include "maker/ztqinit.h"

using ztq::maker::CurrentMachine;

extern "C" {

// Reads the profile now rather than at the first tree asked for.
int ZTQInitializeTables(void) {
  CurrentMachine();
  return 0;
}

// The next call reads the profile again. Trees handed out before stay
// readable: the stand-ins free no machine while the process runs.
int ZTQTearDownTables(void) {
  ztq::maker::ForgetMachine();
  return 0;
}

TreeNode* ZTQInit(int tree) { return CurrentMachine().Tree(tree); }

// Fills positions 0 to 11, and no more, for table 4. Any other table has no
// records: its 12 positions are null and the answer is 1.
int ZTQInitIF(int table, void** records) {
  if (records == nullptr) return 1;
  const ztq::maker::Machine& machine = CurrentMachine();
  for (int i = 0; i < kTable4Positions; ++i)
    records[i] = table == 4 ? const_cast<Table4Record*>(machine.Table4(i)) : nullptr;
  return table == 4 ? 0 : 1;
}

}  // extern "C"
