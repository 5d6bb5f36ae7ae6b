// The WAL-index header is read only where SQLite's unix VFS keeps it in the
// shared -shm file; on any other VFS the registry asks SQLite as usual.
#include "platform/registry/wal_index_header.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <random>
#include <string>

#include "tests/support/test_prefix.h"

namespace ztq::platform::registry {
namespace {

sqlite3* OpenInWalMode(const std::string& path, const char* vfs) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1); SELECT * FROM t;", nullptr,
               nullptr, nullptr);
  return db;
}

TEST(WalIndexHeader, ReadOnlyThroughTheUnixVfs) {
  ztq::test::TemporaryDirectory directory;
  sqlite3* shared = OpenInWalMode(directory.path() + "/shared.db", "unix");
  ASSERT_NE(shared, nullptr);
  sqlite3_file* file = WalIndexFile(shared);
  ASSERT_NE(file, nullptr);
  WalIndexHeader before;
  ASSERT_TRUE(ReadWalIndexHeader(file, &before));
  sqlite3_exec(shared, "INSERT INTO t VALUES(2)", nullptr, nullptr, nullptr);
  WalIndexHeader after;
  ASSERT_TRUE(ReadWalIndexHeader(file, &after));
  EXPECT_FALSE(before == after) << "a commit changes the header";
  sqlite3_close(shared);

  // unix-excl keeps the WAL-index in the process's own memory.
  if (sqlite3_vfs_find("unix-excl") == nullptr) GTEST_SKIP() << "no unix-excl VFS in this SQLite";
  sqlite3* exclusive = OpenInWalMode(directory.path() + "/exclusive.db", "unix-excl");
  ASSERT_NE(exclusive, nullptr);
  EXPECT_EQ(WalIndexFile(exclusive), nullptr);
  sqlite3_close(exclusive);
}

// The connection's reader, which maps the region once and compares without
// the checksum, against a fresh ReadWalIndexHeader after each step of a
// generated run of another connection's commits, checkpoints (some of which
// restart the log) and reads: both always tell the same.
TEST(WalIndexHeader, TheConnectionsReaderAnswersAsAFreshRead) {
  const char* replay = std::getenv("ZTQ_WAL_INDEX_SEED");
  unsigned seed = replay != nullptr && *replay != '\0' ? static_cast<unsigned>(std::stoul(replay)) : 20270105u;
  SCOPED_TRACE("seed " + std::to_string(seed) + " (ZTQ_WAL_INDEX_SEED=" + std::to_string(seed) + ")");
  std::mt19937 random(seed);
  ztq::test::TemporaryDirectory directory;
  std::string path = directory.path() + "/shared.db";
  sqlite3* reading = OpenInWalMode(path, "unix");
  sqlite3* writing = OpenInWalMode(path, "unix");
  ASSERT_NE(reading, nullptr);
  ASSERT_NE(writing, nullptr);
  sqlite3_file* file = WalIndexFile(reading);
  ASSERT_NE(file, nullptr);
  WalIndexReader reader(file);
  WalIndexHeader kept;
  ASSERT_TRUE(reader.Read(&kept));
  int changes = 0;
  for (int step = 0; step < 400; ++step) {
    switch (random() % 4) {
      case 0: sqlite3_exec(writing, "INSERT INTO t VALUES(3)", nullptr, nullptr, nullptr); break;
      case 1: sqlite3_exec(writing, "PRAGMA wal_checkpoint(RESTART)", nullptr, nullptr, nullptr); break;
      case 2: sqlite3_exec(reading, "SELECT count(*) FROM t", nullptr, nullptr, nullptr); break;
      default: break;
    }
    WalIndexHeader fresh;
    bool read = ReadWalIndexHeader(file, &fresh);
    ASSERT_EQ(reader.Still(kept), read && fresh == kept) << "step " << step;
    WalIndexHeader now;
    ASSERT_EQ(reader.Read(&now), read) << "step " << step;
    if (!read) continue;
    ASSERT_TRUE(now == fresh) << "step " << step;
    if (!(now == kept)) ++changes;
    kept = now;
  }
  EXPECT_GT(changes, 50) << "the run committed";
  sqlite3_close(writing);
  sqlite3_close(reading);
}

}  // namespace
}  // namespace ztq::platform::registry
