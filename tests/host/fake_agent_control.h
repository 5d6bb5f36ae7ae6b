// Pokes a fake agent (fake_agent.cpp) of the current prefix to queue traps.
#pragma once

#include <vector>

namespace ztq::test {

// Queues one trap per specific number for the fake agent with this view
// number, and signals its event.
void PokeFakeAgent(int viewLast, const std::vector<int>& specificTraps);

}  // namespace ztq::test
