/*
 * Assembles a minimal ELF image in memory at offsets fixed at compile time: file header, text,
 * version data, section names, then the section header table. Both public builders go through
 * Build, and LayoutOfElfWithVersion reports the same constants, so a test can patch the right
 * bytes. A change to the section order must be carried into e_shstrndx and that layout.
 */
#include "tests/support/elf_file.h"

#include <elf.h>

#include <cstring>
#include <fstream>

namespace ztq::test {
namespace {

const char kNames[] = "\0.text\0.ztq_version\0.shstrtab\0";
// Offsets into kNames: after the leading zero byte, .text with its zero fills 1 to 6 and
// .ztq_version 7 to 19, so .shstrtab starts at 20.
constexpr uint32_t kTextName = 1, kVersionName = 7, kNamesName = 20;
constexpr size_t kTextAt = 0x40, kTextSize = 16;
constexpr size_t kVersionAt = kTextAt + kTextSize;
constexpr size_t kNamesAt = kVersionAt + sizeof(VS_FIXEDFILEINFO);
// Rounds up to a multiple of 8: the names start at 132 and take 31 bytes, ending at 163, so the
// table starts at 168.
constexpr size_t kTableAt = (kNamesAt + sizeof kNames + 7) / 8 * 8;

std::vector<unsigned char> Build(const VS_FIXEDFILEINFO* fixed) {
  size_t sectionCount = 4;
  std::vector<unsigned char> bytes(kTableAt + sectionCount * sizeof(Elf64_Shdr), 0);
  Elf64_Ehdr header = {};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_DYN;
  header.e_machine = EM_X86_64;
  header.e_version = EV_CURRENT;
  header.e_ehsize = sizeof header;
  header.e_shoff = kTableAt;
  header.e_shentsize = sizeof(Elf64_Shdr);
  header.e_shnum = static_cast<Elf64_Half>(sectionCount);
  // Index of .shstrtab in sections, where entry 0 stays the all-zero null section ELF requires.
  header.e_shstrndx = 3;
  std::memcpy(bytes.data(), &header, sizeof header);
  if (fixed != nullptr) std::memcpy(bytes.data() + kVersionAt, fixed, sizeof *fixed);
  std::memcpy(bytes.data() + kNamesAt, kNames, sizeof kNames);
  Elf64_Shdr sections[4] = {};
  sections[1] = {kTextName, SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, 0, kTextAt, kTextSize, 0, 0, 16, 0};
  // Without a version section the slot is a second text section.
  sections[2] = {fixed != nullptr ? kVersionName : kTextName, SHT_PROGBITS, SHF_ALLOC, 0, kVersionAt,
                 sizeof(VS_FIXEDFILEINFO), 0, 0, 4, 0};
  sections[3] = {kNamesName, SHT_STRTAB, 0, 0, kNamesAt, sizeof kNames, 0, 0, 1, 0};
  std::memcpy(bytes.data() + kTableAt, sections, sizeof sections);
  return bytes;
}

}  // namespace

std::vector<unsigned char> ElfWithVersion(const VS_FIXEDFILEINFO& fixed) { return Build(&fixed); }
std::vector<unsigned char> ElfWithoutVersion() { return Build(nullptr); }

VS_FIXEDFILEINFO FileVersion(WORD a, WORD b, WORD c, WORD d) {
  VS_FIXEDFILEINFO fixed = {};
  fixed.dwSignature = VS_FFI_SIGNATURE;
  fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
  // FileVersion(1, 2, 3, 4) gives 0x00010002 here and 0x00030004 below; widening to DWORD first
  // keeps the shift out of signed int.
  fixed.dwFileVersionMS = (DWORD{a} << 16) | b;
  fixed.dwFileVersionLS = (DWORD{c} << 16) | d;
  return fixed;
}

ElfLayout LayoutOfElfWithVersion() { return {kTableAt, kTableAt + 2 * sizeof(Elf64_Shdr), kVersionAt}; }

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace ztq::test
