// Not built yet: every call fails with ERROR_NOT_SUPPORTED until this part of
// the layer lands.
#include "platform/win32_api.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" {

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result) {
  return ERROR_NOT_SUPPORTED;
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options, REGSAM access, const LPSECURITY_ATTRIBUTES attributes, PHKEY result, LPDWORD disposition) {
  return ERROR_NOT_SUPPORTED;
}

LSTATUS RegCloseKey(HKEY key) {
  return ERROR_NOT_SUPPORTED;
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  return ERROR_NOT_SUPPORTED;
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize) {
  return ERROR_NOT_SUPPORTED;
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName) {
  return ERROR_NOT_SUPPORTED;
}

LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  return ERROR_NOT_SUPPORTED;
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD reserved, LPSTR className, LPDWORD classLength, PFILETIME lastWriteTime) {
  return ERROR_NOT_SUPPORTED;
}

LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameLength, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  return ERROR_NOT_SUPPORTED;
}

LSTATUS RegQueryInfoKeyA(HKEY key, LPSTR className, LPDWORD classLength, LPDWORD reserved, LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength, LPDWORD securityDescriptorSize, PFILETIME lastWriteTime) {
  return ERROR_NOT_SUPPORTED;
}

}  // extern "C"
