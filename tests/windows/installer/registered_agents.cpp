/*
 * Turns the agent registrations in the registry into started DLLs, and puts what those DLLs return
 * into text. Each value of the ExtensionAgents key leads through a second key to a path, whose DLL
 * is loaded, has its exports looked up and is started; a registration that fails at one of these
 * steps is reported and skipped. Callers pass the agents to UnloadAgents once they have finished
 * with them. Text has to be made from a binding list before FreeBindings runs, because that
 * releases the memory the text is read from.
 */
#include "tests/windows/installer/registered_agents.h"

#include <cstdio>

namespace ztq::harness {
namespace {

constexpr const char* kExtensionAgents = "SYSTEM\\CurrentControlSet\\Services\\SNMP\\Parameters\\ExtensionAgents";

// A REG_SZ or REG_EXPAND_SZ value of HKLM\key, expanded; empty when missing.
std::string ReadPath(const std::string& key, const char* name, std::string* problem) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
    *problem = "the key does not exist";
    return {};
  }
  char data[1024] = {};
  // One byte is held back from the zeroed buffer, so a value stored without its terminator still
  // ends in a zero.
  DWORD size = sizeof data - 1;
  DWORD type = 0;
  LSTATUS status = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(handle);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
    *problem = std::string("no text value \"") + name + "\"";
    return {};
  }
  // Only REG_EXPAND_SZ has its %NAME% parts replaced; a REG_SZ path is returned exactly as stored.
  if (type == REG_SZ) return data;
  char expanded[MAX_PATH] = {};
  // The result counts the terminator and is the size needed when the buffer is too small: a path
  // needing 261 bytes gives 261, more than the 260 of MAX_PATH, and is refused rather than cut
  // short.
  DWORD length = ExpandEnvironmentStringsA(data, expanded, sizeof expanded);
  if (length == 0 || length > sizeof expanded) {
    *problem = "it cannot be expanded";
    return {};
  }
  return expanded;
}

template <typename Function>
Function Entry(HMODULE module, const char* name) {
  // A missing export comes back as a null pointer, so the result must be tested before it is
  // called.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

std::vector<LoadedAgent> LoadRegisteredAgents(DWORD timeZero, std::vector<std::string>* report) {
  std::vector<LoadedAgent> agents;
  HKEY list = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kExtensionAgents, 0, KEY_READ, &list) != ERROR_SUCCESS) {
    report->push_back("no ExtensionAgents key");
    return agents;
  }
  // Both lengths are input and output of RegEnumValueA, so they are set afresh for each index. The
  // loop ends at the first call that does not succeed, as happens past the last value.
  for (DWORD index = 0;; ++index) {
    char name[256] = {};
    DWORD nameLength = sizeof name;
    char key[512] = {};
    DWORD keySize = sizeof key - 1;
    DWORD type = 0;
    if (RegEnumValueA(list, index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(key), &keySize) !=
        ERROR_SUCCESS)
      break;
    LoadedAgent agent;
    agent.registration = name;
    agent.key = key;
    std::string problem;
    agent.path = ReadPath(agent.key, "Pathname", &problem);
    std::string line = std::string("agent ") + name + " (" + key + "): ";
    if (agent.path.empty()) {
      report->push_back(line + "not loaded, " + problem);
      continue;
    }
    agent.module = LoadLibraryA(agent.path.c_str());
    if (agent.module == nullptr) {
      report->push_back(line + "not loaded, LoadLibrary of " + agent.path + " failed with " +
                        std::to_string(GetLastError()));
      continue;
    }
    auto init = Entry<BOOL(SNMP_FUNC_TYPE*)(DWORD, HANDLE*, AsnObjectIdentifier*)>(agent.module, "SnmpExtensionInit");
    agent.query = Entry<decltype(agent.query)>(agent.module, "SnmpExtensionQuery");
    agent.trap = Entry<decltype(agent.trap)>(agent.module, "SnmpExtensionTrap");
    AsnObjectIdentifier view = {};
    // The null tests come first, so init is called only when it and the query export exist. The
    // trap export is not required: an agent without it is kept with a null `trap`.
    if (init == nullptr || agent.query == nullptr || !init(timeZero, &agent.trapEvent, &view)) {
      report->push_back(line + "not loaded, " + agent.path + " did not start");
      FreeLibrary(agent.module);
      continue;
    }
    // The identifier is copied, so the view kept in the agent does not depend on memory that init
    // handed out.
    agent.view.assign(view.ids, view.ids + view.idLength);
    report->push_back(line + "loaded " + agent.path + ", view " + OidText(view.ids, view.idLength));
    agents.push_back(agent);
  }
  RegCloseKey(list);
  return agents;
}

