// The computer's persistent GUID.
#pragma once

#include "platform/win32.h"

// Writes the 16 bytes of the host GUID (text order) into the value buffer,
// reading, taking over or creating it; leaves the buffer unwritten when no
// GUID could be read or made.
void GetHostGuid(BYTE* valueBuffer);
