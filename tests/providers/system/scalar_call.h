// Calling SystemScalarHandler on rows of the variable table, as the
// dispatcher does, with a value buffer that holds stale bytes.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "mib/variable.h"
#include "tests/support/agent_call.h"

namespace ztq::test {

// The table row whose oid (below the enterprise root) is `oid`; fails the test when absent.
MibVariable* Row(std::initializer_list<UINT> oid);

// A GET of the row (or `requestType`) by SystemScalarHandler, answered into
// a binding with no name whose value starts as the INTEGER `arrivedWith`.
Answer GetScalar(MibVariable* row, UINT requestType = kRequestGet, AsnInteger32 arrivedWith = 12345);
Answer GetScalar(std::initializer_list<UINT> oid);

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
