// Per-process values that start-up fixes and the trap builder sends. Every
// process that loads the library has its own copy; only the SNMP service's
// process ever runs start-up and fills them.
#pragma once

#include "platform/win32.h"

// 0 until start-up has run in this process, then its process id.
extern DWORD initProcessId;
// The service's time-zero reference, overwritten by every start-up.
extern DWORD timeZeroReference;
// Fixes the trap clock at start-up: the service's time zero (a 32-bit tick
// count of the recent past) placed on the 64-bit millisecond count.
void FixTrapTimeZero(DWORD timeZero);
// The computer name (at most 15 characters and a zero) and its length without
// the zero; traps send exactly computerNameLength bytes.
constexpr DWORD kComputerNameSize = 16;
extern char computerName[kComputerNameSize];
extern DWORD computerNameLength;
// Bit 0: the PretendToBeAServer setting is off. Bit 1: DHCP is in use.
extern INT agentState;

constexpr INT kAgentStateNotServer = 1;
constexpr INT kAgentStateDhcp = 2;
