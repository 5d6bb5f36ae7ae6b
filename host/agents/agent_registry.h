// The extension agents registered with the SNMP service in the registry:
// each value under the key
//   HKLM\SYSTEM\CurrentControlSet\Services\SNMP\Parameters\ExtensionAgents
// names a key under HKLM whose "Pathname" is the library.
#pragma once

#include <string>
#include <vector>

namespace ztq::host {

struct RegisteredAgent {
  std::string key;   // the key the registration names
  std::string path;  // the library's host path, empty when it cannot be read
  std::string why;   // why `path` is empty
};

// The registered agents in the order of the list's values. A missing list
// is an empty one. False when the list cannot be read, with `agents` holding
// those read before the failure.
bool ListRegisteredAgents(std::vector<RegisteredAgent>& agents, std::string& why);

// The host path of a library path from the registry: a DOS path ("C:\...")
// is mapped through the emulated machine's drives; anything else is taken as
// a host path.
std::string HostLibraryPath(const std::string& registryPath);

}  // namespace ztq::host
