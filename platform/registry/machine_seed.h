// What a new machine's registry holds: the operating system's own values and
// those an installer of ztqagent writes (docs/installation.md). Internal to
// the layer.
#pragma once

#include <string>
#include <vector>

#include "platform/registry/registry_store.h"

namespace ztq::platform {

struct SeedValue {
  std::string key;   // below HKEY_LOCAL_MACHINE
  std::string name;
  DWORD type;        // REG_SZ or REG_DWORD
  std::string text;  // REG_SZ data, stored with its NUL
  DWORD number;      // REG_DWORD data
};

// The values of a fresh installation on this Linux system.
std::vector<SeedValue> FreshMachineValues();

// True unless $ZTQ_BARE_MACHINE asks for an empty registry (set and not "0").
bool SeedNewMachines();

// Writes FreshMachineValues() into a registry database that is being
// created (inside its creating transaction), and links the agent's library
// into the prefix's System32 directory.
LSTATUS SeedNewMachine(registry::Database& db, const std::string& prefix);

}  // namespace ztq::platform
