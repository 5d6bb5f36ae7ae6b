/*
 * Turns the text of a .reg file into a list of key blocks and turns such a list back into text.
 * Reading runs in stages: the bytes become UTF-8, the text is cut into lines, continued lines are
 * joined, and each entry is split into a name and its value data. Writing gives a value its
 * readable form only when that reads back to the same bytes, and hex otherwise, so a change to an
 * escape or a data form has to be made on both sides. No state is kept between calls, and reading
 * stops at the first error.
 */
#include "tools/reg/reg_file.h"

#include <strings.h>

#include <cstdio>

namespace ztq::reg {
namespace {

constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;
// AppendHex breaks before a byte that would pass this column; the closing backslash comes on top
// of it.
constexpr size_t kWrapColumn = 77;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

// Carriage returns go here too, but only at the end of the text; TrimLeft leaves them.
std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string_view Trim(std::string_view s) { return TrimLeft(TrimRight(s)); }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  // The length test has to come first: a string_view has no terminating NUL, so strncasecmp could
  // otherwise read past its end.
  return s.size() >= prefix.size() && strncasecmp(s.data(), prefix.data(), prefix.size()) == 0;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A number of one to eight hex digits.
bool ParseHexNumber(std::string_view s, uint32_t* value) {
  // Eight digits fill 32 bits exactly, so the shift below cannot push a digit out. "2a" gives 2,
  // then 0x2a. On failure *value keeps what it had.
  if (s.empty() || s.size() > 8) return false;
  uint32_t result = 0;
  for (char c : s) {
    int digit = HexDigit(c);
    if (digit < 0) return false;
    result = (result << 4) | static_cast<uint32_t>(digit);
  }
  *value = result;
  return true;
}

// Makes file content fit for an error message: control bytes below 0x20 become '?', and anything
// past 40 bytes is cut and marked with dots.
std::string Printable(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, 40)) out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
  if (s.size() > 40) out += "...";
  return out;
}

// A quoted text starting at s[*pos] == '"'; *pos ends after the closing quote.
bool ReadQuoted(std::string_view s, size_t* pos, std::string* out, std::string* reason) {
  size_t i = *pos + 1;
  out->clear();
  while (i < s.size()) {
    char c = s[i];
    if (c == '"') {
      *pos = i + 1;
      return true;
    }
    if (c == '\\') {
      // A backslash as the last character has nothing to escape; leaving the loop reports it as a
      // missing closing quote.
      if (i + 1 >= s.size()) break;
      char escaped = s[i + 1];
      switch (escaped) {
        case '\\': *out += '\\'; break;
        case '"': *out += '"'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        // A NUL is an ordinary character in a std::string, so the text goes on after it.
        // ParseRegFile refuses it in names, while value data may hold it.
        case '0': *out += '\0'; break;
        default:
          *reason = std::string("unknown escape \\") + (static_cast<unsigned char>(escaped) < 0x20 ? '?' : escaped) +
                    " in a quoted text (write a backslash as \\\\)";
          return false;
      }
      i += 2;
      continue;
    }
    *out += c;
    ++i;
  }
  *reason = "quoted text without its closing quote";
  return false;
}

