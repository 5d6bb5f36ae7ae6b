/*
 * Turns the index part of a request's identifier into a number or a six-position key, reads a
 * variable's field for an instance and passes the value on to be encoded. One-index tables go
 * through AnswerNumberedTable, which chooses the candidate numbers and leaves the reading to the
 * table's callback. No state is kept between calls: the binding, the variable and the caller's
 * value buffer carry everything.
 */
#include "providers/instance.h"

#include <cassert>
#include <cstring>

#include "maker/ztqhci.h"
#include "mib/encode.h"

UINT CountIndexIds(const RFC1157VarBind* binding, const MibVariable* variable) {
  UINT head = kEnterprisePrefixLength + variable->oid.idLength;
  // The comparison guards an unsigned subtraction, which would wrap to a huge count for an
  // identifier shorter than head.
  return binding->name.idLength > head ? binding->name.idLength - head : 0;
}

bool FindInstanceNumber(const RFC1157VarBind* binding, const MibVariable* variable, UINT* number) {
  UINT head = kEnterprisePrefixLength + variable->oid.idLength;
  // An indexCount of 0 still demands one sub-identifier, because ids[head] is read below. With
  // head 12 and indexCount 2, a length of 13 names no instance.
  UINT needed = head + (variable->indexCount > 0 ? static_cast<UINT>(variable->indexCount) : 1);
  if (binding->name.idLength < needed || binding->name.ids == nullptr) return false;
  *number = binding->name.ids[head];
  return true;
}

void BuildTableKey(const RFC1157VarBind* binding, const MibVariable* variable, BYTE* key, bool saturate) {
  UINT head = kEnterprisePrefixLength + variable->oid.idLength;
  UINT count = CountIndexIds(binding, variable);
  for (int i = 0; i < kIndexKeyPositions; ++i) {
    if (static_cast<UINT>(i) < count && binding->name.ids != nullptr) {
      UINT id = binding->name.ids[head + i];
      // An id of 300 gives 255 when saturating and 44 otherwise. An id of 254 looks like an empty
      // position, so TableKeyLength stops there even if later positions are filled.
      key[i] = (saturate && id > 255) ? 255 : static_cast<BYTE>(id & 0xFF);
    } else {
      key[i] = kIndexKeyEmpty;
    }
  }
}

int TableKeyLength(const BYTE* key) {
  int length = 0;
  while (length < kIndexKeyPositions && key[length] != kIndexKeyEmpty) ++length;
  return length;
}

void MakeTwoPositionKey(BYTE* key, BYTE first, BYTE second) {
  std::memset(key, kIndexKeyEmpty, kIndexKeyPositions);
  key[0] = first;
  key[1] = second;
}

bool IsColumn(const char* column, const char* key) { return std::strcmp(column, key) == 0; }

int ReadHardwareField(int recordId, int offset, int length, const void* key, BYTE* output) {
  // The upper bound is strict so that TerminateField still has room for the zero behind the
  // longest field.
  if (length < 0 || length >= kValueBufferSize) return SNMP_ERRORSTATUS_GENERR;
  return ZTQReadRecord(0, recordId, offset, length, key, output);
}

bool ReadVariableField(const MibVariable* variable, const void* key, BYTE* valueBuffer) {
  if (ReadHardwareField(variable->sourceId, variable->offset, variable->length, key, valueBuffer) != 0) return false;
  TerminateField(valueBuffer, variable->length);
  return true;
}

void TerminateField(BYTE* valueBuffer, int length) {
  if (length >= 0 && length < kValueBufferSize) valueBuffer[length] = 0;
}

void SwapFirstTwoBytes(BYTE* valueBuffer) {
  BYTE first = valueBuffer[0];
  valueBuffer[0] = valueBuffer[1];
  valueBuffer[1] = first;
}

void StoreNumber(BYTE* valueBuffer, DWORD number) { std::memcpy(valueBuffer, &number, sizeof number); }

UINT AnswerAtNumber(BYTE* valueBuffer, MibVariable* variable, RFC1157VarBind* binding, UINT number) {
  if (!SetAnswerIdNumber(binding, variable, number)) return SNMP_ERRORSTATUS_GENERR;
  return EncodeValue(valueBuffer, variable, binding);
}

UINT AnswerAtKey(BYTE* valueBuffer, MibVariable* variable, RFC1157VarBind* binding, const BYTE* key) {
  if (!SetAnswerIdKey(binding, variable, key)) return SNMP_ERRORSTATUS_GENERR;
  return EncodeValue(valueBuffer, variable, binding);
}

namespace {

// Every number from first to last. Past `last` there is nothing, so n + 1
// never wraps round to an instance before the request.
bool CountUp(const NumberedTable& table, const UINT* from, UINT* next) {
  // With first 5 and last 9, a request for 2 steps to 5, one for 5 to 6, and one for 9 ends the
  // walk.
  if (from == nullptr) {
    *next = table.first;
    return true;
  }
  if (*from >= table.last) return false;
  *next = *from + 1 < table.first ? table.first : *from + 1;
  return true;
}

}  // namespace

UINT AnswerNumberedTable(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding,
                         const NumberedTable& table) {
  assert(table.read != nullptr && table.first <= table.last);
  ValueEncoder encode = table.encode != nullptr ? table.encode : EncodeValue;
  UINT n = 0;
  bool given = FindInstanceNumber(binding, variable, &n);
  if (requestType == kRequestGet) {
    // The reader must not run when no instance was given, as n would still be 0 and could pass for
    // a real one.
    if (!given || table.read(valueBuffer, variable, n) != kInstanceRead) return SNMP_ERRORSTATUS_NOSUCHNAME;
    return encode(valueBuffer, variable, binding);
  }
  if (requestType != kRequestGetNext) return SNMP_ERRORSTATUS_GENERR;
  InstanceStep step = table.step != nullptr ? table.step : CountUp;
  UINT candidate = 0;
  // After the first round from points at n, the number just tried, so absent instances are stepped
  // over: from 2, with 3 absent, the next candidate is 4.
  for (const UINT* from = given ? &n : nullptr; step(table, from, &candidate); from = &n) {
    n = candidate;
    InstanceFound found = table.read(valueBuffer, variable, n);
    if (found == kInstanceEnds) break;
    if (found == kInstanceAbsent) continue;
    if (!SetAnswerIdNumber(binding, variable, n)) return SNMP_ERRORSTATUS_GENERR;
    return encode(valueBuffer, variable, binding);
  }
  return MIB_TRY_NEXT;
}
