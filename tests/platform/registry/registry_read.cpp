#include "tests/platform/registry/registry_read.h"

namespace ztq::test {

std::string QueryRegistryText(HKEY key, const std::string& name) {
  char text[256] = {};
  DWORD size = sizeof text - 1;
  LSTATUS status = RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  return status == ERROR_SUCCESS ? std::string(text) : "(status " + std::to_string(status) + ")";
}

std::string ReadRegistryText(const std::string& path, const std::string& name) {
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key);
  if (status != ERROR_SUCCESS) return "(no key " + std::to_string(status) + ")";
  std::string text = QueryRegistryText(key, name);
  RegCloseKey(key);
  return text;
}

}  // namespace ztq::test