bool ParseHexBytes(std::string_view s, std::vector<uint8_t>* out, std::string* reason) {
  s = Trim(s);
  out->clear();
  // No bytes at all is valid: "hex:" alone is a value with empty data.
  if (s.empty()) return true;
  size_t start = 0;
  while (true) {
    size_t comma = s.find(',', start);
    // With no further comma the item runs to the end. After a trailing comma, start equals the
    // size, which substr allows, and the item comes out empty.
    std::string_view item = Trim(s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    uint32_t byte = 0;
    // Two digits at most keep the number within a byte, so the cast below loses nothing. A single
    // digit is accepted: "a" is 0x0a.
    if (item.size() > 2 || !ParseHexNumber(item, &byte)) {
      // An empty item is told apart by whether a comma follows: "01," ends with a comma, "01,,02"
      // lacks a byte in the middle.
      if (item.empty())
        *reason = comma == std::string_view::npos ? "hex data ends with a comma" : "missing byte between commas in hex data";
      else
        *reason = "bad hex byte \"" + Printable(item) + "\"";
      return false;
    }
    out->push_back(static_cast<uint8_t>(byte));
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

// Picks the data form by its first characters. The quoted form is tested before the prefixes, so a
// text such as "hex:01" in quotes stays a text.
bool ParseValueData(std::string_view s, RegValue* value, std::string* reason) {
  s = Trim(s);
  // Type and data keep their defaults here; both FormatRegFile and ApplyBlock test the remove flag
  // before they look at them.
  if (s == "-") {
    value->remove = true;
    return true;
  }
  if (!s.empty() && s.front() == '"') {
    size_t pos = 0;
    std::string text;
    if (!ReadQuoted(s, &pos, &text, reason)) return false;
    if (!Trim(s.substr(pos)).empty()) {
      *reason = "unexpected text after the closing quote";
      return false;
    }
    value->type = kRegSz;
    // The quotes hold the text without its terminator, which is added here: "ab" is stored as 61
    // 62 00, and an empty text as a single 00.
    value->data.assign(text.begin(), text.end());
    value->data.push_back(0);
    return true;
  }
  if (StartsWithNoCase(s, "dword:")) {
    uint32_t number = 0;
    if (!ParseHexNumber(Trim(s.substr(6)), &number)) {
      *reason = "dword: needs one to eight hex digits";
      return false;
    }
    value->type = kRegDword;
    // Lowest byte first, whatever the byte order of the machine: dword:0000002a becomes 2a 00 00
    // 00.
    value->data = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number >> 16),
                   static_cast<uint8_t>(number >> 24)};
    return true;
  }
  if (StartsWithNoCase(s, "hex:")) {
    value->type = kRegBinary;
    return ParseHexBytes(s.substr(4), &value->data, reason);
  }
  if (StartsWithNoCase(s, "hex(")) {
    // The prefix matched, so a ')' can only be found at index 4 or later and close - 4 cannot
    // wrap. "hex()" leaves an empty number, which ParseHexNumber refuses.
    size_t close = s.find(')');
    uint32_t type = 0;
    if (close == std::string_view::npos || !ParseHexNumber(s.substr(4, close - 4), &type)) {
      *reason = "hex(N): needs a type number of one to eight hex digits";
      return false;
    }
    if (close + 1 >= s.size() || s[close + 1] != ':') {
      *reason = "missing ':' after hex(" + Printable(s.substr(4, close - 4)) + ")";
      return false;
    }
    value->type = type;
    // The ':' at close + 1 was just checked, so close + 2 is at most the size and substr cannot
    // throw. The type number itself is not limited to known types.
    return ParseHexBytes(s.substr(close + 2), &value->data, reason);
  }
  *reason = "unknown value data \"" + Printable(s) + "\" (expected \"text\", dword:, hex:, hex(N): or -)";
  return false;
}

// Text as UTF-8: a UTF-16LE file (with its byte order mark) is converted, a
// UTF-8 byte order mark dropped.
bool DecodeText(std::string_view raw, std::string* text, RegFileError* error) {
  if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF && static_cast<unsigned char>(raw[1]) == 0xFE) {
    if (raw.size() % 2 != 0) {
      error->line = 1;
      error->message = "UTF-16 text with an odd number of bytes";
      return false;
    }
    text->clear();
    // Starts behind the byte order mark and takes one little-endian 16-bit unit per round.
    for (size_t i = 2; i + 1 < raw.size(); i += 2) {
      uint32_t unit = static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8);
      uint32_t code = unit;
      // A high surrogate needs a whole second unit after it. As the last unit of the text it falls
      // to the branch below and becomes U+FFFD.
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < raw.size()) {
        uint32_t low = static_cast<unsigned char>(raw[i + 2]) | (static_cast<unsigned char>(raw[i + 3]) << 8);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          // The extra step of i skips the low half, which would otherwise be decoded again.
          code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          i += 2;
        } else {
          // Only the high half is replaced; the unit after it is read on its own in the next
          // round.
          code = 0xFFFD;
        }
      } else if (unit >= 0xD800 && unit <= 0xDFFF) {
        code = 0xFFFD;
      }
      if (code < 0x80) {
        *text += static_cast<char>(code);
      } else if (code < 0x800) {
        *text += static_cast<char>(0xC0 | (code >> 6));
        *text += static_cast<char>(0x80 | (code & 0x3F));
      } else if (code < 0x10000) {
        *text += static_cast<char>(0xE0 | (code >> 12));
        *text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *text += static_cast<char>(0x80 | (code & 0x3F));
      } else {
        *text += static_cast<char>(0xF0 | (code >> 18));
        *text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *text += static_cast<char>(0x80 | (code & 0x3F));
      }
    }
    return true;
  }
  if (raw.size() >= 3 && raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
  // Bytes without a UTF-16 mark are taken as they are; nothing checks that they form valid UTF-8.
  text->assign(raw);
  return true;
}

