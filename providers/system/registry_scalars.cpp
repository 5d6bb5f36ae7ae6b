// The registry-backed system scalars.
#include "providers/system/registry_scalars.h"

#include <cstdio>
#include <cstring>

#include "common/os_version.h"
#include "mib/encode.h"
#include "providers/instance.h"
#include "providers/system/scalars.h"
#include "providers/system/text_compare.h"

namespace {

constexpr char kWindowsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr char kWindowsNtKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr char kBuildPrefix[] = "Build ";

// The largest value data kept: one byte of the value buffer stays for the
// terminating NUL. Longer data is cut there, so a long text is served as its
// first 299 bytes and nothing ever writes past the buffer.
constexpr DWORD kLargestScalarData = kValueBufferSize - 1;

// The predefined root a table cell holds, as the HKEY it stands for (the
// roots are negative 32-bit numbers, widened with their sign).
HKEY RootOfCell(UINT cell) { return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(cell))); }

// "Build " followed by the text in the buffer, cut to fit the buffer.
void PrefixBuild(BYTE* valueBuffer) {
  constexpr size_t prefixLength = sizeof kBuildPrefix - 1;
  char* text = reinterpret_cast<char*>(valueBuffer);
  const void* end = std::memchr(text, 0, kValueBufferSize - 1);
  size_t length = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - text) : kValueBufferSize - 1;
  if (length > kValueBufferSize - 1 - prefixLength) length = kValueBufferSize - 1 - prefixLength;
  std::memmove(text + prefixLength, text, length);
  std::memcpy(text, kBuildPrefix, prefixLength);
  text[prefixLength + length] = '\0';
}

// The INTEGER row of width 0 ("DrivePollFreq"): the encoder sets numbers of
// widths 1, 2 and 4 only, so the value is encoded with the width of the data
// read when that is 1, 2 or 4 bytes (a REG_DWORD gives its number). Data of
// any other size is no number: genErr.
UINT EncodeUnsizedInteger(BYTE* valueBuffer, MibVariable* variable, RFC1157VarBind* binding, int bytesRead) {
  if (bytesRead != 1 && bytesRead != 2 && bytesRead != 4) return SNMP_ERRORSTATUS_GENERR;
  MibVariable sized = *variable;
  sized.length = bytesRead;
  return EncodeValue(valueBuffer, &sized, binding);
}

}  // namespace

int QueryNtProductType() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", 0, KEY_QUERY_VALUE,
                    &key) != ERROR_SUCCESS)
    return -1;
  char text[260] = {};
  DWORD size = sizeof text - 1;  // the last byte stays NUL whatever the data
  LSTATUS status = RegQueryValueExA(key, "ProductType", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return -1;
  if (EqualsNoCase(text, "WINNT")) return 2;
  if (EqualsNoCase(text, "SERVERNT")) return 1;
  if (EqualsNoCase(text, "LANMANNT")) return 3;
  return 0;
}

int ReadRegistryScalar(BYTE* valueBuffer, MibVariable* variable) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(RootOfCell(variable->cell), variable->path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return -1;
  DWORD largest = 0;
  if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &largest, nullptr,
                       nullptr) != ERROR_SUCCESS) {
    RegCloseKey(key);
    return -1;
  }
  auto* data = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, largest > 0 ? largest : 1));
  if (data == nullptr) {
    RegCloseKey(key);
    return -1;
  }
  DWORD size = largest;
  LSTATUS status = RegQueryValueExA(key, variable->column, nullptr, nullptr, data, &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) {
    LocalFree(data);
    return -1;
  }
  if (size > kLargestScalarData) size = kLargestScalarData;
  std::memcpy(valueBuffer, data, size);
  valueBuffer[size] = 0;
  LocalFree(data);
  return static_cast<int>(size);
}

UINT RegistryScalarValue(BYTE* valueBuffer, MibVariable* variable, RFC1157VarBind* binding) {
  char* text = reinterpret_cast<char*>(valueBuffer);
  if (osVersionRecord.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    // The product name lives under the NT key on this family; the row keeps
    // the NT path for the life of the process.
    if (std::strcmp(variable->path, kWindowsKey) == 0) std::snprintf(variable->path, sizeof variable->path, "%s", kWindowsNtKey);
    if (IsColumn(variable->column, "ProductName")) {
      int type = QueryNtProductType();
      if (type < 0 || type > 3) type = 0;
      std::snprintf(text, kValueBufferSize, "Microsoft Windows NT %s", NtProductWords[type]);
      return EncodeValue(valueBuffer, variable, binding);
    }
  } else if (IsColumn(variable->column, "Version")) {
    text[0] = '\0';
    return EncodeValue(valueBuffer, variable, binding);
  }
  int bytesRead = ReadRegistryScalar(valueBuffer, variable);
  if (bytesRead < 0) return SNMP_ERRORSTATUS_GENERR;
  if (IsColumn(variable->column, "VersionNumber") || IsColumn(variable->column, "CurrentBuildNumber")) PrefixBuild(valueBuffer);
  if (variable->asnType == ASN_INTEGER && variable->length == 0)
    return EncodeUnsizedInteger(valueBuffer, variable, binding, bytesRead);
  return EncodeValue(valueBuffer, variable, binding);
}
