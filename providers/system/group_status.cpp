#include "providers/system/group_status.h"

// Entries 0 to 14 as loaded: served, condition, major revision, minor revision.
BYTE GroupStatusBlock[kGroupStatusBlockSize] = {
    1, 2, 1, 0,  // 0: the agent
    1, 2, 1, 6,  // 1
    1, 2, 1, 9,  // 2
    0, 0, 0, 0,  // 3
    0, 0, 0, 0,  // 4
    1, 2, 1, 6,  // 5
    1, 2, 1, 5,  // 6
    0, 0, 0, 0,  // 7
    0, 0, 0, 0,  // 8
    0, 0, 0, 0,  // 9
    0, 0, 0, 0,  // 10
    1, 2, 1, 3,  // 11
    0, 0, 0, 0,  // 12
    0, 0, 0, 0,  // 13
    1, 2, 1, 1,  // 14
};
