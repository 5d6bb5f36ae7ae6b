// Writing and reading registry values of HKEY_LOCAL_MACHINE in tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace ztq::test {

// Creates the key (and its parents) and sets the value; fails the test on error.
void SetText(const std::string& key, const std::string& name, const std::string& text);
void SetNumber(const std::string& key, const std::string& name, DWORD number);
void SetBytes(const std::string& key, const std::string& name, DWORD type, const std::vector<BYTE>& data);
void CreateKey(const std::string& key);
// The value's data (a REG_SZ without its NUL), or nothing when missing.
std::optional<std::string> ReadText(const std::string& key, const std::string& name);
void DeleteValue(const std::string& key, const std::string& name);
bool KeyExists(const std::string& key);

}  // namespace ztq::test
