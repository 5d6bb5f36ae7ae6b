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
int ZTQReadRecord(DWORD reserved, int recordId, int offset, int length, const void* key, void* output);
#ifdef __cplusplus
}
#endif

// Status of a read whose instance does not exist.
constexpr int kHciNoInstance = 10;
