// GroupStatusBlock: one four-byte entry (served, condition, major, minor) for
// each MIB group number 0 to 14, served whole as the "Overall" value.
#pragma once

#include "platform/win32.h"

constexpr int kGroupStatusBlockSize = 60;
extern BYTE GroupStatusBlock[kGroupStatusBlockSize];
