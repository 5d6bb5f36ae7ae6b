// The structures of the firmware's SMBIOS table as /sys/firmware/dmi/tables/DMI
// holds them (DMTF DSP0134): a header of type, length and handle, the
// formatted area, then the strings, each ending in a zero byte, the set ending
// in a second one. Every length and string index is checked: a malformed
// table ends the walk where it goes wrong and never reads out of bounds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ztq::maker::live {

class SmbiosStructure {
 public:
  SmbiosStructure(uint8_t type, std::vector<uint8_t> formatted, std::vector<std::string> strings)
      : type_(type), formatted_(std::move(formatted)), strings_(std::move(strings)) {}
  uint8_t type() const { return type_; }
  // The formatted area's length (the header's length byte).
  size_t length() const { return formatted_.size(); }
  // A field of the formatted area; nothing when the structure is too short
  // to hold it (an older version of the structure).
  std::optional<uint8_t> Byte(size_t at) const;
  std::optional<uint16_t> Word(size_t at) const;
  std::optional<uint32_t> Dword(size_t at) const;
  // The string that the byte at `at` names (1 is the first); nothing for 0,
  // an index beyond the strings, or a blank string.
  std::optional<std::string> String(size_t at) const;

 private:
  uint8_t type_;
  std::vector<uint8_t> formatted_;
  std::vector<std::string> strings_;
};

struct SmbiosTable {
  std::vector<SmbiosStructure> structures;
  std::optional<std::string> fault;  // where the table went wrong, when it did
};

// The structures of a table, up to the end-of-table structure (type 127) or
// the end of the bytes.
SmbiosTable ParseSmbios(const std::string& bytes);

}  // namespace ztq::maker::live