// The inverse of ReadQuoted. Names need escapeLineBreaks, since a raw line break would split the
// entry in two; text data has passed WritableAsText and holds none.
void AppendQuoted(std::string_view text, bool escapeLineBreaks, std::string* out) {
  *out += '"';
  for (char c : text) {
    if (c == '\\' || c == '"') {
      *out += '\\';
      *out += c;
    } else if (escapeLineBreaks && c == '\n') {
      *out += "\\n";
    } else if (escapeLineBreaks && c == '\r') {
      *out += "\\r";
    } else {
      *out += c;
    }
  }
  *out += '"';
}

// A REG_SZ that reads back exactly from "text": one NUL at the end, none
// inside, and no line break.
bool WritableAsText(const std::vector<uint8_t>& data) {
  // The reader adds exactly one NUL, so data without one, or with two, cannot go out as text: 61
  // 00 is written as "a", but 61 00 00 as hex(1):61,00,00.
  if (data.empty() || data.back() != 0) return false;
  for (size_t i = 0; i + 1 < data.size(); ++i)
    if (data[i] == 0 || data[i] == '\n' || data[i] == '\r') return false;
  return true;
}

void AppendHex(const std::vector<uint8_t>& data, size_t column, std::string* out) {
  static const char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < data.size(); ++i) {
    bool last = i + 1 == data.size();
    // A byte takes three columns with its comma, the last one two. After a break the column is 2,
    // so a continuation line holds 25 bytes: 2 + 25 * 3 = 77.
    if (column + (last ? 2 : 3) > kWrapColumn) {
      *out += "\\\r\n  ";
      column = 2;
    }
    *out += kDigits[data[i] >> 4];
    *out += kDigits[data[i] & 0xF];
    // No comma after the last byte, because ParseHexBytes refuses hex data that ends with one.
    if (!last) *out += ',';
    column += last ? 2 : 3;
  }
}

}  // namespace

