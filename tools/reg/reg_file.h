// The .reg text format (REGEDIT4): reading into a document of keys and
// values, and writing one back. Pure text work, no registry calls, so that
// it can be tested and fuzzed on its own.
//
//   REGEDIT4                       header (also "Windows Registry Editor Version 5.00")
//   [HKEY_LOCAL_MACHINE\SOFTWARE\X]  a key, created when missing
//   [-HKEY_LOCAL_MACHINE\SOFTWARE\Y] a key deleted with everything below it
//   "Name"="text"                  REG_SZ (escapes \\ \" \n \r \t \0), stored with its NUL
//   @="text"                       the key's default value
//   "Count"=dword:0000002a         REG_DWORD, little-endian
//   "Blob"=hex:01,02,ff            REG_BINARY
//   "Path"=hex(2):25,00            any type by number (hex): hex(2) REG_EXPAND_SZ, hex(7) REG_MULTI_SZ, ...
//   "Old"=-                        a value deleted
//   ; comment
// A line ending with a backslash continues on the next one (leading blanks
// of the next line skipped).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/reg/key_path.h"

namespace ztq::reg {

struct RegValue {
  std::string name;  // empty: the default value
  bool remove = false;
  uint32_t type = 0;
  std::vector<uint8_t> data;
  int line = 0;
};

struct RegKeyBlock {
  KeyPath path;
  bool remove = false;
  std::vector<RegValue> values;
  int line = 0;
};

struct RegDocument {
  std::vector<RegKeyBlock> keys;
};

struct RegFileError {
  int line = 0;
  std::string message;
};

// Reads a whole file. On failure nothing of `document` is to be used and
// `error` names the line and what is wrong with it.
bool ParseRegFile(std::string_view text, RegDocument* document, RegFileError* error);

// Writes a document in REGEDIT4 form (CRLF line ends). Every value is
// written so that reading it back gives the same type and bytes: REG_SZ as
// text only when that is exact, anything else as hex. False, with a reason,
// for what the format cannot carry (a key name with a line break).
bool FormatRegFile(const RegDocument& document, std::string* text, std::string* reason);

}  // namespace ztq::reg
