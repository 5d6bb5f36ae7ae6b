// The system scalars: group revisions and conditions, the status block, the
// host GUID, the module entries, registry and hardware scalars, up-time and
// mouse presence.
#pragma once

#include "mib/variable.h"

// The MibHandler of the 82 system scalars. The variable's sourceKind picks
// the branch, its column (and for hardware reads sourceId, offset, length)
// what is fetched; the value then goes to the encoder.
UINT SystemScalarHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);

// The texts served by the agent itself.
extern const char* const NtProductWords[4];
extern const char* const LabelDigits[8];
extern const char* const LabelLetters[32];

// The agent's own module entry.
constexpr char kAgentModuleName[] = "Zentiq Client Extension Agent";
constexpr char kAgentModuleDescription[] = "Provides Stelvane Support";
