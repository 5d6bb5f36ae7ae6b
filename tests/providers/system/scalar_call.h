// Calling SystemScalarHandler on rows of the variable table, as the
// dispatcher does, with a value buffer that holds stale bytes.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "mib/variable.h"

namespace ztq::test {

// The table row whose oid (below the enterprise root) is `oid`; fails the test when absent.
MibVariable* Row(std::initializer_list<UINT> oid);

struct ScalarAnswer {
  UINT status = 0;
  BYTE asnType = 0;
  AsnInteger32 number = 0;
  std::vector<BYTE> bytes;  // an OCTET STRING's value
  std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

// A GET of the row (or `requestType`), answered into a binding whose value
// starts as the INTEGER `arrivedWith`.
ScalarAnswer GetScalar(MibVariable* row, UINT requestType = kRequestGet, AsnInteger32 arrivedWith = 12345);
ScalarAnswer GetScalar(std::initializer_list<UINT> oid);

// Every row of the table, saved when constructed and put back when destroyed
// (the handlers and the 95-family adjustment rewrite rows in place).
class SavedTable {
 public:
  SavedTable();
  ~SavedTable();

 private:
  std::vector<MibVariable> rows_;
  UINT count_;
};

}  // namespace ztq::test
