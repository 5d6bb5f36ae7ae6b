// The WAL-index header is read only where SQLite's unix VFS keeps it in the
// shared -shm file; on any other VFS the registry asks SQLite as usual.
#include "platform/registry/wal_index_header.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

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

}  // namespace
}  // namespace ztq::platform::registry
