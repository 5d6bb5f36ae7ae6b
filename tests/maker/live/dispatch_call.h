// One binding through the agent's dispatcher, as the SNMP service sends it.
#pragma once

#include <string>
#include <vector>

#include "mib/dispatch.h"

namespace ztq::test {

struct Answer {
  UINT status = 0;
  std::vector<UINT> name;  // below the enterprise root
  BYTE asnType = 0;
  LONG number = 0;
  std::string text;
};

// A GET or GETNEXT of E.<relative>; the binding's value starts as NULL.
Answer Dispatch(const std::vector<UINT>& relative, UINT requestType);
inline Answer Get(const std::vector<UINT>& relative) { return Dispatch(relative, kRequestGet); }
inline Answer GetNext(const std::vector<UINT>& relative) { return Dispatch(relative, kRequestGetNext); }

// The answers of a GETNEXT walk of a column, from its identifier on, while
// they stay in the column.
std::vector<Answer> WalkColumn(const std::vector<UINT>& column);

}  // namespace ztq::test
