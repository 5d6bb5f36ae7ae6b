// The client report files: any local account can drop a file of any name and
// content into c:\ztqdata\, and the service reads it at the next request of
// the client table's time stamp. Each input is one such file: a length byte,
// that many bytes of file name (a "/" or NUL, which no file name can hold,
// becomes "_"; ".ini" is appended), then the file's text. The fuzzer runs
// the scan as the service does and checks that
//   - a file with a plain name whose path fits is read and deleted, and any
//     other is left alone;
//   - every slot of the table stays well formed (a terminated name, a
//     community length of 0 to 48) and every field reads back.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_prefix.h"
#include "fuzz/input_reader.h"
#include "providers/system/clients.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const char* what, const std::string& name) {
  std::fprintf(stderr, "client file fuzzer: %s (file name \"%s\")\n", what, name.c_str());
  std::abort();
}

const fs::path& ReportFolder() {
  static const fs::path folder = fs::path(ztq::fuzz::UseFuzzPrefix()) / "drive_c" / "ztqdata";
  return folder;
}

void EmptyFolder() {
  std::error_code ignored;
  fs::remove_all(ReportFolder(), ignored);
  fs::create_directories(ReportFolder());
}

void CheckTable(const std::string& name) {
  BYTE valueBuffer[300];
  for (int slot = 0; slot < kClientSlots; ++slot) {
    const ClientRecord& record = ClientTable[slot];
    if (std::memchr(record.name, '\0', sizeof record.name) == nullptr) Fail("client name without its zero", name);
    if (record.communityLength < 0 || record.communityLength > 48) Fail("community length out of range", name);
  }
  MibVariable variable = {};
  for (UINT slot = 0; slot <= static_cast<UINT>(kClientSlots); ++slot) {
    for (INT selector = 0; selector <= 7; ++selector) GetClientField(slot, selector, &variable, valueBuffer);
  }
  if (variable.fixedLength > 48) Fail("community served longer than its field", name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EmptyFolder();
  std::memset(ClientTable, 0, sizeof ClientTable);
  ztq::fuzz::InputReader in(data, size);
  size_t nameLength = in.Byte();
  if (nameLength > 250) nameLength = 250;  // with ".ini", within a file name's 255 bytes
  std::string name;
  for (size_t k = 0; k < nameLength && !in.empty(); ++k) {
    char c = static_cast<char>(in.Byte());
    name += (c == '/' || c == '\0') ? '_' : c;
  }
  name += ".ini";
  size_t used = 1 + name.size() - 4;
  std::string text(reinterpret_cast<const char*>(data) + (used < size ? used : size), used < size ? size - used : 0);
  fs::path file = ReportFolder() / name;
  {
    std::ofstream out(file, std::ios::binary);
    out << text;
  }

  ScanClientFiles();

  bool plain = name.find('\\') == std::string::npos;
  bool fits = std::strlen(kClientFolder) + name.size() <= static_cast<size_t>(kClientPathMax);
  bool left = fs::exists(file);
  if (plain && fits && left) Fail("a readable report was left behind", name);
  if (!(plain && fits) && !left) Fail("a report that may not be read was deleted", name);
  CheckTable(name);
  return 0;
}
