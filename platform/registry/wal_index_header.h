// The WAL-index header of an SQLite database in WAL mode: the first 48 bytes
// of its shared-memory (-shm) file, which every commit rewrites (a counter
// that moves on with each transaction, the number of committed frames, the
// checksum of the last one, the salts that change when the log restarts).
// Two headers that are equal describe the same committed database, so a
// connection that finds the header as it was can tell that nothing was
// committed since, without taking a lock. Internal to the platform layer.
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
// when the file offers no shared memory.
sqlite3_file* WalIndexFile(sqlite3* db);

// Reads the header as SQLite's own readers do: the first copy, a memory
// barrier, the second copy. False, leaving `header` unspecified, whenever it
// cannot be trusted: no mapping yet, the two copies differ (a writer is
// between them, or died there), not initialised, another format version, a
// wrong checksum. `file` must be a database file whose connection is in WAL
// mode and has read it at least once (SQLite has mapped the region then).
bool ReadWalIndexHeader(sqlite3_file* file, WalIndexHeader* header);

}  // namespace ztq::platform::registry
