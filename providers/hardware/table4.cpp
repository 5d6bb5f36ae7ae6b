// E.11.2.5.1.1: the records of table 4 that the data-table library hands over
// in an array of record pointers. A GET names an array position; a GETNEXT
// answer carries the record's "u" field as its instance.
#include <cstring>

#include "maker/ztqinit.h"
#include "mib/encode.h"
#include "providers/instance.h"
#include "providers/hardware/trees.h"

namespace {

// Room for the array: the library fills positions 0 to 11 and may write more.
constexpr int kTable4ArraySize = 64;

void ReadTable4Field(const Table4Record* record, const char* column, BYTE* valueBuffer) {
  DWORD value;
  if (IsColumn(column, "u")) value = record->u;
  else if (IsColumn(column, "a")) value = record->a;
  else if (IsColumn(column, "k")) value = record->k;
  else if (IsColumn(column, "i")) value = record->i;
  else if (IsColumn(column, "q")) value = record->q;
  else if (IsColumn(column, "o")) value = record->o;
  else value = 0;
  std::memcpy(valueBuffer, &value, sizeof value);
}

}  // namespace

UINT Table4Handler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  void* records[kTable4ArraySize] = {};
  ZTQInitIF(4, records);

  const UINT instanceAt = kEnterprisePrefixLength + variable->oid.idLength + variable->indexCount - 1;
  const bool hasInstance = variable->indexCount >= 1 && binding->name.idLength > instanceAt;
  const UINT instance = hasInstance ? binding->name.ids[instanceAt] : 0;
  const UINT position = instance & 0xFFFF;

  if (requestType == kRequestGet) {
    if (position >= static_cast<UINT>(kTable4Positions) || records[position] == nullptr) return SNMP_ERRORSTATUS_NOSUCHNAME;
    ReadTable4Field(static_cast<const Table4Record*>(records[position]), variable->column, valueBuffer);
    return EncodeValue(valueBuffer, variable, binding);
  }
  if (requestType != kRequestGetNext) return SNMP_ERRORSTATUS_GENERR;

  // The walk goes by position but the answer is named by "u". Position 0 is
  // never answered, and the walk passes over it rather than ending there, so
  // a record at position 0 does not hide the rest of the table. A record
  // whose "u" does not lie after the requested instance is passed over too:
  // every answer then follows its request, and a walk always ends, whatever
  // instance numbers the library hands out.
  for (UINT p = hasInstance ? position + 1 : 0; p < static_cast<UINT>(kTable4Positions); ++p) {
    if (p == 0 || records[p] == nullptr) continue;
    const Table4Record* record = static_cast<const Table4Record*>(records[p]);
    if (hasInstance && record->u <= instance) continue;
    ReadTable4Field(record, variable->column, valueBuffer);
    if (!SetAnswerIdNumber(binding, variable, record->u)) return SNMP_ERRORSTATUS_GENERR;
    return EncodeValue(valueBuffer, variable, binding);
  }
  return MIB_TRY_NEXT;
}
