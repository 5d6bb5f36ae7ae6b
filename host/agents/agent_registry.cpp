#include "host/agents/agent_registry.h"

#include <cctype>

#include "platform/files/dos_path.h"
#include "platform/win32.h"

namespace ztq::host {

namespace {
constexpr const char* kExtensionAgentsKey = "SYSTEM\\CurrentControlSet\\Services\\SNMP\\Parameters\\ExtensionAgents";

std::string ErrorText(LSTATUS status) {
  switch (status) {
    case ERROR_FILE_NOT_FOUND:
      return "not found";
    case ERROR_ACCESS_DENIED:
      return "access denied";
    case ERROR_NOT_SUPPORTED:
      return "the registry is not available";
    default:
      return "registry error " + std::to_string(status);
  }
}

// A string value (REG_SZ or REG_EXPAND_SZ), or empty with `why` set.
std::string ReadString(HKEY key, const char* name, std::string& why) {
  DWORD type = 0;
  DWORD size = 0;
  LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
  if (status != ERROR_SUCCESS) {
    why = std::string("value \"") + name + "\": " + ErrorText(status);
    return {};
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    why = std::string("value \"") + name + "\" is not a string";
    return {};
  }
  std::string data(size + 1, '\0');
  size = static_cast<DWORD>(data.size());
  status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
  if (status != ERROR_SUCCESS) {
    why = std::string("value \"") + name + "\": " + ErrorText(status);
    return {};
  }
  data.resize(size);
  while (!data.empty() && data.back() == '\0') data.pop_back();
  return data;
}
}  // namespace

std::string HostLibraryPath(const std::string& registryPath) {
  bool dosPath = registryPath.size() >= 2 && std::isalpha(static_cast<unsigned char>(registryPath[0])) &&
                 registryPath[1] == ':';
  if (dosPath || registryPath.find('%') != std::string::npos) return platform::HostPathOf(registryPath.c_str());
  return registryPath;
}

bool ListRegisteredAgents(std::vector<RegisteredAgent>& agents, std::string& why) {
  HKEY list = nullptr;
  LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kExtensionAgentsKey, 0, KEY_READ, &list);
  if (status == ERROR_FILE_NOT_FOUND) return true;
  if (status != ERROR_SUCCESS) {
    why = ErrorText(status);
    return false;
  }
  bool listed = true;
  for (DWORD index = 0;; ++index) {
    char name[256];
    DWORD nameLength = sizeof name;
    char data[1024];
    DWORD dataSize = sizeof data - 1;
    DWORD type = 0;
    status = RegEnumValueA(list, index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) {
      why = ErrorText(status);
      listed = false;
      break;
    }
    RegisteredAgent agent;
    if (status == ERROR_MORE_DATA || (type != REG_SZ && type != REG_EXPAND_SZ)) {
      agent.key = name;
      agent.why = "the registration is not a key name";
      agents.push_back(agent);
      continue;
    }
    data[dataSize] = '\0';
    agent.key = data;
    HKEY agentKey = nullptr;
    status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, agent.key.c_str(), 0, KEY_READ, &agentKey);
    if (status != ERROR_SUCCESS) {
      agent.why = "key " + ErrorText(status);
    } else {
      std::string pathname = ReadString(agentKey, "Pathname", agent.why);
      RegCloseKey(agentKey);
      if (!pathname.empty()) {
        agent.path = HostLibraryPath(pathname);
        if (agent.path.empty()) agent.why = "\"Pathname\" " + pathname + " names no drive of this machine";
      }
    }
    agents.push_back(agent);
  }
  RegCloseKey(list);
  return listed;
}

}  // namespace ztq::host
