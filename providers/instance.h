// The providers' toolkit: reading the instance out of a request's identifier,
// comparing column keys, reading a variable's hardware field, and answering
// GET and GETNEXT over a table of numbered instances.
//
// A request's index sub-identifiers are those behind the enterprise prefix and
// the variable's `oid`; a table takes them whole as one number or as an
// IndexKey of low bytes.
#pragma once

#include "mib/variable.h"

// ---- The request's instance ------------------------------------------------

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

// A key of two positions, the others empty.
void MakeTwoPositionKey(BYTE* key, BYTE first, BYTE second);

// ---- Column keys -----------------------------------------------------------

// The column key (or any key text of a table row) is exactly `key`.
bool IsColumn(const char* column, const char* key);

// ---- Hardware fields -------------------------------------------------------

// The record read of the hardware library, with the length checked against the
// value buffer: anything outside 0 to 299 bytes is refused (status 5) without
// calling the library.
int ReadHardwareField(int recordId, int offset, int length, const void* key, BYTE* output);

// The variable's own field (its sourceId, offset and length) of the instance
// `key` names, terminated behind its width: true when the read succeeded.
bool ReadVariableField(const MibVariable* variable, const void* key, BYTE* valueBuffer);

// Puts a zero byte behind the `length` bytes of a text just read, so that the
// text ends at its first zero byte or after `length` bytes.
void TerminateField(BYTE* valueBuffer, int length);

// Exchanges the first two bytes of the value.
void SwapFirstTwoBytes(BYTE* valueBuffer);

// Writes a 32-bit number at the start of the value buffer.
void StoreNumber(BYTE* valueBuffer, DWORD number);

// ---- Answering -------------------------------------------------------------

// A GETNEXT's answer: the identifier set to prefix + oid + number (or + key),
// then the value encoded; genErr when the identifier cannot be had.
UINT AnswerAtNumber(BYTE* valueBuffer, MibVariable* variable, RFC1157VarBind* binding, UINT number);
UINT AnswerAtKey(BYTE* valueBuffer, MibVariable* variable, RFC1157VarBind* binding, const BYTE* key);

// ---- Tables of numbered instances ------------------------------------------

// What a table's reader found at one instance number.
enum InstanceFound {
  kInstanceRead,    // the instance exists and its value is in the buffer
  kInstanceAbsent,  // no instance here; a GETNEXT goes on to the next number
  kInstanceEnds,    // no instance here, and a GETNEXT ends the column at it
};

struct NumberedTable;

// Reads the variable's value of instance n into the value buffer.
typedef InstanceFound (*InstanceReader)(BYTE* valueBuffer, MibVariable* variable, UINT n);

// The instance a GETNEXT tries next: the first one when `from` is null, else
// the one after *from; false when there is none.
typedef bool (*InstanceStep)(const NumberedTable& table, const UINT* from, UINT* next);

// Turns the value the reader left into the binding's value (EncodeValue's form).
typedef UINT (*ValueEncoder)(BYTE* valueBuffer, MibVariable* variable, RFC1157VarBind* binding);

// A one-index table whose instances are numbers.
struct NumberedTable {
  UINT first;                      // lowest instance number
  UINT last;                       // highest instance number
  InstanceReader read;             // the variable's value at one instance
  InstanceStep step = nullptr;     // null: every number from first to last in turn
  ValueEncoder encode = nullptr;   // null: EncodeValue
};

// GET and GETNEXT of one column of the table:
// - GET: the instance the request names; noSuchName when it names none or
//   the reader finds none there.
// - GETNEXT: from the instance after the one named (from the first without
//   one), the first the reader finds, answered with its number; MIB_TRY_NEXT
//   past the last or where the reader ends the column.
// - Any other request type: genErr.
UINT AnswerNumberedTable(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding,
                         const NumberedTable& table);
