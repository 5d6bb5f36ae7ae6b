// Object-identifier utilities and the diagnostic log.
#pragma once

#include "platform/win32.h"

// Longest identifier OidAppend builds, in sub-identifiers.
constexpr UINT kMaxOidLength = 32512;

// Copies `source` into `destination` (treated as empty) from the global heap:
// 1 on success, 0 with last error 1 when out of memory.
int OidCopy(AsnObjectIdentifier* destination, const AsnObjectIdentifier* source);
// Appends `source` behind `destination`: 1 on success; 0 with last error 1
// (memory) or 12 (longer than kMaxOidLength), the destination unchanged.
int OidAppend(AsnObjectIdentifier* destination, const AsnObjectIdentifier* source);
// Levelled diagnostic log; a lower level is more important.
void WriteDiagnostic(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
