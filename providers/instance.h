// The providers' toolkit: how a table reads the instance out of a request's
// identifier (the index sub-identifiers behind the enterprise prefix and the
// variable's `oid`, taken whole as one number or as an IndexKey of low bytes),
// and the reads of hardware fields.
#pragma once

#include "mib/variable.h"

// Number of index sub-identifiers the binding's identifier carries behind
// prefix + oid (0 when it is not even that long).
UINT CountIndexIds(const RFC1157VarBind* binding, const MibVariable* variable);

// The instance number of a one-index table: the first index sub-identifier,
// all 32 bits of it. False when the identifier is shorter than
// prefix + oid + indexCount, that is when the request names no instance.
bool FindInstanceNumber(const RFC1157VarBind* binding, const MibVariable* variable, UINT* number);

// The IndexKey of the request: position i holds the low byte of index
// sub-identifier i, every position without one holds 254.
//
// For a GETNEXT (`saturate` true) a sub-identifier above 255 gives 255, the
// last byte a key can name, instead of its low byte: x.256 lies after every
// instance a byte key names, and must not be read back as x.0, which would
// answer an identifier before the one asked for.
void BuildTableKey(const RFC1157VarBind* binding, const MibVariable* variable, BYTE* key, bool saturate);

// Number of key positions before the first empty one (0 to 6).
int TableKeyLength(const BYTE* key);

// The column key (or any key text of a table row) is exactly `key`.
bool IsColumn(const char* column, const char* key);

// The record read of the hardware library, with the length checked against the
// value buffer: anything outside 0 to 299 bytes is refused (status 5) without
// calling the library.
int ReadHardwareField(int recordId, int offset, int length, const void* key, BYTE* output);

// Puts a zero byte behind the `length` bytes of a text just read, so that the
// text ends at its first zero byte or after `length` bytes.
void TerminateField(BYTE* valueBuffer, int length);

// Exchanges the first two bytes of the value.
void SwapFirstTwoBytes(BYTE* valueBuffer);

// Writes a 32-bit number at the start of the value buffer.
void StoreNumber(BYTE* valueBuffer, DWORD number);
