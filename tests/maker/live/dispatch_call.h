// Requests of names below the enterprise root through the agent's dispatcher,
// as the SNMP service sends them (tests/support/agent_call.h).
#pragma once

#include <vector>

#include "tests/support/agent_call.h"

namespace ztq::test {

inline Answer Get(const Ids& below) { return Dispatch(below, kRequestGet); }
inline Answer GetNext(const Ids& below) { return Dispatch(below, kRequestGetNext); }

// The answers of a GETNEXT walk of a column, from its identifier on, while
// they stay in the column.
inline std::vector<Answer> WalkColumn(const Ids& column) { return WalkBelow(column, column, 300); }

}  // namespace ztq::test
