// platform/registry/: the registry: the Reg* calls (registry.cpp) over a store
// in SQLite (registry_store.*), its row cache and WAL-index check, the seed of
// a new machine and the transactions of the tools.
//
// The registry's storage: one SQLite database per prefix (registry.db), one
// connection per process and database, with its prepared statements kept for
// the life of the connection. Internal to the platform layer; the Reg*
// functions (registry.cpp) are its only users.
//
// Every function here expects the caller to hold RegistryLock(): the
// connection and its statements are shared by every thread of the process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/registry/registry_rows.h"
#include "platform/registry/wal_index_header.h"
#include "platform/core/win32_types.h"

struct sqlite3;
struct sqlite3_file;
struct sqlite3_stmt;

namespace ztq::platform::registry {

using KeyId = int64_t;

// The predefined roots are rows with fixed ids.
constexpr KeyId kClassesRootId = 1;
constexpr KeyId kCurrentUserId = 2;
constexpr KeyId kLocalMachineId = 3;
constexpr KeyId kUsersId = 4;
constexpr KeyId kCurrentConfigId = 6;

// The one lock of the registry in this process.
std::mutex& RegistryLock();

// The statements, prepared once per connection.
enum class Sql {
  kFindChild,       // (parent, name) -> id
  kKeyParent,       // (id) -> parent (no row: no such key)
  kInsertKey,       // (parent, name, class, last_write)
  kTouchKey,        // (id, now)
  kHasSubkeys,      // (id) -> 1
  kDeleteKeyValues, // (id)
  kDeleteKey,       // (id)
  kEnumKey,         // (parent, index) -> name, class, last_write, id, parent's last_write
  kEnumKeyAfter,    // (parent, id, parent's last_write) -> name, class, last_write, id
  kKeyInfo,         // (id) -> class, last_write, subkeys, max subkey name, max class, values, max value name, max data
  kReadValue,       // (key, name) -> type, data
  kUpsertValue,     // (key, name, type, data)
  kDeleteValue,     // (key, name)
  kEnumValue,       // (key, index) -> name, type, data, id, key's last_write
  kEnumValueAfter,  // (key, id, key's last_write) -> name, type, data, id
  kKeyValueInfo,    // (id) -> class, last_write, values, max value name, max data
  kHoldKey,         // (id) -> parent: stepped and left open while a read is held
  kTreeGeneration,  // () -> generation of the key tree
  kDataVersion,     // () -> PRAGMA data_version: moves on with other connections' commits
  kBegin,           // a deferred (read) transaction
  kCommit,
  kCount
};

// A prepared statement borrowed for one use: reset and unbound when the
// scope ends. Text and blobs are bound without copying, so what is bound must
// outlive the scope.
class Statement {
 public:
  explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, int64_t value);
  Statement& Bind(int index, std::string_view text);
  Statement& BindBlob(int index, const void* data, size_t size);
  Statement& BindNull(int index);
  // SQLITE_ROW, SQLITE_DONE, or an error code.
  int Step();
  int64_t Integer(int column) const;
  bool IsNull(int column) const;
  std::string_view Text(int column) const;
  // The column's bytes: data() is non-null even for an empty blob.
  std::string_view Blob(int column) const;
  sqlite3_stmt* handle() const { return statement_; }

 private:
  sqlite3_stmt* statement_;
};

// One connection to one prefix's registry.db.
//
// Reads answered without the database. Every read must see what a read
// transaction started at that moment would see, yet a read transaction in
// WAL mode costs two fcntl calls (SQLite's read-mark lock). So the single-row
// lookups (Lookup) are kept, with the WAL-index header (wal_index_header.h)
// read just before the read transaction that found them began and again
// after it; when the two are equal nothing was committed in between, and the
// rows are exactly the database as it stood at that header. A later lookup
// reads the header again and answers from the kept rows while it is still
// that header: nothing has been committed since, so a read transaction begun
// now would find the same. Any commit, from any process, rewrites the header
// before it returns, and no two commits leave the same header (its counter
// moves on with each, the salts with each restart of the log, and it holds
// the checksum of the last frame); a writer that dies before that has
// committed nothing that SQLite's own readers see either, and one that dies
// while writing it leaves two copies that differ. So the rows are dropped,
// and the database asked, whenever the header differs, cannot be read, or
// its copies disagree; and always in a transaction a caller opened (which
// may hold its own uncommitted changes). The same test keeps a held read
// (HoldRead) only while its picture is the registry's.
//
// The connection's own commit of a value also rewrites the header, yet need
// not cost the rows of other keys. The write transaction holds SQLite's
// write lock from BEGIN IMMEDIATE to its commit, so when the header read just
// after BEGIN IMMEDIATE is still the kept one, the transaction starts from
// the kept rows and only its own changes follow; the rows of the key whose
// values it wrote are dropped and the others kept. The header that commit
// leaves cannot be read under the lock, so the first use afterwards asks
// PRAGMA data_version, which, as SQLite's PRAGMA documentation says, "will
// be different if changes were committed to the database by any other
// connection in the interim" and "is unchanged for changes committed on the
// same database connection": when it is the value read inside the write
// transaction, no other connection has committed since that transaction
// began, and the rows describe the header read just before the pragma (and
// unchanged just after it). A commit of any other transaction of this
// connection (counted by the commit hook, called for every commit, as
// sqlite3_commit_hook's documentation says) drops the rows instead.
class Database {
 public:
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens (and on first use creates) the database file. Null and a Win32
  // result on failure.
  static std::shared_ptr<Database> Open(const std::string& file, LSTATUS* status);

