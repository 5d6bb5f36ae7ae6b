// Small ELF files with a version section, and broken variants of them.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

namespace ztq::test {

// A 64-bit little-endian ELF file with the sections "", ".text",
// ".ztq_version" (holding `fixed`) and ".shstrtab".
std::vector<unsigned char> ElfWithVersion(const VS_FIXEDFILEINFO& fixed);
// The same file layout without a version section.
std::vector<unsigned char> ElfWithoutVersion();
// A fixed file information of version a.b.c.d.
VS_FIXEDFILEINFO FileVersion(WORD a, WORD b, WORD c, WORD d);

// Offsets into ElfWithVersion()'s bytes, for breaking it.
struct ElfLayout {
  size_t sectionTable;  // e_shoff's value
  size_t versionHeader; // the version section's header
  size_t versionData;
};
ElfLayout LayoutOfElfWithVersion();

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace ztq::test
