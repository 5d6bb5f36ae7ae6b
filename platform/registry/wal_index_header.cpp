#include "platform/registry/wal_index_header.h"

#include <sqlite3.h>

#include <cstring>

namespace ztq::platform::registry {
namespace {

// The layout of SQLite's WAL-index (its "WAL-mode file format" page): the
// shared memory is mapped in regions of 32 KiB; region 0 starts with two
// copies of the 48-byte header, in the machine's byte order.
constexpr int kRegionSize = 32768;
constexpr uint32_t kFormatVersion = 3007000;
constexpr int kIsInitByte = 12;
constexpr int kChecksumWords = 10;  // the checksum covers bytes 0 to 39
constexpr const char* kSharedIndexVfs = "unix";

// SQLite's log checksum over `count` native words (an even number).
void Checksum(const uint32_t* words, int count, uint32_t* first, uint32_t* second) {
  uint32_t s0 = 0, s1 = 0;
  for (int i = 0; i < count; i += 2) {
    s0 += words[i] + s1;
    s1 += words[i + 1] + s0;
  }
  *first = s0;
  *second = s1;
}

void CopyOut(const volatile uint32_t* from, WalIndexHeader* to) {
  for (int i = 0; i < 12; ++i) to->words[i] = from[i];
}

}  // namespace

sqlite3_file* WalIndexFile(sqlite3* db) {
  // Only the unix VFS keeps the WAL-index in the shared -shm file that every
  // process maps (others keep it in private memory, or elsewhere).
  sqlite3_vfs* vfs = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) != SQLITE_OK || vfs == nullptr ||
      vfs->zName == nullptr || std::strcmp(vfs->zName, kSharedIndexVfs) != 0)
    return nullptr;
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr) return nullptr;
  const sqlite3_io_methods* methods = file->pMethods;
  if (methods == nullptr || methods->iVersion < 2 || methods->xShmMap == nullptr || methods->xShmBarrier == nullptr)
    return nullptr;
  return file;
}

namespace {

// Region 0 of the file's WAL-index, or null while SQLite has not made it.
const volatile uint32_t* MapRegion(sqlite3_file* file) {
  volatile void* region = nullptr;
  // Without extending: a region SQLite has not made yet is no header.
  if (file->pMethods->xShmMap(file, 0, kRegionSize, 0, &region) != SQLITE_OK || region == nullptr) return nullptr;
  return static_cast<const volatile uint32_t*>(region);
}

// Both copies, as SQLite's readers take them: a writer writes the second
// copy, then the first; read in the other order, two equal copies were
// written whole. False when they differ.
bool ReadCopies(sqlite3_file* file, const volatile uint32_t* words, WalIndexHeader* header) {
  WalIndexHeader second;
  CopyOut(words, header);
  file->pMethods->xShmBarrier(file);
  CopyOut(words + 12, &second);
  return *header == second;
}

bool Trusted(const WalIndexHeader& header) {
  unsigned char bytes[48];
  std::memcpy(bytes, header.words, sizeof bytes);
  if (bytes[kIsInitByte] != 1 || header.words[0] != kFormatVersion) return false;
  uint32_t first = 0, next = 0;
  Checksum(header.words, kChecksumWords, &first, &next);
  return first == header.words[10] && next == header.words[11];
}

}  // namespace

bool ReadWalIndexHeader(sqlite3_file* file, WalIndexHeader* header) {
  if (file == nullptr) return false;
  const volatile uint32_t* words = MapRegion(file);
  return words != nullptr && ReadCopies(file, words, header) && Trusted(*header);
}

const volatile uint32_t* WalIndexReader::Region() {
  if (region_ == nullptr && file_ != nullptr) region_ = MapRegion(file_);
  return region_;
}

bool WalIndexReader::Read(WalIndexHeader* header) {
  const volatile uint32_t* words = Region();
  return words != nullptr && ReadCopies(file_, words, header) && Trusted(*header);
}

bool WalIndexReader::Still(const WalIndexHeader& kept) {
  const volatile uint32_t* words = Region();
  WalIndexHeader now;
  return words != nullptr && ReadCopies(file_, words, &now) && now == kept;
}

}  // namespace ztq::platform::registry
