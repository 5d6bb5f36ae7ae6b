// The layer's version-resource calls over the ELF version section, and the
// files they and the date read are opened as.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/win32.h"
#include "tests/support/elf_file.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

class VersionResource : public ::testing::Test {
 protected:
  void SetUp() override { prefix_.WriteFile("drive_c/lib/.keep", ""); }
  std::string HostPath(const char* name) const { return prefix_.path() + "/drive_c/lib/" + name; }

  // The version read back through the three calls, or nothing.
  static std::optional<VS_FIXEDFILEINFO> Read(const char* dosPath) {
    DWORD handle = 99;
    DWORD size = GetFileVersionInfoSizeA(dosPath, &handle);
    EXPECT_EQ(handle, 0u);
    if (size == 0) return std::nullopt;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoA(dosPath, 0, size, block.data())) return std::nullopt;
    void* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\", &fixed, &length)) return std::nullopt;
    EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO info;
    std::memcpy(&info, fixed, sizeof info);
    return info;
  }
  TestPrefix prefix_;
};

TEST_F(VersionResource, SectionIsReadBack) {
  WriteBytes(HostPath("a.so"), ElfWithVersion(FileVersion(4, 37, 5, 0)));
  std::optional<VS_FIXEDFILEINFO> info = Read("C:\\LIB\\A.SO");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->dwFileVersionMS, (4u << 16) | 37u);
  EXPECT_EQ(info->dwFileVersionLS, 5u << 16);
}

TEST_F(VersionResource, TheAgentLibraryCarriesTheProjectVersion) {
  std::string library = BinaryDir() + "/lib/libztqagent.so";
  ASSERT_EQ(symlink(library.c_str(), HostPath("libztqagent.so").c_str()), 0);
  std::optional<VS_FIXEDFILEINFO> info = Read("C:\\lib\\libztqagent.so");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->dwFileVersionMS, (DWORD{ZTQ_VERSION_MAJOR} << 16) | ZTQ_VERSION_MINOR);
  EXPECT_EQ(info->dwFileVersionLS >> 16, DWORD{ZTQ_VERSION_PATCH});
}

