// The maker's hardware-interface library as the agent imports it: the hardware
// read call, the library's third entry (imported by ordinal 3 on Windows).
#pragma once

#include "platform/win32.h"

#ifdef __cplusplus
extern "C" {
#endif
// Reads `length` bytes of the field at `offset` of record `recordId`, for the
// instance `key` names (its form implied by the record id), into `output`.
// 0 on success; 10 when the instance does not exist; other values fail.
// A length of 0 writes nothing and only tells whether the instance exists.
// Our stand-in answers from the hardware profile (docs/hardware-profile.md)
// and also answers 87 for a request it cannot serve as asked (a keyed record
// without a key, a negative offset or length, a length without an output).
int ZTQReadRecord(DWORD reserved, int recordId, int offset, int length, const void* key, void* output);
#ifdef __cplusplus
}
#endif

// Status of a read whose instance does not exist.
constexpr int kHciNoInstance = 10;
