// The names a walk through the dispatcher answers, written below the
// enterprise root as the tests write them (requests: Dispatch of
// tests/support/agent_call.h).
#pragma once

#include <string>
#include <vector>

#include "tests/support/agent_call.h"

namespace ztq::test {

// The names a walk of GETNEXTs from `below` answers while they stay below
// `within`, at most `limit` of them.
std::vector<std::string> Walk(const std::string& below, const std::string& within, int limit = 100);

}  // namespace ztq::test