TEST_F(VersionResource, OnlyTheRootBlockIsAnswered) {
  WriteBytes(HostPath("a.so"), ElfWithVersion(FileVersion(1, 2, 3, 4)));
  std::vector<BYTE> block(GetFileVersionInfoSizeA("C:\\lib\\a.so", nullptr));
  ASSERT_FALSE(block.empty());
  EXPECT_FALSE(GetFileVersionInfoA("C:\\lib\\a.so", 0, static_cast<DWORD>(block.size() - 1), block.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_TRUE(GetFileVersionInfoA("C:\\lib\\a.so", 0, static_cast<DWORD>(block.size()), block.data()));
  void* value = nullptr;
  UINT length = 0;
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
  std::vector<BYTE> notABlock(block.size(), 0);
  EXPECT_FALSE(VerQueryValueA(notABlock.data(), "\\", &value, &length));
}

TEST_F(VersionResource, FilesWithoutAVersionAreRefused) {
  EXPECT_EQ(GetFileVersionInfoSizeA("C:\\lib\\missing.so", nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  WriteBytes(HostPath("plain.so"), ElfWithoutVersion());
  EXPECT_EQ(GetFileVersionInfoSizeA("C:\\lib\\plain.so", nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  WriteBytes(HostPath("text.txt"), {'h', 'e', 'l', 'l', 'o'});
  EXPECT_EQ(GetFileVersionInfoSizeA("C:\\lib\\text.txt", nullptr), 0u);
  EXPECT_EQ(GetFileVersionInfoSizeA("C:\\lib", nullptr), 0u);  // a directory
  EXPECT_EQ(GetFileVersionInfoSizeA("Q:\\nodrive.so", nullptr), 0u);
  EXPECT_EQ(GetFileVersionInfoSizeA(nullptr, nullptr), 0u);
}

TEST_F(VersionResource, MalformedFilesAreRefusedSafely) {
  const std::vector<unsigned char> good = ElfWithVersion(FileVersion(1, 2, 3, 4));
  const ElfLayout layout = LayoutOfElfWithVersion();
  auto withHeader = [&](auto change) {
    std::vector<unsigned char> bytes = good;
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    change(header);
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
  };
  auto withVersionSection = [&](auto change) {
    std::vector<unsigned char> bytes = good;
    Elf64_Shdr section;
    std::memcpy(&section, bytes.data() + layout.versionHeader, sizeof section);
    change(section);
    std::memcpy(bytes.data() + layout.versionHeader, &section, sizeof section);
    return bytes;
  };
  std::vector<std::vector<unsigned char>> broken = {
      {},
      std::vector<unsigned char>(good.begin(), good.begin() + 10),
      std::vector<unsigned char>(good.begin(), good.begin() + sizeof(Elf64_Ehdr)),
      std::vector<unsigned char>(good.begin(), good.end() - 1),
      withHeader([](Elf64_Ehdr& h) { h.e_shoff = ~Elf64_Off{0} - 8; }),
      withHeader([](Elf64_Ehdr& h) { h.e_shoff = 1u << 30; }),
      withHeader([](Elf64_Ehdr& h) { h.e_shnum = 0xFFFF; }),
      withHeader([](Elf64_Ehdr& h) { h.e_shstrndx = 4; }),
      withHeader([](Elf64_Ehdr& h) { h.e_shstrndx = 1; }),  // names in a section that is no string table
      withHeader([](Elf64_Ehdr& h) { h.e_shentsize = 8; }),
      withHeader([](Elf64_Ehdr& h) { h.e_ident[EI_CLASS] = 7; }),
      withHeader([](Elf64_Ehdr& h) { h.e_ident[EI_DATA] = ELFDATA2MSB; }),
      withVersionSection([](Elf64_Shdr& s) { s.sh_offset = ~Elf64_Off{0} - 4; }),
      withVersionSection([](Elf64_Shdr& s) { s.sh_offset = 1u << 20; }),
      withVersionSection([](Elf64_Shdr& s) { s.sh_size = 8; }),
      withVersionSection([](Elf64_Shdr& s) { s.sh_type = SHT_NOBITS; }),
      withVersionSection([](Elf64_Shdr& s) { s.sh_name = 0xFFFFFFF0; }),
      [&] {
        std::vector<unsigned char> bytes = good;
        bytes[layout.versionData] ^= 0xFF;  // no VS_FIXEDFILEINFO signature
        return bytes;
      }(),
  };
  for (size_t i = 0; i < broken.size(); ++i) {
    WriteBytes(HostPath("broken.so"), broken[i]);
    EXPECT_EQ(GetFileVersionInfoSizeA("C:\\lib\\broken.so", nullptr), 0u) << "case " << i;
    BYTE block[128];
    EXPECT_FALSE(GetFileVersionInfoA("C:\\lib\\broken.so", 0, sizeof block, block)) << "case " << i;
  }
}

// The section table moved to the end of the file with wider entries and
// empty sections after the four real ones: a small table is read in one
// piece, one of more than a megabyte entry by entry; both find the version.
TEST_F(VersionResource, WideAndLargeSectionTablesAreRead) {
  const std::vector<unsigned char> good = ElfWithVersion(FileVersion(1, 2, 3, 4));
  const ElfLayout layout = LayoutOfElfWithVersion();
  struct Case {
    uint16_t entrySize;
    uint16_t extraSections;
  };
  for (Case c : {Case{64, 0}, Case{1000, 8}, Case{0xFFFF, 20}}) {
    std::vector<unsigned char> bytes = good;
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    const uint16_t realSections = header.e_shnum;
    std::vector<unsigned char> table(size_t{c.entrySize} * (realSections + c.extraSections), 0);
    for (uint16_t i = 0; i < realSections; ++i)
      std::memcpy(table.data() + size_t{i} * c.entrySize, good.data() + layout.sectionTable + i * sizeof(Elf64_Shdr),
                  sizeof(Elf64_Shdr));
    header.e_shoff = bytes.size();
    header.e_shentsize = c.entrySize;
    header.e_shnum = static_cast<uint16_t>(realSections + c.extraSections);
    std::memcpy(bytes.data(), &header, sizeof header);
    bytes.insert(bytes.end(), table.begin(), table.end());
    WriteBytes(HostPath("wide.so"), bytes);
    std::optional<VS_FIXEDFILEINFO> info = Read("C:\\lib\\wide.so");
    ASSERT_TRUE(info.has_value()) << "entry size " << c.entrySize;
    EXPECT_EQ(info->dwFileVersionMS, (1u << 16) | 2u);
    EXPECT_EQ(info->dwFileVersionLS, (3u << 16) | 4u);
  }
}

// The file is read for every size query; the data query that follows the
// size query of the same file at once answers from that reading, any other
// reads the file again.
TEST_F(VersionResource, EachRequestReadsTheFileAgain) {
  auto versionIn = [](const BYTE* block) {
    void* fixed = nullptr;
    UINT length = 0;
    EXPECT_TRUE(VerQueryValueA(block, "\\", &fixed, &length));
    return static_cast<const VS_FIXEDFILEINFO*>(fixed)->dwFileVersionMS >> 16;
  };
  WriteBytes(HostPath("a.so"), ElfWithVersion(FileVersion(1, 0, 0, 0)));
  WriteBytes(HostPath("b.so"), ElfWithVersion(FileVersion(7, 0, 0, 0)));
  EXPECT_EQ(Read("C:\\lib\\a.so")->dwFileVersionMS >> 16, 1u);
  WriteBytes(HostPath("a.so"), ElfWithVersion(FileVersion(2, 0, 0, 0)));
  EXPECT_EQ(Read("C:\\lib\\a.so")->dwFileVersionMS >> 16, 2u) << "a new request, a new reading";

  BYTE block[128];
  ASSERT_GT(GetFileVersionInfoSizeA("C:\\lib\\a.so", nullptr), 0u);
  ASSERT_TRUE(GetFileVersionInfoA("C:\\lib\\b.so", 0, sizeof block, block));
  EXPECT_EQ(versionIn(block), 7u) << "another file is read, not answered from a.so";

  ASSERT_GT(GetFileVersionInfoSizeA("C:\\lib\\a.so", nullptr), 0u);
  WriteBytes(HostPath("a.so"), ElfWithVersion(FileVersion(3, 0, 0, 0)));
  usleep(2000);
  ASSERT_TRUE(GetFileVersionInfoA("C:\\lib\\a.so", 0, sizeof block, block));
  EXPECT_EQ(versionIn(block), 3u) << "a data query long after the size query reads the file";

  ASSERT_TRUE(GetFileVersionInfoA("C:\\lib\\a.so", 0, sizeof block, block));
  std::filesystem::rename(HostPath("a.so"), HostPath("moved.so"));
  EXPECT_EQ(GetFileVersionInfoSizeA("C:\\lib\\a.so", nullptr), 0u) << "a remembered path is not trusted";
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
}

TEST_F(VersionResource, EveryTruncationOfAGoodFileIsSafe) {
  const std::vector<unsigned char> good = ElfWithVersion(FileVersion(1, 2, 3, 4));
  for (size_t length = 0; length < good.size(); ++length) {
    WriteBytes(HostPath("cut.so"), std::vector<unsigned char>(good.begin(), good.begin() + length));
    EXPECT_EQ(GetFileVersionInfoSizeA("C:\\lib\\cut.so", nullptr), 0u) << length;
  }
}

class FileHandles : public ::testing::Test {
 protected:
  TestPrefix prefix_;
};

TEST_F(FileHandles, OpenReadTimesAndClose) {
  prefix_.WriteFile("drive_c/Data/file.txt", "text");
  std::string host = prefix_.path() + "/drive_c/Data/file.txt";
  timespec times[2] = {{991317789, 0}, {991317789, 0}};  // 2001-05-31 14:03:09 UTC
  ASSERT_EQ(utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
  HANDLE file = CreateFileA("c:\\data\\FILE.TXT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME lastWrite = {}, lastAccess = {}, creation = {};
  ASSERT_TRUE(GetFileTime(file, &creation, &lastAccess, &lastWrite));
  SYSTEMTIME time = {};
  ASSERT_TRUE(FileTimeToSystemTime(&lastWrite, &time));
  EXPECT_EQ(time.wYear, 2001);
  EXPECT_EQ(time.wMonth, 5);
  EXPECT_EQ(time.wDay, 31);
  EXPECT_EQ(time.wHour, 14);
  EXPECT_EQ(time.wMinute, 3);
  EXPECT_EQ(time.wSecond, 9);
  EXPECT_TRUE(GetFileTime(file, nullptr, nullptr, nullptr));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_FALSE(GetFileTime(file, nullptr, nullptr, &lastWrite));  // closed
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseHandle(file));
}

TEST_F(FileHandles, MissingFilesAndBadArguments) {
  EXPECT_EQ(CreateFileA("C:\\none.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(CreateFileA("C:\\no\\dir\\x.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileA("C:\\", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(CreateFileA("C:\\..\\escape", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileA(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileA("C:\\x", GENERIC_READ, 0, nullptr, 99, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(GetFileTime(nullptr, nullptr, nullptr, nullptr));
  // A handle of another kind is no file.
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  FILETIME time;
  EXPECT_FALSE(GetFileTime(event, nullptr, nullptr, &time));
  EXPECT_TRUE(CloseHandle(event));
}

TEST_F(FileHandles, CreatingFiles) {
  HANDLE file = CreateFileA("C:\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(CreateFileA("C:\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  file = CreateFileA("C:\\new.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(CloseHandle(file));
  struct stat st {};
  EXPECT_EQ(stat((prefix_.path() + "/drive_c/new.txt").c_str(), &st), 0);
}

}  // namespace
}  // namespace ztq::test
