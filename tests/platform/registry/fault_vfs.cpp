#include "tests/platform/registry/fault_vfs.h"

#include <signal.h>
#include <sqlite3.h>

#include <cstddef>
#include <cstring>

namespace ztq::test {
namespace {

// The shared-memory lock a writer holds while it commits (the first lock
// slot of the WAL-index, taken exclusive), and the slots a reader takes
// shared for its read transaction.
constexpr int kWriteLockSlot = 0;
constexpr int kFirstReadLockSlot = 3;
constexpr int kFrameHeaderSize = 24;

struct State {
  sqlite3_vfs* real = nullptr;
  CrashPoint armed = CrashPoint::kNone;
  bool writeLocked = false;
  bool published = false;         // the header was written under the write lock
  bool commitFrameHeader = false; // the last log write was a commit frame's header
  std::function<void()> onReadLock;
};

State& TheState() {
  static State state;
  return state;
}

[[noreturn]] void Die() {
  raise(SIGKILL);
  for (;;) pause();
}

struct FaultFile {
  sqlite3_file base;
  sqlite3_file* real;  // the real VFS's file, in the bytes after this one
  bool log;            // the write-ahead log
};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<FaultFile*>(file)->real; }

int Close(sqlite3_file* file) { return Real(file)->pMethods->xClose(Real(file)); }
int Read(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
  return Real(file)->pMethods->xRead(Real(file), data, amount, offset);
}

// A commit frame's header carries the database size after the commit
// (bytes 4 to 7, not zero); the page follows in the next write.
int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  State& state = TheState();
  int rc = Real(file)->pMethods->xWrite(Real(file), data, amount, offset);
  if (!reinterpret_cast<FaultFile*>(file)->log || state.armed != CrashPoint::kBeforePublish) return rc;
  if (state.commitFrameHeader) Die();
  const auto* bytes = static_cast<const unsigned char*>(data);
  state.commitFrameHeader = amount == kFrameHeaderSize && (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
  return rc;
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) { return Real(file)->pMethods->xTruncate(Real(file), size); }
int Sync(sqlite3_file* file, int flags) { return Real(file)->pMethods->xSync(Real(file), flags); }
int FileSize(sqlite3_file* file, sqlite3_int64* size) { return Real(file)->pMethods->xFileSize(Real(file), size); }
int Lock(sqlite3_file* file, int level) { return Real(file)->pMethods->xLock(Real(file), level); }
int Unlock(sqlite3_file* file, int level) { return Real(file)->pMethods->xUnlock(Real(file), level); }
int CheckReservedLock(sqlite3_file* file, int* out) { return Real(file)->pMethods->xCheckReservedLock(Real(file), out); }
int FileControl(sqlite3_file* file, int op, void* argument) {
  return Real(file)->pMethods->xFileControl(Real(file), op, argument);
}
int SectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }
int DeviceCharacteristics(sqlite3_file* file) { return Real(file)->pMethods->xDeviceCharacteristics(Real(file)); }
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** address) {
  return Real(file)->pMethods->xShmMap(Real(file), region, size, extend, address);
}

int ShmLock(sqlite3_file* file, int offset, int count, int flags) {
  State& state = TheState();
  bool writeLock = offset == kWriteLockSlot && count == 1 && (flags & SQLITE_SHM_EXCLUSIVE) != 0;
  if (writeLock && (flags & SQLITE_SHM_UNLOCK) != 0 && state.armed == CrashPoint::kAfterPublish && state.published)
    Die();
  int rc = Real(file)->pMethods->xShmLock(Real(file), offset, count, flags);
  if (writeLock && rc == SQLITE_OK) {
    state.writeLocked = (flags & SQLITE_SHM_LOCK) != 0;
    state.published = false;
  }
  if (rc == SQLITE_OK && offset >= kFirstReadLockSlot && flags == (SQLITE_SHM_LOCK | SQLITE_SHM_SHARED) &&
      state.onReadLock) {
    std::function<void()> callback = std::move(state.onReadLock);
    state.onReadLock = nullptr;
    callback();
  }
  return rc;
}

// A writer publishes the header as: second copy, barrier, first copy.
void ShmBarrier(sqlite3_file* file) {
  State& state = TheState();
  Real(file)->pMethods->xShmBarrier(Real(file));
  if (!state.writeLocked) return;
  if (state.armed == CrashPoint::kMidPublish) Die();
  state.published = true;
}

int ShmUnmap(sqlite3_file* file, int deleteFlag) { return Real(file)->pMethods->xShmUnmap(Real(file), deleteFlag); }
int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pages) {
  return Real(file)->pMethods->xFetch(Real(file), offset, amount, pages);
}
int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* pages) {
  return Real(file)->pMethods->xUnfetch(Real(file), offset, pages);
}

const sqlite3_io_methods kMethods = {
    3,        Close,     Read,     Write,   Truncate,    Sync,    FileSize,   Lock,    Unlock,
    CheckReservedLock, FileControl, SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap,
    Fetch,    Unfetch,
};

constexpr size_t kRealOffset = (sizeof(FaultFile) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                               alignof(std::max_align_t);

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* fault = reinterpret_cast<FaultFile*>(file);
  fault->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealOffset);
  fault->log = (flags & SQLITE_OPEN_WAL) != 0;
  sqlite3_vfs* real = TheState().real;
  int rc = real->xOpen(real, name, fault->real, flags, outFlags);
  // Without methods the real file needs no close, nor does this one.
  fault->base.pMethods = fault->real->pMethods != nullptr ? &kMethods : nullptr;
  return rc;
}

}  // namespace

void InstallFaultVfs() {
  State& state = TheState();
  if (state.real != nullptr) return;
  state.real = sqlite3_vfs_find(nullptr);
  static sqlite3_vfs fault;
  fault = *state.real;
  // It passes the unix VFS's shared memory through unchanged, and takes its
  // name, so that the registry still reads the WAL-index header through it
  // (the registry trusts that header from the unix VFS only).
  fault.zName = state.real->zName;
  fault.szOsFile = static_cast<int>(kRealOffset) + state.real->szOsFile;
  fault.xOpen = Open;
  fault.pNext = nullptr;
  sqlite3_vfs_register(&fault, 1);
}

void ArmCrash(CrashPoint point) { TheState().armed = point; }

void OnNextReadLock(std::function<void()> callback) { TheState().onReadLock = std::move(callback); }

bool ParseCrashPoint(const std::string& word, CrashPoint* point) {
  if (word == "before-publish") *point = CrashPoint::kBeforePublish;
  else if (word == "mid-publish") *point = CrashPoint::kMidPublish;
  else if (word == "after-publish") *point = CrashPoint::kAfterPublish;
  else return false;
  return true;
}

}  // namespace ztq::test
