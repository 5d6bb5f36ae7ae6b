// Value types and data as the reg command line writes and shows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ztq::reg {

// "REG_SZ" and the like; an unknown type shows its number.
std::string TypeName(uint32_t type);
// The type for a /t word (without regard to case); false when unknown.
bool ParseTypeName(const std::string& word, uint32_t* type);
// The bytes for /d DATA of a type: texts with their NUL, REG_MULTI_SZ split
// at `separator`, numbers in decimal or 0x hex, binary as hex digits.
bool ParseData(uint32_t type, const std::string& text, const std::string& separator, std::vector<uint8_t>* data,
               std::string* reason);
// The data as reg query shows it.
std::string ShowData(uint32_t type, const std::vector<uint8_t>& data);

}  // namespace ztq::reg
