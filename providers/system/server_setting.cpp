#include "providers/system/server_setting.h"

#include "platform/win32.h"

namespace {

// The two keys that may turn the setting on, in the order they are read.
constexpr const char* kServerSettingKeys[] = {
    "SOFTWARE\\Zentiq\\Fenwarde\\SNMPAgent",
    "SOFTWARE\\Zentiq\\Stelvane\\SNMPAgent",
};
constexpr const char kServerSettingValue[] = "PretendToBeAServer";

// On only for a readable, non-zero DWORD; anything else (missing key or
// value, another type, a longer value) counts as off.
bool ServerSettingOnIn(const char* keyPath) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = REG_NONE;
  DWORD value = 0;
  DWORD size = sizeof(value);
  LSTATUS result = RegQueryValueExA(key, kServerSettingValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS && type == REG_DWORD && value != 0;
}

}  // namespace

int QueryPretendToBeAServer() {
  for (const char* keyPath : kServerSettingKeys) {
    if (ServerSettingOnIn(keyPath)) return 1;
  }
  return 0;
}
