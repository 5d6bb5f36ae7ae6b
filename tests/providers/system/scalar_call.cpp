/*
 * Finds table rows by identifier, calls the scalar handler on them directly, and restores the
 * table that such calls may rewrite.
 */
#include "tests/providers/system/scalar_call.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "providers/system/scalars.h"

namespace ztq::test {

MibVariable* Row(std::initializer_list<UINT> oid) {
  for (UINT i = 0; i < mibVariableCount; ++i) {
    const MibVariable& row = mibVariables[i];
    // Lengths are compared first, so a row whose identifier is merely the start of `oid` does not
    // match.
    if (row.oid.idLength == oid.size() && std::equal(oid.begin(), oid.end(), row.oid.ids)) return &mibVariables[i];
  }
  ADD_FAILURE() << "no table row for the identifier";
  return nullptr;
}

Answer GetScalar(MibVariable* row, UINT requestType, AsnInteger32 arrivedWith) {
  // Row has already reported the missing row, so the handler is not called with a null one.
  if (row == nullptr) return Answer{};
  BYTE valueBuffer[kValueBufferSize];
  std::memset(valueBuffer, 0xAA, sizeof valueBuffer);  // what earlier requests left
  Binding binding = Binding::FromFull({});
  binding.get()->value.asnType = ASN_INTEGER;
  binding.get()->value.asnValue.number = arrivedWith;
  return CallHandler(SystemScalarHandler, row, requestType, binding, valueBuffer);
}

Answer GetScalar(std::initializer_list<UINT> oid) { return GetScalar(Row(oid)); }

SavedTable::SavedTable() : rows_(mibVariables, mibVariables + mibVariableCount), count_(mibVariableCount) {}

SavedTable::~SavedTable() {
  // The rows go back into the same array, so pointers from Row stay valid.
  std::copy(rows_.begin(), rows_.end(), mibVariables);
  mibVariableCount = count_;
}

}  // namespace ztq::test