bool ParseRegFile(std::string_view raw, RegDocument* document, RegFileError* error) {
  document->keys.clear();
  std::string text;
  if (!DecodeText(raw, &text, error)) return false;
  // The entries are views into text, which must stay unchanged while they are in use. An entry's
  // index plus one is its line number in the file.
  std::vector<std::string_view> lines;
  std::string_view rest(text);
  while (true) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  // Returns false so that callers can report and leave in one statement; it takes a zero-based
  // index.
  auto fail = [error](size_t index, std::string message) {
    error->line = static_cast<int>(index + 1);
    error->message = std::move(message);
    return false;
  };

  size_t i = 0;
  while (i < lines.size() && Trim(lines[i]).empty()) ++i;
  if (i == lines.size()) return fail(0, "empty file: expected the REGEDIT4 header");
  std::string_view header = Trim(lines[i]);
  if (header != "REGEDIT4" && header != "Windows Registry Editor Version 5.00")
    return fail(i, "expected the header REGEDIT4, found \"" + Printable(header) + "\"");

  for (++i; i < lines.size(); ++i) {
    size_t first = i;
    std::string_view line = Trim(lines[i]);
    if (line.empty() || line.front() == ';') continue;
    std::string reason;
    if (line.front() == '[') {
      // This also catches a lone "[", so the line has at least two characters and size() - 2 below
      // cannot wrap.
      if (line.back() != ']') return fail(i, "a key line must end with ']'");
      std::string_view inner = line.substr(1, line.size() - 2);
      RegKeyBlock block;
      block.line = static_cast<int>(i + 1);
      if (!inner.empty() && inner.front() == '-') {
        block.remove = true;
        inner.remove_prefix(1);
      }
      if (!ParseKeyPath(inner, &block.path, &reason)) return fail(i, reason);
      if (block.remove && block.path.subkey.empty()) return fail(i, "a root key cannot be deleted");
      // Blocks are not merged: a key named twice gives two blocks in file order, and they are
      // applied in that order.
      document->keys.push_back(std::move(block));
      continue;
    }
    if (line.front() != '"' && line.front() != '@')
      return fail(i, "expected [key], \"name\"=value, @=value or a ; comment, found \"" + Printable(line) + "\"");

    // The logical line, with its continuations.
    std::string joined(line);
    // Each round drops the backslash and appends the next line trimmed: "hex:01,\" followed by "
    // 02" becomes "hex:01,02". Moving i here keeps the outer loop from reading the continuation as
    // an entry of its own; errors still name the first line.
    while (!joined.empty() && joined.back() == '\\') {
      joined.pop_back();
      if (++i >= lines.size()) return fail(first, "the value continues past the end of the file");
      joined += Trim(lines[i]);
    }
    std::string_view entry(joined);
    RegValue value;
    value.line = static_cast<int>(first + 1);
    size_t pos = 0;
    if (entry.front() == '@') {
      pos = 1;
    } else if (!ReadQuoted(entry, &pos, &value.name, &reason)) {
      return fail(first, reason);
    } else if (value.name.find('\0') != std::string::npos) {
      return fail(first, "a value name cannot hold \\0");
    }
    while (pos < entry.size() && IsBlank(entry[pos])) ++pos;
    if (pos >= entry.size() || entry[pos] != '=') return fail(first, "expected '=' after the value name");
    if (!ParseValueData(entry.substr(pos + 1), &value, &reason)) return fail(first, reason);
    // A value belongs to the latest key block, so back() needs at least one. Both checks come
    // after parsing, so a malformed value is reported as such first.
    if (document->keys.empty()) return fail(first, "a value before any [key] line");
    if (document->keys.back().remove) return fail(first, "a value under a key that is being deleted");
    document->keys.back().values.push_back(std::move(value));
  }
  return true;
}

bool FormatRegFile(const RegDocument& document, std::string* text, std::string* reason) {
  text->assign("REGEDIT4\r\n");
  for (const RegKeyBlock& block : document.keys) {
    std::string path = FormatKeyPath(block.path);
    if (path.find_first_of("\r\n") != std::string::npos) {
      *reason = "the key name \"" + Printable(path) + "\" holds a line break, which a .reg file cannot carry";
      return false;
    }
    *text += "\r\n[";
    if (block.remove) *text += '-';
    *text += path + "]\r\n";
    for (const RegValue& value : block.values) {
      // The start of the entry within the output, from which AppendHex learns how many columns the
      // name and prefix have used.
      size_t start = text->size();
      if (value.name.empty())
        *text += '@';
      else
        AppendQuoted(value.name, true, text);
      *text += '=';
      if (value.remove) {
        *text += '-';
      } else if (value.type == kRegSz && WritableAsText(value.data)) {
        AppendQuoted(std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1), false,
                     text);
      } else if (value.type == kRegDword && value.data.size() == 4) {
        char number[16];
        // The top byte is widened before the shift because shifting it as an int could reach the
        // sign bit.
        uint32_t dword = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                         (static_cast<uint32_t>(value.data[3]) << 24);
        std::snprintf(number, sizeof number, "dword:%08x", dword);
        *text += number;
      } else {
        // The fallback also takes a REG_SZ that is not exact as text and a REG_DWORD that is not
        // four bytes long, as hex(1): and hex(4):, so that type and bytes both survive.
        if (value.type == kRegBinary) {
          *text += "hex:";
        } else {
          char prefix[24];
          std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
          *text += prefix;
        }
        AppendHex(value.data, text->size() - start, text);
      }
      *text += "\r\n";
    }
  }
  *text += "\r\n";
  return true;
}

}  // namespace ztq::reg
