/*
 * Builds MibVariable rows for tests and sends requests to their handlers. A TestColumn owns the
 * ids its row points to, and its setters return the object so that they can be chained.
 * CallHandler works on a copy of the column, so a handler that writes to its row leaves the
 * caller's column unchanged.
 */
#include "tests/providers/hardware/handler_call.h"

#include <cstring>

namespace ztq::test {

TestColumn::TestColumn(std::vector<UINT> oidIds, MibHandler handler, INT sourceId, INT offset, INT length,
                       BYTE asnType, INT indexCount)
    : oid(std::move(oidIds)) {
  variable.oid.idLength = static_cast<UINT>(oid.size());
  variable.oid.ids = oid.data();
  variable.sourceId = sourceId;
  variable.sourceKind = kSourceTableColumn;
  variable.offset = offset;
  variable.length = length;
  variable.indexCount = indexCount;
  variable.asnType = asnType;
  variable.handler = handler;
}

// The copied row still points at the other column's ids, so it is pointed at this object's own
// vector. Without that, a column returned by value from a chained temporary would keep a dangling
// pointer.
TestColumn::TestColumn(const TestColumn& other) : oid(other.oid), variable(other.variable) {
  variable.oid.ids = oid.data();
}

TestColumn& TestColumn::Cell(UINT code) {
  variable.cell = code;
  return *this;
}
TestColumn& TestColumn::Column(const char* key) {
  std::strncpy(variable.column, key, sizeof variable.column - 1);
  return *this;
}
TestColumn& TestColumn::Kind(BYTE sourceKind) {
  variable.sourceKind = sourceKind;
  return *this;
}
TestColumn& TestColumn::Fixed(INT fixedLength) {
  variable.fixedLength = fixedLength;
  return *this;
}

Answer CallHandler(const TestColumn& original, UINT requestType, const std::vector<UINT>& index, BYTE* valueBuffer) {
  TestColumn column(original);
  Ids below = column.oid;
  below.insert(below.end(), index.begin(), index.end());
  Binding binding(below);
  return ztq::test::CallHandler(&column.variable, requestType, binding, valueBuffer);
}

Answer CallHandler(const TestColumn& column, UINT requestType, const std::vector<UINT>& index) {
  BYTE valueBuffer[kValueBufferSize];
  std::memset(valueBuffer, kBufferFill, sizeof valueBuffer);
  return CallHandler(column, requestType, index, valueBuffer);
}

std::vector<std::vector<UINT>> WalkColumn(const TestColumn& column, int limit) {
  std::vector<std::vector<UINT>> instances;
  std::vector<UINT> at;
  for (int step = 0; step < limit; ++step) {
    // The empty index asks for the first instance, and each answer becomes the next request. A
    // handler that repeats an index is stopped by the limit.
    Answer answer = GetNext(column, at);
    if (answer.status != SNMP_ERRORSTATUS_NOERROR) break;
    instances.push_back(answer.index);
    at = answer.index;
  }
  return instances;
}

}  // namespace ztq::test