void UnloadAgents(std::vector<LoadedAgent>* agents) {
  for (LoadedAgent& agent : *agents) {
    if (agent.trapEvent != nullptr) CloseHandle(agent.trapEvent);
    // The query and trap pointers lead into the module and are useless from here on, which is why
    // the whole list is cleared afterwards.
    FreeLibrary(agent.module);
  }
  agents->clear();
}

std::string OidText(const UINT* ids, UINT length) {
  std::string text;
  for (UINT i = 0; i < length; ++i) text += (i == 0 ? "" : ".") + std::to_string(ids[i]);
  return text;
}

namespace {

// One byte outside 0x20 to 0x7e puts the whole string in hex: the bytes 41 00 become "hex 41 00",
// while 41 42 become "AB" in quotes. A length of 0 gives an empty pair of quotes.
std::string OctetsText(const AsnOctetString& octets) {
  bool printable = true;
  for (UINT i = 0; i < octets.length; ++i)
    if (octets.stream[i] < 0x20 || octets.stream[i] > 0x7e) printable = false;
  if (printable) return "\"" + std::string(reinterpret_cast<const char*>(octets.stream), octets.length) + "\"";
  std::string hex;
  char byte[4];
  for (UINT i = 0; i < octets.length; ++i) {
    std::snprintf(byte, sizeof byte, "%02X", octets.stream[i]);
    hex += (i == 0 ? "" : " ") + std::string(byte);
  }
  return "hex " + hex;
}

// The three types share one octet string layout in the union, so `string` serves for each of them.
// Null tells FreeBindings that the value has no octets to release.
const AsnOctetString* Octets(const AsnAny& value) {
  switch (value.asnType) {
    case ASN_OCTETSTRING:
    case ASN_IPADDRESS:
    case ASN_OPAQUE:
      return &value.asnValue.string;
    default:
      return nullptr;
  }
}

}  // namespace

// A type without a case of its own is shown by its number, so an ASN_OPAQUE value gives "type 68".
std::string ValueText(const AsnAny& value) {
  switch (value.asnType) {
    case ASN_INTEGER:
      return "INTEGER " + std::to_string(value.asnValue.number);
    case ASN_OCTETSTRING:
      return "STRING " + OctetsText(value.asnValue.string);
    case ASN_IPADDRESS:
      return "IpAddress " + OctetsText(value.asnValue.address);
    case ASN_OBJECTIDENTIFIER:
      return "OID " + OidText(value.asnValue.object.ids, value.asnValue.object.idLength);
    case ASN_COUNTER32:
      return "Counter32 " + std::to_string(value.asnValue.counter);
    case ASN_GAUGE32:
      return "Gauge32 " + std::to_string(value.asnValue.gauge);
    case ASN_TIMETICKS:
      return "Timeticks " + std::to_string(value.asnValue.ticks);
    case ASN_NULL:
      return "NULL";
    default:
      return "type " + std::to_string(value.asnType);
  }
}

void FreeBindings(RFC1157VarBindList* bindings) {
  for (UINT i = 0; i < bindings->len; ++i) {
    RFC1157VarBind& binding = bindings->list[i];
    if (binding.name.ids != nullptr) GlobalFree(binding.name.ids);
    const AsnOctetString* octets = Octets(binding.value);
    // Only a stream marked `dynamic` came from the heap; one without the mark is left alone, as
    // GlobalFree must not be given static memory.
    if (octets != nullptr && octets->dynamic && octets->stream != nullptr) GlobalFree(octets->stream);
    if (binding.value.asnType == ASN_OBJECTIDENTIFIER && binding.value.asnValue.object.ids != nullptr)
      GlobalFree(binding.value.asnValue.object.ids);
  }
  if (bindings->list != nullptr) GlobalFree(bindings->list);
  // With the list null and the length 0, a second call finds nothing to release.
  bindings->list = nullptr;
  bindings->len = 0;
}

}  // namespace ztq::harness
