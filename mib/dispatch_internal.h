// The dispatcher's process-wide state, for tests.
#pragma once

#include "mib/variable.h"

// Entry positions where a lookup starts: one per group number 0 to 15, and
// for the data of groups 1, 2 and 5 (identifiers E.g.2.h) one per h.
constexpr int kTopStartCount = 16;
constexpr int kGroup1StartCount = 15;
constexpr int kGroup2StartCount = 12;
constexpr int kGroup5StartCount = 6;
extern WORD topStartTable[kTopStartCount];
extern WORD group1StartTable[kGroup1StartCount];
extern WORD group2StartTable[kGroup2StartCount];
extern WORD group5StartTable[kGroup5StartCount];

// True once the first call has probed for SCSI and built the start tables.
extern bool dispatchPrepared;

// The scratch buffer handed to every handler call.
extern BYTE ValueBuffer[kValueBufferSize];
