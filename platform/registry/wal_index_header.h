// The WAL-index header of an SQLite database in WAL mode: the first 48 bytes
// of its shared-memory (-shm) file, which every commit rewrites (a counter
// that moves on with each transaction, the number of committed frames, the
// checksum of the last one, the salts that change when the log restarts).
// Two headers that are equal describe the same committed database, so a
// connection that finds the header as it was can tell that nothing was
// committed since, without taking a lock. Internal to the platform layer.
//
// What of SQLite this relies on, all of it described in SQLite's "WAL-mode
// File Format" page (the wal-index header) and its VFS interface, none of it
// a promise of the public API:
// - the unix VFS keeps the WAL-index of a WAL-mode database in the -shm
//   file, mapped by every process in regions of 32 KiB (xShmMap), with
//   xShmBarrier as its memory barrier; any other VFS gives no file here;
// - a region, once mapped, stays mapped where it is until the connection
//   leaves WAL mode or closes (xShmUnmap), as SQLite's own reads assume;
// - region 0 begins with two copies of the 48-byte header, native byte
//   order, format version 3007000, an "initialised" byte at offset 12 and a
//   checksum of bytes 0-39 in bytes 40-47;
// - a writer updates the second copy, then the first, so that a reader that
//   reads the first, then the second, and finds them equal read one whole;
// - every commit changes the header (its change counter, frame count, frame
//   checksum; a restarted log its salts), so an unchanged header means no
//   commit since.
// A header that cannot be read or trusted only costs the caller its fast
// way: it then asks SQLite as usual. The registry's tests check it against
// commits, checkpoints and killed writers of other processes.
#pragma once

#include <cstdint>

struct sqlite3;
struct sqlite3_file;

namespace ztq::platform::registry {

struct WalIndexHeader {
  uint32_t words[12] = {};
  bool operator==(const WalIndexHeader&) const = default;
};

// The main database file of `db`, through which its header is read; null
// when the connection's VFS is not the unix VFS or the file offers no shared
// memory.
sqlite3_file* WalIndexFile(sqlite3* db);

// Reads the header as SQLite's own readers do: the first copy, a memory
// barrier, the second copy. False, leaving `header` unspecified, whenever it
// cannot be trusted: no mapping yet, the two copies differ (a writer is
// between them, or died there), not initialised, another format version, a
// wrong checksum. `file` must be a database file whose connection is in WAL
// mode and has read it at least once (SQLite has mapped the region then).
bool ReadWalIndexHeader(sqlite3_file* file, WalIndexHeader* header);

// The same reads for one connection's file, with region 0 mapped once: the
// mapping stays while the connection is open (SQLite's own connection keeps
// the same pointer for its reads), so later reads go straight to it.
class WalIndexReader {
 public:
  WalIndexReader() = default;
  explicit WalIndexReader(sqlite3_file* file) : file_(file) {}
  bool usable() const { return file_ != nullptr; }
  // ReadWalIndexHeader(file, header).
  bool Read(WalIndexHeader* header);
  // ReadWalIndexHeader(file, &now) && now == kept, for a `kept` that was
  // read whole and trusted: two equal copies equal to it need no checksum.
  bool Still(const WalIndexHeader& kept);

 private:
  const volatile uint32_t* Region();
  sqlite3_file* file_ = nullptr;
  const volatile uint32_t* region_ = nullptr;
};

}  // namespace ztq::platform::registry
