#include "providers/instance.h"

#include <cstring>

#include "maker/ztqhci.h"

UINT CountIndexIds(const RFC1157VarBind* binding, const MibVariable* variable) {
  UINT head = kEnterprisePrefixLength + variable->oid.idLength;
  return binding->name.idLength > head ? binding->name.idLength - head : 0;
}

bool FindInstanceNumber(const RFC1157VarBind* binding, const MibVariable* variable, UINT* number) {
  UINT head = kEnterprisePrefixLength + variable->oid.idLength;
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

bool IsColumn(const char* column, const char* key) { return std::strcmp(column, key) == 0; }

int ReadHardwareField(int recordId, int offset, int length, const void* key, BYTE* output) {
  if (length < 0 || length >= kValueBufferSize) return SNMP_ERRORSTATUS_GENERR;
  return ZTQReadRecord(0, recordId, offset, length, key, output);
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
