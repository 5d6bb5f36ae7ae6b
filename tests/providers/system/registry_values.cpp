/*
 * Sets up and inspects registry values through the plain Win32 calls, each helper opening its key
 * and closing it again, so no handle is kept between calls. SetText and SetNumber only encode
 * their data and leave the writing to SetBytes. A failed ASSERT leaves just the helper: the test
 * is marked as failed but its next statement still runs.
 */
#include "tests/providers/system/registry_values.h"

#include <gtest/gtest.h>

namespace ztq::test {

void CreateKey(const std::string& key) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}

void SetBytes(const std::string& key, const std::string& name, DWORD type, const std::vector<BYTE>& data) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  // EXPECT rather than ASSERT, so that the handle is closed even when the write fails.
  EXPECT_EQ(RegSetValueExA(handle, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
  RegCloseKey(handle);
}

void SetText(const std::string& key, const std::string& name, const std::string& text) {
  std::vector<BYTE> data(text.begin(), text.end());
  // The NUL is part of the stored data: "4.0" is written as four bytes.
  data.push_back(0);
  SetBytes(key, name, REG_SZ, data);
}

void SetNumber(const std::string& key, const std::string& name, DWORD number) {
  std::vector<BYTE> data(4);
  // Lowest byte first, as REG_DWORD is stored: 300 is 0x12C and becomes 2C 01 00 00.
  for (int i = 0; i < 4; ++i) data[i] = static_cast<BYTE>(number >> (8 * i));
  SetBytes(key, name, REG_DWORD, data);
}

std::optional<std::string> ReadText(const std::string& key, const std::string& name) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::nullopt;
  DWORD size = 0;
  std::optional<std::string> text;
  // The first query passes no buffer and only learns the size; the second fetches the data.
  if (RegQueryValueExA(handle, name.c_str(), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
    std::string data(size, '\0');
    if (RegQueryValueExA(handle, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size) ==
        ERROR_SUCCESS) {
      // The size is cut to what the second query returned, then all trailing NULs are dropped, not
      // just one.
      data.resize(size);
      while (!data.empty() && data.back() == '\0') data.pop_back();
      text = data;
    }
  }
  RegCloseKey(handle);
  return text;
}

// Both the key and the value must exist; a missing one fails the test.
void DeleteValue(const std::string& key, const std::string& name) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &handle), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(handle, name.c_str()), ERROR_SUCCESS);
  RegCloseKey(handle);
}

bool KeyExists(const std::string& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

}  // namespace ztq::test
