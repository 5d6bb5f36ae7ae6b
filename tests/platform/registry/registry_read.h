// A value read as the agent reads one (open, query, close), as text: the
// value, "(no key STATUS)" when the open fails, "(status STATUS)" when the
// query does. Shared by the registry tests and their helper process.
#pragma once

#include <string>

#include "platform/win32.h"

namespace ztq::test {

std::string ReadRegistryText(const std::string& path, const std::string& name);
// The query alone, on an open key.
std::string QueryRegistryText(HKEY key, const std::string& name);

}  // namespace ztq::test
