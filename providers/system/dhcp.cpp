// The start-up network check: whether the machine takes its IP address from
// a DHCP server, as the platform family's network configuration in the
// registry says. Every registry failure counts as no DHCP.
#include "providers/system/dhcp.h"

#include <cstdio>
#include <cstring>

#include "common/os_version.h"
#include "registry/registry_key.h"

namespace {

constexpr char kNetTransKey[] = "System\\CurrentControlSet\\Services\\Class\\NetTrans";
constexpr char kAdaptersKey[] = "System\\CurrentControlSet\\Services\\NetBT\\Adapters";
constexpr char kServicesKey[] = "System\\CurrentControlSet\\Services\\";
constexpr char kTcpipSettings[] = "\\Parameters\\Tcpip";
constexpr char kDynamicAddress[] = "0.0.0.0";
constexpr DWORD kSubkeyNameCapacity = 128;
constexpr DWORD kAddressCapacity = 32;  // a longer "IPAddress" reads as empty: not dynamic

// 95 family: any transport, up to the first that cannot be opened, whose
// "IPAddress" is "0.0.0.0".
int DetectDhcpOn95() {
  RegistryKey netTrans(0);
  if (netTrans.Open(HKEY_LOCAL_MACHINE, kNetTransKey, KEY_ALL_ACCESS) != ERROR_SUCCESS) return 0;
  char name[kSubkeyNameCapacity] = {};
  DWORD nameLength = kSubkeyNameCapacity;
  netTrans.NextSubKey(name, &nameLength, nullptr, nullptr);
  bool found = false;
  while (nameLength != 0 && !found) {
    RegistryKey transport(0);
    if (transport.OpenUnder(&netTrans, name, KEY_ALL_ACCESS) != ERROR_SUCCESS) break;
    char address[kAddressCapacity] = {};
    DWORD length = 0;
    transport.QueryString("IPAddress", address, sizeof address, &length);
    // The data length counts the stored NUL, which must match the end of "0.0.0.0".
    if (length != 0 && std::strncmp(kDynamicAddress, address, length) == 0) found = true;
    transport.Close();
    nameLength = kSubkeyNameCapacity;
    netTrans.EnumSubKey(name, &nameLength, nullptr, nullptr, -1);
  }
  netTrans.Close();
  return found ? 1 : 0;
}

// NT family: only the first adapter bound to NetBIOS over TCP/IP counts.
int DetectDhcpOnNt() {
  HKEY adapters = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAdaptersKey, 0, KEY_READ, &adapters) != ERROR_SUCCESS) return 0;
  char name[kSubkeyNameCapacity] = {};
  char className[260] = {};
  DWORD nameLength = kSubkeyNameCapacity;
  DWORD classLength = sizeof className;
  LSTATUS listed = RegEnumKeyExA(adapters, 0, name, &nameLength, nullptr, className, &classLength, nullptr);
  RegCloseKey(adapters);
  if (listed != ERROR_SUCCESS || name[0] == '\0') return 0;

  char path[256];
  std::snprintf(path, sizeof path, "%s%s%s", kServicesKey, name, kTcpipSettings);
  HKEY settings = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &settings) != ERROR_SUCCESS) return 0;
  DWORD type = REG_NONE;
  DWORD value = 0;
  DWORD size = sizeof value;
  LSTATUS read = RegQueryValueExA(settings, "EnableDhcp", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(settings);
  return read == ERROR_SUCCESS && type == REG_DWORD && value == 1 ? 1 : 0;
}

}  // namespace

int DetectDhcpAddress() {
  RecordOsVersion();
  switch (osVersionRecord.dwPlatformId) {
    case VER_PLATFORM_WIN32_WINDOWS:
      return DetectDhcpOn95();
    case VER_PLATFORM_WIN32_NT:
      return DetectDhcpOnNt();
    default:
      return 0;
  }
}
