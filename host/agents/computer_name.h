// The computer name as the platform layer gives it to the agents (the host
// name's first label, upper case, at most 15 characters): the name every
// trap carries as sysName.0, and so the service's own sysName.0.
#pragma once

#include <string>

namespace ztq::host {

// Empty when the platform cannot say.
std::string ComputerName();

}  // namespace ztq::host
