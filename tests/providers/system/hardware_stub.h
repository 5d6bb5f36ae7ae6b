// A hardware read call defined in the test executable, in place of the
// stand-in library's: records and instances set by each test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace ztq::test {

// Forgets every record and the read log.
void ClearHardware();
// A read answers the bytes of the body at its offset; a field that reaches
// beyond the body fails with status 5, an absent instance answers 10.
// The body of a record without instances.
void SetRecord(int record, std::vector<BYTE> body, int status = 0);
// The body of one instance. Records 6, 20 and 21 take one-byte keys, all
// others four-byte keys.
void SetInstance(int record, DWORD key, std::vector<BYTE> body, int status = 0);
// An instance whose reads fail with `status`.
void FailInstance(int record, DWORD key, int status);
// Reads of `record` at `offset` fail with `status`, whatever the instance.
void FailField(int record, int offset, int status);
// A body of `size` zero bytes with `bytes` written at `offset`.
std::vector<BYTE> Body(size_t size, size_t offset, std::vector<BYTE> bytes);
std::vector<BYTE> TextBody(size_t size, size_t offset, const std::string& text);
// Reads of `record` served (or refused) so far.
int ReadsOf(int record);

}  // namespace ztq::test
