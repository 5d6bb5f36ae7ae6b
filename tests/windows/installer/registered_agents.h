// The extension agents registered with the Windows SNMP service, loaded as the
// service loads them: every value of the ExtensionAgents key names a key whose
// "Pathname" is the agent's DLL (REG_EXPAND_SZ expanded), and the agent is
// reached only through its exported entry points.
#pragma once

#include <windows.h>
#include <snmp.h>

#include <string>
#include <vector>

namespace ztq::harness {

struct LoadedAgent {
  std::string registration;  // the ExtensionAgents value's name
  std::string key;           // the key it names
  std::string path;          // "Pathname", expanded
  HMODULE module = nullptr;
  BOOL(SNMP_FUNC_TYPE* query)(BYTE, RFC1157VarBindList*, AsnInteger32*, AsnInteger32*) = nullptr;
  BOOL(SNMP_FUNC_TYPE* trap)(AsnObjectIdentifier*, AsnInteger32*, AsnInteger32*, AsnTimeticks*,
                             RFC1157VarBindList*) = nullptr;
  HANDLE trapEvent = nullptr;
  std::vector<UINT> view;
};

// Loads and starts (SnmpExtensionInit with `timeZero`) every registered agent
// that can be; `report` gets one line for each registration, loaded or not.
std::vector<LoadedAgent> LoadRegisteredAgents(DWORD timeZero, std::vector<std::string>* report);
void UnloadAgents(std::vector<LoadedAgent>* agents);

// "1.3.6.1 ..." of an identifier.
std::string OidText(const UINT* ids, UINT length);
// "TYPE VALUE" of a value, the octets of a string printed as text when they
// are all printable, else in hex.
std::string ValueText(const AsnAny& value);
// Releases what an agent handed over (from the global heap).
void FreeBindings(RFC1157VarBindList* bindings);

}  // namespace ztq::harness
