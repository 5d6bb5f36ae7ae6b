// Calling a MibHandler the way the dispatcher does, on a MibVariable row built
// in the test, and reading back what it answered.
#pragma once

#include <string>
#include <vector>

#include "mib/variable.h"
#include "tests/support/agent_call.h"

namespace ztq::test {

// One column of a table: the MibVariable row and the storage of its oid.
struct TestColumn {
  std::vector<UINT> oid;
  MibVariable variable{};

  TestColumn(std::vector<UINT> oidIds, MibHandler handler, INT sourceId, INT offset, INT length, BYTE asnType,
             INT indexCount);
  TestColumn(const TestColumn& other);
  TestColumn& operator=(const TestColumn&) = delete;

  TestColumn& Cell(UINT code);
  TestColumn& Column(const char* key);
  TestColumn& Kind(BYTE sourceKind);
  TestColumn& Fixed(INT fixedLength);
};

// Fills the 300-byte value buffer with this byte before every call, so that a
// handler relying on a cleared buffer shows.
constexpr BYTE kBufferFill = 0xA5;

// Calls the column's handler (on a copy of its row) with a binding named
// 1.3.6.1.4.1.E + oid + index; the answer's index is what follows E + oid.
Answer CallHandler(const TestColumn& column, UINT requestType, const std::vector<UINT>& index);
// The same with the caller's value buffer, left as the handler leaves it.
Answer CallHandler(const TestColumn& column, UINT requestType, const std::vector<UINT>& index, BYTE* valueBuffer);

inline Answer Get(const TestColumn& column, const std::vector<UINT>& index) {
  return CallHandler(column, kRequestGet, index);
}
inline Answer GetNext(const TestColumn& column, const std::vector<UINT>& index) {
  return CallHandler(column, kRequestGetNext, index);
}

// The instances a GETNEXT walk of the column answers, from no index on, until
// the handler answers anything but noError (at most `limit` steps).
std::vector<std::vector<UINT>> WalkColumn(const TestColumn& column, int limit = 64);

}  // namespace ztq::test