  const std::string& file() const { return file_; }
  Statement Use(Sql which) { return Statement(statements_[static_cast<int>(which)]); }
  // A single-row lookup: kKeyParent, kKeyInfo or kKeyValueInfo of key `id`,
  // kFindChild or kReadValue of key `id` and `name`. SQLITE_ROW with the row
  // or SQLITE_DONE (no row), `*row` valid until the connection is used again;
  // or an error. Kept and answered again as the class comment says.
  int Lookup(Sql which, KeyId id, std::string_view name, const Row** row);
  // True when the kept rows, and a held read, show the registry as it is
  // now; else drops the rows.
  bool PictureCurrent();
  // What a lookup of `path` below `start` answered when the path does not
  // exist (ERROR_FILE_NOT_FOUND, or ERROR_KEY_DELETED when `start` is gone),
  // kept with the rows and so valid under the same rule: while the header
  // is the one it was found at, so the key tree's generation is too (a key
  // made or deleted by anyone is a commit; the own commits that keep the
  // rows change values only). False when nothing is kept for it.
  bool KeptAbsence(KeyId start, std::string_view path, LSTATUS* status);
  // Keeps that answer, when the read it was found in is one of the layer's own.
  void KeepAbsence(KeyId start, std::string_view path, LSTATUS status);
  // A Win32 result for an SQLite result code; reports unexpected failures
  // on standard error.
  LSTATUS Status(int rc);
  // Plain SQL without results (transactions).
  LSTATUS Execute(const char* sql);
  bool InTransaction() const;
  // Rows changed by the last statement.
  int Changes() const;
  int64_t LastInsertId() const;
  // True in a child process that inherited this connection by fork: it must
  // not be used there (nor closed, which would disturb the parent's locks).
  bool Inherited() const;
  void Abandon() { abandoned_ = true; }

  // Keys found by path: the key that `path` (as written) named below `start`,
  // with the generation of the key tree it was found at. Keys are never
  // renamed or moved, and every key made or deleted gives the tree a new
  // random generation (a trigger of the schema, so every writer's), so while
  // the generation is the one remembered the path names the same key. A
  // restore from a backup brings back the backup's generation, which differs
  // from one remembered since unless no key was made or deleted since the
  // backup (then the keys, ids and all, are as they were). The existence of
  // the key's row alone says nothing: ids made after the backup are given
  // again after its restore.
  KeyId CachedPath(KeyId start, std::string_view path, int64_t* generation) const;
  void RememberPath(KeyId start, std::string_view path, KeyId id, int64_t generation);
  void ForgetPath(KeyId start, std::string_view path);
  // The key tree's generation as a read begun now sees it; false when it
  // cannot be read (a database of an older layout restored over this one):
  // then no path is remembered.
  bool TreeGeneration(int64_t* generation);

  // Whether registry.db is no longer the file this connection opened
  // (replaced by a rename, device and inode differ; looked at no more than
  // once a second, and never inside a transaction). A replaced connection is
  // closed at once (so that it leaves the journal files of the new one alone)
  // and stays closed: its handles answer ERROR_KEY_DELETED.
  bool Replaced();
  bool retired() const { return retired_; }

  // A held read: the read transaction (one read lock) that a check of key
  // `id` opens stays open, by a statement left unfinished, until
  // EndHeldRead, so that the calls that follow read in it without taking the
  // lock again. ERROR_SUCCESS when the key exists (the read is then held),
  // ERROR_KEY_DELETED when it does not, or a store failure.
  // When the kept rows show the key as current, it answers from them and
  // holds nothing.
  LSTATUS HoldRead(KeyId id);
  void EndHeldRead();
  bool HoldingRead() const { return holding_; }

