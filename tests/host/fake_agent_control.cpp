#include "tests/host/fake_agent_control.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/win32.h"

namespace ztq::test {

void PokeFakeAgent(int viewLast, const std::vector<int>& specificTraps) {
  const char* prefix = std::getenv("ZTQ_PREFIX");
  std::string file = std::string(prefix != nullptr ? prefix : ".") + "/fake-agent-" + std::to_string(viewLast) + ".traps";
  // Written aside and moved into place, so the agent never reads half a file.
  std::string staging = file + ".new";
  {
    std::ofstream out(staging);
    for (int specific : specificTraps) out << specific << "\n";
  }
  std::rename(staging.c_str(), file.c_str());
  std::string name = "FakeAgent" + std::to_string(viewLast);
  // Where the platform has no events yet this does nothing, and the service
  // finds the traps on its timer.
  HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, name.c_str());
  if (event != nullptr) {
    SetEvent(event);
    CloseHandle(event);
  }
}

}  // namespace ztq::test
