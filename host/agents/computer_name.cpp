#include "host/agents/computer_name.h"

#include "platform/win32.h"

namespace ztq::host {

std::string ComputerName() {
  char name[16] = {};  // 15 characters and the terminating zero
  DWORD length = sizeof name;
  if (!GetComputerNameA(name, &length)) return {};
  return std::string(name, length);
}

}  // namespace ztq::host