 private:
  friend class ReadTransaction;
  friend class WriteTransaction;
  Database() = default;
  LSTATUS Prepare();
  // Around a read transaction of the layer's own: the header before it began
  // and after it ended.
  void BeginTrackedRead();
  void EndTrackedRead();
  // In a transaction a caller opened (not one of the layer's reads).
  bool InCallersTransaction() const { return InTransaction() && !tracking_; }
  // Around the store's own write transaction (the outermost one), which
  // keeps the rows across its commit when it changed only the values of
  // `changedKey` (0: anything), as the class comment says.
  void BeginOwnWrite();
  void EndOwnWrite(bool committed, KeyId changedKey);
  // After such a commit: whether the database is still the one this
  // connection committed, by a read of PRAGMA data_version; then the rows
  // describe the header as it is now.
  bool ConfirmOwnCommit();
  int DataVersion(int64_t* version);
  void DropRows();

  std::string file_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statements_[static_cast<int>(Sql::kCount)] = {};
  unsigned long generation_ = 0;  // ProcessGeneration() of the process that opened it
  bool holding_ = false;
  // By start key, then by path; looked up without making a string.
  struct PathHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  struct PathEntry {
    KeyId id;
    int64_t generation;
  };
  std::unordered_map<KeyId, std::unordered_map<std::string, PathEntry, PathHash, std::equal_to<>>> paths_;
  size_t pathCount_ = 0;
  bool abandoned_ = false;
  // The file as opened, and when it was last compared with the path's.
  void Retire();
  dev_t device_ = 0;
  ino_t inode_ = 0;
  int64_t checkedAtMs_ = 0;
  bool retired_ = false;
  // The header is read only in WAL mode, once SQLite has mapped it.
  WalIndexReader walIndex_;
  // The kept rows and the header they were read at (valid: rows_ describe it).
  RowCache rows_;
  WalIndexHeader rowsHeader_;
  bool rowsValid_ = false;
  // A tracked read in progress: begun at rowsHeader_.
  bool tracking_ = false;
  // Rows kept across this connection's own commit (see Database's comment):
  // valid for the database as that commit left it, whose header is not
  // known until ConfirmOwnCommit; dataVersion_ is PRAGMA data_version as the
  // write transaction began, ownCommits_ counts this connection's commits
  // (commit hook), so that no commit of a caller's transaction passes for it.
  bool afterOwnCommit_ = false;
  bool ownWriteKeeps_ = false;
  int64_t dataVersion_ = 0;
  uint64_t ownCommits_ = 0;
  uint64_t commitsAtOwnWrite_ = 0;
  uint64_t commitsOfKeptRows_ = 0;  // ownCommits_ as that commit left it
  Row scratch_;  // a lookup's answer that is not kept
};

// The database of the current prefix ($ZTQ_PREFIX is looked at on every
// call; a changed prefix opens that prefix's database). Null and a Win32
// result when it cannot be opened.
std::shared_ptr<Database> CurrentDatabase(LSTATUS* status);
// `db` again when it is still usable in this process, else a fresh
// connection to the same file (after a fork).
std::shared_ptr<Database> Usable(const std::shared_ptr<Database>& db, LSTATUS* status);

// A write transaction: BEGIN IMMEDIATE at the outermost level (so that the
// write lock is taken, waiting out other processes, before anything is read),
// a savepoint inside an open transaction. Rolled back unless committed. A
// held read ends first: a write always starts from the latest picture.
class WriteTransaction {
 public:
  explicit WriteTransaction(Database& db);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  LSTATUS status() const { return status_; }
  // The transaction changes nothing but the values of `key` (and its last
  // write time): the connection's kept rows of other keys stay valid across
  // its commit.
  void ChangesOnlyValuesOf(KeyId key) { changedKey_ = key; }
  LSTATUS Commit();

 private:
  Database& db_;
  bool nested_ = false;
  bool open_ = false;
  KeyId changedKey_ = 0;
  LSTATUS status_ = ERROR_SUCCESS;
};

// A read transaction around several statements of one call: one read lock
// (one pair of file locks) for all of them, and one consistent picture.
// Inside an open transaction or a held read it does nothing.
class ReadTransaction {
 public:
  explicit ReadTransaction(Database& db);
  ~ReadTransaction();
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  Database& db_;
  bool open_ = false;
};

// The current time as a FILETIME count (100 ns since 1601).
int64_t FileTimeNow();

}  // namespace ztq::platform::registry
