// Version resources of library files: GetFileVersionInfoSizeA,
// GetFileVersionInfoA and VerQueryValueA over the ".ztq_version" section of
// an ELF file (version_resource.h).
//
// File names are DOS paths of the emulated machine (dos_path.h). The block
// that GetFileVersionInfoA fills is the layer's own: a tag, its size, and the
// fixed file information, which VerQueryValueA answers for the root block
// "\". The file has no string tables or translations: every other sub-block
// is not found.
//
// GetFileVersionInfoSizeA reads the file; the GetFileVersionInfoA of the same
// name that follows it on the same thread within 1 ms answers from that
// reading (the usual pair of calls reads the file once), any other reads it.
#include "platform/system/version_resource.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/files/dos_path.h"
#include "platform/core/monotonic_clock.h"
#include "platform/core/win32_api.h"

namespace ztq::platform {
namespace {

constexpr char kBlockTag[4] = {'Z', 'T', 'Q', 'V'};

struct VersionBlock {
  char tag[4];
  DWORD size;
  VS_FIXEDFILEINFO fixed;
};

class File {
 public:
  explicit File(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~File() {
    if (fd_ >= 0) close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  bool valid() const { return fd_ >= 0; }
  uint64_t size() const {
    struct stat st {};
    return fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  }
  // Exactly `count` bytes at `offset`, which the caller has checked against size().
  bool Read(uint64_t offset, void* out, size_t count) const {
    auto* bytes = static_cast<char*>(out);
    while (count > 0) {
      ssize_t got = pread(fd_, bytes, count, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      bytes += got;
      offset += static_cast<uint64_t>(got);
      count -= static_cast<size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
};

// True when [offset, offset + count) lies inside a file of `size` bytes.
bool Inside(uint64_t offset, uint64_t count, uint64_t size) { return offset <= size && count <= size - offset; }

struct Section {
  uint32_t name;
  uint32_t type;
  uint64_t offset;
  uint64_t size;
};

// `start` holds the file's first bytes (`startSize` of them, at least the
// identification).
template <typename Ehdr, typename Shdr>
std::optional<VS_FIXEDFILEINFO> FindVersion(const File& file, uint64_t fileSize, const unsigned char* start,
                                            size_t startSize, DWORD* error) {
  *error = ERROR_INVALID_DATA;  // a malformed file, unless found otherwise
  Ehdr header;
  if (!Inside(0, sizeof header, fileSize) || startSize < sizeof header) return std::nullopt;
  std::memcpy(&header, start, sizeof header);
  if (header.e_shnum == 0 || header.e_shentsize < sizeof(Shdr) || header.e_shstrndx >= header.e_shnum)
    return std::nullopt;
  uint64_t tableSize = uint64_t{header.e_shnum} * header.e_shentsize;
  if (!Inside(header.e_shoff, tableSize, fileSize)) return std::nullopt;
  // The section header table and the section names are each read in one
  // piece when they are of the size real libraries have, not entry by entry:
  // a version query is made on every request for the agent's module entry.
  constexpr uint64_t kReadWhole = 1024 * 1024;
  // The section names usually lie just before the table: the bytes before it
  // come in the same read, and spare one more when the names are among them.
  constexpr uint64_t kBefore = 4096;
  uint64_t before = header.e_shoff < kBefore ? header.e_shoff : kBefore;
  std::unique_ptr<unsigned char[]> tail;  // not cleared: every byte is read into
  uint64_t tailSize = 0;
  const unsigned char* table = nullptr;
  if (tableSize <= kReadWhole) {
    tailSize = before + tableSize;
    tail.reset(new unsigned char[tailSize]);
    if (!file.Read(header.e_shoff - before, tail.get(), tailSize)) return std::nullopt;
    table = tail.get() + before;
  }
  std::vector<Section> sections(header.e_shnum);
  for (size_t i = 0; i < sections.size(); ++i) {
    Shdr entry;
    if (table != nullptr)
      std::memcpy(&entry, table + i * header.e_shentsize, sizeof entry);
    else if (!file.Read(header.e_shoff + i * header.e_shentsize, &entry, sizeof entry))
      return std::nullopt;
    sections[i] = {entry.sh_name, entry.sh_type, entry.sh_offset, entry.sh_size};
  }
  const Section& names = sections[header.e_shstrndx];
  if (names.type != SHT_STRTAB || !Inside(names.offset, names.size, fileSize)) return std::nullopt;
  std::vector<char> readNames;
  const char* allNames = nullptr;
  uint64_t tailStart = header.e_shoff - before;
  if (tail != nullptr && names.offset >= tailStart && names.size <= tailSize &&
      names.offset - tailStart <= tailSize - names.size) {
    allNames = reinterpret_cast<const char*>(tail.get() + (names.offset - tailStart));
  } else if (names.size <= kReadWhole) {
    readNames.resize(names.size);
    if (!file.Read(names.offset, readNames.data(), readNames.size())) return std::nullopt;
    allNames = readNames.data();
  }
  constexpr size_t kNameLength = sizeof kVersionSectionName;  // with its NUL
  for (const Section& section : sections) {
    if (section.name >= names.size || names.size - section.name < kNameLength) continue;
    char name[kNameLength];
    if (allNames != nullptr)
      std::memcpy(name, allNames + section.name, kNameLength);
    else if (!file.Read(names.offset + section.name, name, kNameLength))
      return std::nullopt;
    if (std::memcmp(name, kVersionSectionName, kNameLength) != 0) continue;
    VS_FIXEDFILEINFO fixed;
    if (section.type != SHT_PROGBITS || section.size < sizeof fixed || !Inside(section.offset, sizeof fixed, fileSize) ||
        !file.Read(section.offset, &fixed, sizeof fixed) || fixed.dwSignature != VS_FFI_SIGNATURE)
      return std::nullopt;
    return fixed;
  }
  *error = ERROR_RESOURCE_TYPE_NOT_FOUND;  // a good file without version information
  return std::nullopt;
}

std::optional<VS_FIXEDFILEINFO> VersionOfHostFile(const std::string& path, DWORD* error) {
  File file(path);
  if (!file.valid()) {
    *error = errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    return std::nullopt;
  }
  uint64_t fileSize = file.size();
  // The identification and the header in one read.
  unsigned char start[sizeof(Elf64_Ehdr)];
  size_t startSize = fileSize < sizeof start ? static_cast<size_t>(fileSize) : sizeof start;
  *error = ERROR_INVALID_DATA;
  if (startSize < EI_NIDENT || !file.Read(0, start, startSize)) return std::nullopt;
  if (std::memcmp(start, ELFMAG, SELFMAG) != 0 || start[EI_DATA] != ELFDATA2LSB) return std::nullopt;
  if (start[EI_CLASS] == ELFCLASS64)
    return FindVersion<Elf64_Ehdr, Elf64_Shdr>(file, fileSize, start, startSize, error);
  if (start[EI_CLASS] == ELFCLASS32)
    return FindVersion<Elf32_Ehdr, Elf32_Shdr>(file, fileSize, start, startSize, error);
  return std::nullopt;
}

}  // namespace

std::optional<VS_FIXEDFILEINFO> ReadVersionSection(const std::string& path, DWORD* error) {
  return VersionOfHostFile(path, error);
}

}  // namespace ztq::platform

namespace {

std::optional<VS_FIXEDFILEINFO> ReadVersionOfFile(LPCSTR fileName) {
  DWORD error = ERROR_FILE_NOT_FOUND;
  std::optional<VS_FIXEDFILEINFO> fixed;
  if (fileName != nullptr) {
    bool remembered = false;
    std::string path = ztq::platform::HostPathOf(fileName, &remembered);
    if (!path.empty()) fixed = ztq::platform::ReadVersionSection(path, &error);
    if (!fixed && remembered && error == ERROR_FILE_NOT_FOUND) {  // moved meanwhile: look again
      ztq::platform::ForgetHostPath(fileName);
      path = ztq::platform::HostPathOf(fileName);
      if (!path.empty()) fixed = ztq::platform::ReadVersionSection(path, &error);
    }
  }
  if (!fixed) SetLastError(error);
  return fixed;
}

// What GetFileVersionInfoSizeA read, for the GetFileVersionInfoA of the same
// file that follows it: callers ask for the size and then for the data, and
// the file is read once for both. It serves only the next version call of
// the same thread for the same name, within 1 ms.
struct HeldVersion {
  std::mutex lock;
  bool held = false;
  std::thread::id thread;
  std::string fileName;
  int64_t since = 0;
  std::optional<VS_FIXEDFILEINFO> fixed;
  DWORD error = 0;
};

HeldVersion& Held() {
  static auto* held = new HeldVersion();
  return *held;
}

std::optional<VS_FIXEDFILEINFO> VersionOfFile(LPCSTR fileName, bool forData) {
  constexpr int64_t kHoldNanoseconds = 1000000;
  HeldVersion& held = Held();
  if (forData && fileName != nullptr) {
    std::lock_guard<std::mutex> guard(held.lock);
    bool same = held.held && held.thread == std::this_thread::get_id() && held.fileName == fileName &&
                ztq::platform::MonotonicNanoseconds() - held.since < kHoldNanoseconds;
    held.held = false;
    if (same) {
      if (!held.fixed) SetLastError(held.error);
      return held.fixed;
    }
  }
  std::optional<VS_FIXEDFILEINFO> fixed = ReadVersionOfFile(fileName);
  std::lock_guard<std::mutex> guard(held.lock);
  held.held = !forData && fileName != nullptr;
  if (held.held) {
    held.thread = std::this_thread::get_id();
    held.fileName = fileName;
    held.since = ztq::platform::MonotonicNanoseconds();
    held.fixed = fixed;
    held.error = fixed ? 0 : GetLastError();
  }
  return fixed;
}

}  // namespace

using ztq::platform::VersionBlock;

extern "C" {

DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle) {
  if (handle != nullptr) *handle = 0;
  return VersionOfFile(fileName, false) ? sizeof(VersionBlock) : 0;
}

BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD, DWORD size, LPVOID data) {
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::optional<VS_FIXEDFILEINFO> fixed = VersionOfFile(fileName, true);
  if (!fixed) return FALSE;
  if (size < sizeof(VersionBlock)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  VersionBlock block;
  std::memcpy(block.tag, ztq::platform::kBlockTag, sizeof block.tag);
  block.size = sizeof block;
  block.fixed = *fixed;
  std::memcpy(data, &block, sizeof block);
  return TRUE;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT length) {
  if (block == nullptr || subBlock == nullptr || buffer == nullptr || length == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* versionBlock = static_cast<const VersionBlock*>(block);
  if (std::memcmp(versionBlock->tag, ztq::platform::kBlockTag, sizeof versionBlock->tag) != 0 ||
      versionBlock->size != sizeof(VersionBlock)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (std::strcmp(subBlock, "\\") != 0) {
    *length = 0;
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  *buffer = const_cast<VS_FIXEDFILEINFO*>(&versionBlock->fixed);
  *length = sizeof(VS_FIXEDFILEINFO);
  return TRUE;
}

}  // extern "C"
