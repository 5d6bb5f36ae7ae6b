#include "maker/live/smbios/smbios_table.h"

#include "maker/live/probe_support.h"

namespace ztq::maker::live {

namespace {
constexpr uint8_t kEndOfTable = 127;
// A table holds a few hundred structures; more means the bytes are not one.
constexpr size_t kMaxStructures = 4096;
}  // namespace

std::optional<uint8_t> SmbiosStructure::Byte(size_t at) const {
  if (at >= formatted_.size()) return std::nullopt;
  return formatted_[at];
}

std::optional<uint16_t> SmbiosStructure::Word(size_t at) const {
  if (at + 2 > formatted_.size()) return std::nullopt;
  return static_cast<uint16_t>(formatted_[at] | formatted_[at + 1] << 8);
}

std::optional<uint32_t> SmbiosStructure::Dword(size_t at) const {
  if (at + 4 > formatted_.size()) return std::nullopt;
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(formatted_[at + i]) << (8 * i);
  return value;
}

std::optional<std::string> SmbiosStructure::String(size_t at) const {
  std::optional<uint8_t> index = Byte(at);
  if (!index || *index == 0 || *index > strings_.size()) return std::nullopt;
  std::string text = Trim(strings_[*index - 1]);
  if (text.empty()) return std::nullopt;
  return text;
}

SmbiosTable ParseSmbios(const std::string& bytes) {
  SmbiosTable table;
  size_t at = 0;
  auto fail = [&](const std::string& what) { table.fault = "structure at byte " + std::to_string(at) + ": " + what; };
  while (at < bytes.size()) {
    if (table.structures.size() >= kMaxStructures) {
      fail("more than " + std::to_string(kMaxStructures) + " structures");
      break;
    }
    if (at + 4 > bytes.size()) {
      fail("truncated header");
      break;
    }
    auto type = static_cast<uint8_t>(bytes[at]);
    auto length = static_cast<uint8_t>(bytes[at + 1]);
    if (length < 4) {
      fail("length " + std::to_string(length) + ", shorter than its header");
      break;
    }
    if (at + length > bytes.size()) {
      fail("length " + std::to_string(length) + " runs past the end of the table");
      break;
    }
    // The strings: up to the zero byte that ends an empty string (a set
    // without strings is two zero bytes).
    size_t strings = at + length;
    std::vector<std::string> texts;
    size_t end = strings;
    bool closed = false;
    while (end < bytes.size()) {
      size_t zero = bytes.find('\0', end);
      if (zero == std::string::npos) break;
      if (zero == end) {
        closed = true;
        // An empty set is written as two zero bytes.
        end = texts.empty() && zero + 1 < bytes.size() && bytes[zero + 1] == '\0' ? zero + 2 : zero + 1;
        break;
      }
      texts.push_back(bytes.substr(end, zero - end));
      end = zero + 1;
    }
    if (!closed) {
      fail("its strings are not ended");
      break;
    }
    std::vector<uint8_t> formatted(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(strings));
    table.structures.emplace_back(type, std::move(formatted), std::move(texts));
    at = end;
    if (type == kEndOfTable) break;
  }
  return table;
}

}  // namespace ztq::maker::live
