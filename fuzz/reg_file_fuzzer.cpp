// The .reg reader on any text: it either refuses the text with a line and a
// reason or reads a document; and what it reads survives being written and
// read again unchanged (same keys, types and bytes), which is what ztq-reg
// export followed by import relies on.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/reg/reg_file.h"

namespace {

using namespace ztq::reg;

[[noreturn]] void Fail(const char* what, const std::string& written) {
  std::fprintf(stderr, "reg file fuzzer: %s\n--- written ---\n%s\n---\n", what, written.c_str());
  std::abort();
}

bool SameValue(const RegValue& a, const RegValue& b) {
  return a.name == b.name && a.remove == b.remove && (a.remove || (a.type == b.type && a.data == b.data));
}

bool SameKey(const RegKeyBlock& a, const RegKeyBlock& b) {
  if (a.path.root != b.path.root || a.path.subkey != b.path.subkey || a.remove != b.remove) return false;
  if (a.values.size() != b.values.size()) return false;
  for (size_t k = 0; k < a.values.size(); ++k) {
    if (!SameValue(a.values[k], b.values[k])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  RegDocument document;
  RegFileError error;
  if (!ParseRegFile(text, &document, &error)) {
    if (error.message.empty()) Fail("refused without a reason", std::string(text));
    return 0;
  }
  std::string written, reason;
  if (!FormatRegFile(document, &written, &reason)) {
    if (reason.empty()) Fail("not written, without a reason", std::string(text));
    return 0;
  }
  RegDocument again;
  if (!ParseRegFile(written, &again, &error)) Fail(("own output refused: " + error.message).c_str(), written);
  if (again.keys.size() != document.keys.size()) Fail("own output read back with another number of keys", written);
  for (size_t k = 0; k < document.keys.size(); ++k) {
    if (!SameKey(document.keys[k], again.keys[k])) Fail("own output read back differently", written);
  }
  return 0;
}
