#include "tests/providers/system/scalar_call.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "providers/system/scalars.h"

namespace ztq::test {

MibVariable* Row(std::initializer_list<UINT> oid) {
  for (UINT i = 0; i < mibVariableCount; ++i) {
    const MibVariable& row = mibVariables[i];
    if (row.oid.idLength == oid.size() && std::equal(oid.begin(), oid.end(), row.oid.ids)) return &mibVariables[i];
  }
  ADD_FAILURE() << "no table row for the identifier";
  return nullptr;
}

ScalarAnswer GetScalar(MibVariable* row, UINT requestType, AsnInteger32 arrivedWith) {
  ScalarAnswer answer;
  if (row == nullptr) return answer;
  BYTE valueBuffer[kValueBufferSize];
  std::memset(valueBuffer, 0xAA, sizeof valueBuffer);  // what earlier requests left
  RFC1157VarBind binding = {};
  binding.value.asnType = ASN_INTEGER;
  binding.value.asnValue.number = arrivedWith;
  answer.status = SystemScalarHandler(valueBuffer, requestType, row, &binding);
  answer.asnType = binding.value.asnType;
  if (binding.value.asnType == ASN_OCTETSTRING) {
    const AsnOctetString& string = binding.value.asnValue.string;
    answer.bytes.assign(string.stream, string.stream + string.length);
    if (string.dynamic) GlobalFree(string.stream);
  } else {
    answer.number = binding.value.asnValue.number;
  }
  return answer;
}

ScalarAnswer GetScalar(std::initializer_list<UINT> oid) { return GetScalar(Row(oid)); }

SavedTable::SavedTable() : rows_(mibVariables, mibVariables + mibVariableCount), count_(mibVariableCount) {}

SavedTable::~SavedTable() {
  std::copy(rows_.begin(), rows_.end(), mibVariables);
  mibVariableCount = count_;
}

}  // namespace ztq::test
