#include "tools/reg/value_text.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/core/win32_types.h"

namespace ztq::reg {
namespace {

struct TypeWord {
  uint32_t type;
  const char* name;
};

constexpr TypeWord kTypes[] = {
    {REG_NONE, "REG_NONE"},
    {REG_SZ, "REG_SZ"},
    {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {REG_BINARY, "REG_BINARY"},
    {REG_DWORD, "REG_DWORD"},
    {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
    {REG_LINK, "REG_LINK"},
    {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {REG_RESOURCE_LIST, "REG_RESOURCE_LIST"},
    {REG_FULL_RESOURCE_DESCRIPTOR, "REG_FULL_RESOURCE_DESCRIPTOR"},
    {REG_RESOURCE_REQUIREMENTS_LIST, "REG_RESOURCE_REQUIREMENTS_LIST"},
    {REG_QWORD, "REG_QWORD"},
};

bool ParseNumber(const std::string& text, uint64_t limit, uint64_t* value) {
  // strtoull itself skips a leading space and takes a sign, so "-1" would wrap to the largest
  // 64-bit value unless refused here.
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  // strtoull reports overflow through errno but does not reset it on success, so a stale error
  // would reject a good number.
  errno = 0;
  char* end = nullptr;
  unsigned long long number = std::strtoull(text.c_str(), &end, 0);
  // The end check refuses trailing characters, as in "12x". With the 64-bit limit, only errno can
  // reveal an overflow.
  if (errno != 0 || end == nullptr || *end != '\0' || number > limit) return false;
  *value = number;
  return true;
}

std::string Hex(const std::vector<uint8_t>& data) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t byte : data) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

// Text up to the first NUL.
std::string TextOf(const std::vector<uint8_t>& data, size_t start = 0) {
  std::string text;
  for (size_t i = start; i < data.size() && data[i] != 0; ++i) text += static_cast<char>(data[i]);
  return text;
}

}  // namespace

std::string TypeName(uint32_t type) {
  for (const TypeWord& word : kTypes)
    if (word.type == type) return word.name;
  char text[32];
  std::snprintf(text, sizeof text, "REG_UNKNOWN(0x%x)", type);
  return text;
}

bool ParseTypeName(const std::string& word, uint32_t* type) {
  for (const TypeWord& known : kTypes) {
    if (strcasecmp(word.c_str(), known.name) == 0) {
      *type = known.type;
      return true;
    }
  }
  // Accepted on input only: TypeName shows this type as REG_DWORD.
  if (strcasecmp(word.c_str(), "REG_DWORD_LITTLE_ENDIAN") == 0) {
    *type = REG_DWORD;
    return true;
  }
  if (strcasecmp(word.c_str(), "REG_QWORD_LITTLE_ENDIAN") == 0) {
    *type = REG_QWORD;
    return true;
  }
  return false;
}

bool ParseData(uint32_t type, const std::string& text, const std::string& separator, std::vector<uint8_t>* data,
               std::string* reason) {
  // On failure the vector may still hold bytes from before the bad part, so use it only when the
  // result is true.
  data->clear();
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      data->assign(text.begin(), text.end());
      data->push_back(0);
      return true;
    case REG_MULTI_SZ: {
      size_t start = 0;
      // With separator ",", "a,b" becomes 61 00 62 00 00. Empty text skips the loop and leaves
      // just the closing NUL.
      while (!text.empty()) {
        // Searching for an empty separator would match at once and give an empty item, so the
        // whole text is taken as one string instead.
        size_t end = separator.empty() ? std::string::npos : text.find(separator, start);
        std::string item = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty item would be a lone NUL, which ShowData reads as the end of the list. A
        // trailing separator also ends up here.
        if (item.empty()) {
          *reason = "REG_MULTI_SZ data cannot hold an empty string";
          return false;
        }
        data->insert(data->end(), item.begin(), item.end());
        data->push_back(0);
        if (end == std::string::npos) break;
        start = end + separator.size();
      }
      data->push_back(0);
      return true;
    }
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN: {
      uint64_t number = 0;
      if (text.empty()) number = 0;
      else if (!ParseNumber(text, 0xFFFFFFFFull, &number)) {
        *reason = "\"" + text + "\" is not a 32-bit number (decimal or 0x hex)";
        return false;
      }
      for (int i = 0; i < 4; ++i) {
        // The number 1 is stored as 01 00 00 00 for REG_DWORD and as 00 00 00 01 for big endian.
        int shift = type == REG_DWORD ? 8 * i : 8 * (3 - i);
        data->push_back(static_cast<uint8_t>(number >> shift));
      }
      return true;
    }
    case REG_QWORD: {
      uint64_t number = 0;
      if (!text.empty() && !ParseNumber(text, ~0ull, &number)) {
        *reason = "\"" + text + "\" is not a 64-bit number (decimal or 0x hex)";
        return false;
      }
      for (int i = 0; i < 8; ++i) data->push_back(static_cast<uint8_t>(number >> (8 * i)));
      return true;
    }
    // Types without a case of their own, unknown numbers included, are taken as hex digits; empty
    // text gives empty data.
    default: {
      if (text.size() % 2 != 0) {
        *reason = "binary data needs an even number of hex digits";
        return false;
      }
      for (size_t i = 0; i < text.size(); i += 2) {
        char pair[3] = {text[i], text[i + 1], 0};
        char* end = nullptr;
        long byte = std::strtol(pair, &end, 16);
        // strtol would accept "+5" as a full pair, hence the sign tests. A "0x" prefix fails
        // because parsing stops at the x.
        if (end != pair + 2 || pair[0] == '-' || pair[0] == '+' || pair[0] == ' ') {
          *reason = "\"" + text + "\" is not hex data";
          return false;
        }
        data->push_back(static_cast<uint8_t>(byte));
      }
      return true;
    }
  }
}

std::string ShowData(uint32_t type, const std::vector<uint8_t>& data) {
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return TextOf(data);
    case REG_MULTI_SZ: {
      std::string text;
      // Stops at an empty string or at the end of the data, so a missing final NUL is tolerated.
      // Items are joined with a visible backslash and zero.
      for (size_t i = 0; i < data.size() && data[i] != 0;) {
        std::string item = TextOf(data, i);
        if (!text.empty()) text += "\\0";
        text += item;
        i += item.size() + 1;
      }
      return text;
    }
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN:
      // Data of another size cannot be read as this number, so its bytes are shown as hex.
      if (data.size() == 4) {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
          int shift = type == REG_DWORD ? 8 * i : 8 * (3 - i);
          value |= static_cast<uint32_t>(data[i]) << shift;
        }
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", value);
        return text;
      }
      return Hex(data);
    case REG_QWORD:
      if (data.size() == 8) {
        uint64_t value = 0;
        // Widening before the shift matters: a byte promotes to int, too narrow for shifts up to
        // 56.
        for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(data[i]) << (8 * i);
        char text[24];
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
        return text;
      }
      return Hex(data);
    default:
      return Hex(data);
  }
}

}  // namespace ztq::reg
