// The computer's persistent GUID.
#pragma once

#include "platform/win32.h"

// Writes the 16 bytes of the host GUID (in the order its text form shows the
// digits) into the value buffer, reading, taking over or creating it; leaves
// the buffer unwritten when no GUID could be read or made.
void GetHostGuid(BYTE* valueBuffer);

// The two registry copies: HKLM key and value "GUID".
constexpr char kPrimaryGuidKey[] = "Software\\Zentiq\\ComputerID";
constexpr char kSecondGuidKey[] = "Software\\Zentiq\\KEXAgent";
constexpr char kGuidValue[] = "GUID";
