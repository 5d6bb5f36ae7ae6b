#include "platform/registry/registry_store.h"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>

#include "platform/registry/machine_seed.h"
#include "platform/prefix/prefix.h"
#include "platform/prefix/prefix_variable.h"
#include "platform/core/monotonic_clock.h"
#include "platform/core/process_generation.h"
#include "platform/core/test_control.h"

namespace ztq::platform::registry {
namespace {

// Several processes (the SNMP service, event raisers, ztq-reg) write at once;
// a writer waits this long for another's transaction to end.
constexpr int kBusyTimeoutMs = 15000;

constexpr int kSchemaVersion = 1;

// How long a connection whose file was replaced waits for other processes'
// reads before it empties the old file's journal.
constexpr int kReplacedCheckpointWaitMs = 2000;

// Names compare without regard to ASCII case (COLLATE NOCASE) and keep their
// case. Rows are enumerated in id order, which is creation order; updating a
// value keeps its row and so its place.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS registry_schema(version INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS registry_keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER NOT NULL,
  name TEXT NOT NULL COLLATE NOCASE,
  class TEXT,
  last_write INTEGER NOT NULL,
  UNIQUE(parent, name));
CREATE INDEX IF NOT EXISTS registry_keys_by_parent ON registry_keys(parent, id);
CREATE TABLE IF NOT EXISTS registry_values(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  key INTEGER NOT NULL,
  name TEXT NOT NULL COLLATE NOCASE,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, name));
CREATE INDEX IF NOT EXISTS registry_values_by_key ON registry_values(key, id);
CREATE TABLE IF NOT EXISTS registry_tree(generation INTEGER NOT NULL);
INSERT INTO registry_tree(generation) SELECT random() WHERE NOT EXISTS (SELECT 1 FROM registry_tree);
CREATE TRIGGER IF NOT EXISTS registry_key_made AFTER INSERT ON registry_keys
  BEGIN UPDATE registry_tree SET generation = random(); END;
CREATE TRIGGER IF NOT EXISTS registry_key_deleted AFTER DELETE ON registry_keys
  BEGIN UPDATE registry_tree SET generation = random(); END;
)sql";

struct RootRow {
  KeyId id;
  const char* name;
};
constexpr RootRow kRoots[] = {
    {kClassesRootId, "HKEY_CLASSES_ROOT"}, {kCurrentUserId, "HKEY_CURRENT_USER"},
    {kLocalMachineId, "HKEY_LOCAL_MACHINE"}, {kUsersId, "HKEY_USERS"},
    {kCurrentConfigId, "HKEY_CURRENT_CONFIG"},
};

const char* const kStatementText[] = {
    // kFindChild
    "SELECT id FROM registry_keys WHERE parent = ?1 AND name = ?2",
    // kKeyParent
    "SELECT parent FROM registry_keys WHERE id = ?1",
    // kInsertKey
    "INSERT INTO registry_keys(parent, name, class, last_write) VALUES(?1, ?2, ?3, ?4)",
    // kTouchKey: the time moves on with every write, even within one clock tick.
    "UPDATE registry_keys SET last_write = max(?2, last_write + 1) WHERE id = ?1",
    // kHasSubkeys
    "SELECT 1 FROM registry_keys WHERE parent = ?1 LIMIT 1",
    // kDeleteKeyValues
    "DELETE FROM registry_values WHERE key = ?1",
    // kDeleteKey
    "DELETE FROM registry_keys WHERE id = ?1",
    // kEnumKey: by position, which costs a walk over the rows before it.
    "SELECT name, class, last_write, id, (SELECT last_write FROM registry_keys WHERE id = ?1)"
    " FROM registry_keys WHERE parent = ?1 ORDER BY id LIMIT 1 OFFSET ?2",
    // kEnumKeyAfter: the row after a known one, while the parent is unchanged
    // (every change of its subkeys moves its last_write on).
    "SELECT name, class, last_write, id FROM registry_keys"
    " WHERE parent = ?1 AND id > ?2 AND (SELECT last_write FROM registry_keys WHERE id = ?1) = ?3"
    " ORDER BY id LIMIT 1",
    // kKeyInfo: one statement, so one consistent snapshot. Lengths are bytes.
    "SELECT k.class, k.last_write,"
    " (SELECT count(*) FROM registry_keys c WHERE c.parent = k.id),"
    " (SELECT coalesce(max(length(CAST(c.name AS BLOB))), 0) FROM registry_keys c WHERE c.parent = k.id),"
    " (SELECT coalesce(max(length(CAST(c.class AS BLOB))), 0) FROM registry_keys c WHERE c.parent = k.id),"
    " (SELECT count(*) FROM registry_values v WHERE v.key = k.id),"
    " (SELECT coalesce(max(length(CAST(v.name AS BLOB))), 0) FROM registry_values v WHERE v.key = k.id),"
    " (SELECT coalesce(max(length(v.data)), 0) FROM registry_values v WHERE v.key = k.id)"
    " FROM registry_keys k WHERE k.id = ?1",
    // kReadValue
    "SELECT type, data FROM registry_values WHERE key = ?1 AND name = ?2",
    // kUpsertValue: an existing value keeps the case of its name and its place.
    "INSERT INTO registry_values(key, name, type, data) VALUES(?1, ?2, ?3, ?4)"
    " ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data",
    // kDeleteValue
    "DELETE FROM registry_values WHERE key = ?1 AND name = ?2",
    // kEnumValue: by position.
    "SELECT name, type, data, id, (SELECT last_write FROM registry_keys WHERE id = ?1)"
    " FROM registry_values WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2",
    // kEnumValueAfter: the row after a known one, while the key is unchanged.
    "SELECT name, type, data, id FROM registry_values"
    " WHERE key = ?1 AND id > ?2 AND (SELECT last_write FROM registry_keys WHERE id = ?1) = ?3"
    " ORDER BY id LIMIT 1",
    // kKeyValueInfo: RegQueryInfoKeyA when no subkey figure is asked for.
    "SELECT k.class, k.last_write, count(v.id), coalesce(max(length(CAST(v.name AS BLOB))), 0),"
    " coalesce(max(length(v.data)), 0)"
    " FROM registry_keys k LEFT JOIN registry_values v ON v.key = k.id WHERE k.id = ?1 GROUP BY k.id",
    // kHoldKey
    "SELECT parent FROM registry_keys WHERE id = ?1",
    // kTreeGeneration
    "SELECT generation FROM registry_tree LIMIT 1",
    // kDataVersion
    "PRAGMA data_version",
    // kBegin
    "BEGIN",
    // kCommit
    "COMMIT",
};
static_assert(sizeof(kStatementText) / sizeof(kStatementText[0]) == static_cast<size_t>(Sql::kCount));

// The connections of this process, by file; the current prefix's is held.
struct Connections {
  std::map<std::string, std::weak_ptr<Database>> byFile;
  bool haveCurrent = false;
  bool environmentSet = false;
  std::string environment;
  std::shared_ptr<Database> current;
};

Connections& TheConnections() {
  static Connections* connections = new Connections();  // lives until exit, after every static user
  return *connections;
}

std::shared_ptr<Database> ConnectionFor(const std::string& file, LSTATUS* status) {
  Connections& connections = TheConnections();
  auto found = connections.byFile.find(file);
  if (found != connections.byFile.end()) {
    if (std::shared_ptr<Database> db = found->second.lock()) {
      if (db->Inherited())
        db->Abandon();
      else if (!db->Replaced())
        return db;
    }
  }
  std::shared_ptr<Database> db = Database::Open(file, status);
  if (db != nullptr) connections.byFile[file] = db;
  return db;
}

// The kept answers of paths that do not exist, among the rows under a
// lookup number of no statement's.
constexpr int kAbsentPath = static_cast<int>(Sql::kCount);

// ZtqTestRegistryWork's count.
std::atomic<uint64_t> registryWork{0};

// Adds the steps `statement` made since it was last counted to the count.
void CountWork(sqlite3_stmt* statement) {
  registryWork.fetch_add(static_cast<uint64_t>(sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 1)),
                         std::memory_order_relaxed);
}

}  // namespace

std::mutex& RegistryLock() {
  // Held across fork, so that a child never starts with the lock taken by a
  // thread that does not exist there.
  static std::mutex* lock = [] {
    auto* created = new std::mutex();
    pthread_atfork([] { RegistryLock().lock(); }, [] { RegistryLock().unlock(); }, [] { RegistryLock().unlock(); });
    return created;
  }();
  return *lock;
}

// Statement.

Statement::~Statement() {
  if (statement_ != nullptr) {
    CountWork(statement_);
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
}

Statement& Statement::Bind(int index, int64_t value) {
  sqlite3_bind_int64(statement_, index, value);
  return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
  sqlite3_bind_text(statement_, index, text.data() != nullptr ? text.data() : "", static_cast<int>(text.size()),
                    SQLITE_STATIC);
  return *this;
}

Statement& Statement::BindBlob(int index, const void* data, size_t size) {
  // A zero-length blob bound from a null pointer would be NULL, not empty.
  if (size == 0)
    sqlite3_bind_zeroblob(statement_, index, 0);
  else
    sqlite3_bind_blob64(statement_, index, data, size, SQLITE_STATIC);
  return *this;
}

Statement& Statement::BindNull(int index) {
  sqlite3_bind_null(statement_, index);
  return *this;
}

int Statement::Step() { return sqlite3_step(statement_); }

int64_t Statement::Integer(int column) const { return sqlite3_column_int64(statement_, column); }

bool Statement::IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

std::string_view Statement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  int size = sqlite3_column_bytes(statement_, column);
  return text != nullptr ? std::string_view(text, static_cast<size_t>(size)) : std::string_view("", 0);
}

std::string_view Statement::Blob(int column) const {
  const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
  int size = sqlite3_column_bytes(statement_, column);
  return data != nullptr ? std::string_view(data, static_cast<size_t>(size)) : std::string_view("", 0);
}

// Database.

Database::~Database() {
  if (abandoned_ || retired_ || Inherited()) return;  // the parent process's connection: leave it be
  EndHeldRead();
  for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
  sqlite3_close(db_);
}

void Database::Retire() {
  EndHeldRead();
  for (sqlite3_stmt*& statement : statements_) {
    sqlite3_finalize(statement);
    statement = nullptr;
  }
  sqlite3_close(db_);
  db_ = nullptr;
  walIndex_ = WalIndexReader();
  DropRows();
  paths_.clear();
  pathCount_ = 0;
  retired_ = true;
}

bool Database::Replaced() {
  constexpr int64_t kCheckEveryMs = 1000;
  if (retired_) return true;
  int64_t now = MonotonicMilliseconds();
  if (now - checkedAtMs_ < kCheckEveryMs || InTransaction()) return false;
  checkedAtMs_ = now;
  struct stat st {};
  if (stat(file_.c_str(), &st) != 0 || (st.st_dev == device_ && st.st_ino == inode_)) return false;
  std::fprintf(stderr, "ztqagent: registry %s was replaced; opening the new file\n", file_.c_str());
  // The journal (registry.db-wal) is found by name: the old file's last
  // writes in it would be read as the new file's. They are moved into the old
  // file and the journal emptied before the connection closes (SQLite itself
  // leaves the journal of a moved file alone).
  EndHeldRead();
  sqlite3_busy_timeout(db_, kReplacedCheckpointWaitMs);
  int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  if (rc != SQLITE_OK)
    std::fprintf(stderr, "ztqagent: registry %s: the old file's journal could not be emptied (%s)\n", file_.c_str(),
                 sqlite3_errstr(rc));
  Retire();
  return true;
}

bool Database::TreeGeneration(int64_t* generation) {
  const Row* row = nullptr;
  if (Lookup(Sql::kTreeGeneration, 0, std::string_view(), &row) != SQLITE_ROW || row->IsNull(0)) return false;
  *generation = row->Integer(0);
  return true;
}

bool Database::Inherited() const { return generation_ != ProcessGeneration(); }

KeyId Database::CachedPath(KeyId start, std::string_view path, int64_t* generation) const {
  auto below = paths_.find(start);
  if (below == paths_.end()) return 0;
  auto found = below->second.find(path);
  if (found == below->second.end()) return 0;
  *generation = found->second.generation;
  return found->second.id;
}

void Database::RememberPath(KeyId start, std::string_view path, KeyId id, int64_t generation) {
  constexpr size_t kMaxPaths = 1024;  // the keys a process reads again and again are few
  if (pathCount_ >= kMaxPaths) {
    paths_.clear();
    pathCount_ = 0;
  }
  if (paths_[start].insert_or_assign(std::string(path), PathEntry{id, generation}).second) ++pathCount_;
}

void Database::ForgetPath(KeyId start, std::string_view path) {
  auto below = paths_.find(start);
  if (below == paths_.end()) return;
  auto found = below->second.find(path);
  if (found == below->second.end()) return;
  below->second.erase(found);
  --pathCount_;
}

void Database::DropRows() {
  rows_.Clear();
  rowsValid_ = false;
  afterOwnCommit_ = false;
}

bool Database::PictureCurrent() {
  if (!rowsValid_) return false;
  if (afterOwnCommit_ ? ConfirmOwnCommit() : walIndex_.Still(rowsHeader_)) return true;
  DropRows();
  return false;
}

int Database::DataVersion(int64_t* version) {
  Statement query = Use(Sql::kDataVersion);
  int rc = query.Step();
  if (rc == SQLITE_ROW) *version = query.Integer(0);
  return rc;
}

bool Database::ConfirmOwnCommit() {
  afterOwnCommit_ = false;
  // Its own read transaction: a read under way has its picture already.
  if (InTransaction() || holding_ || tracking_ || ownCommits_ != commitsOfKeptRows_) return false;
  WalIndexHeader now;
  int64_t version = 0;
  if (!walIndex_.Read(&now) || DataVersion(&version) != SQLITE_ROW || version != dataVersion_) return false;
  // The pragma's read began between the two header reads, at `now`.
  if (!walIndex_.Still(now)) return false;
  rowsHeader_ = now;
  return true;
}

void Database::BeginOwnWrite() {
  ownWriteKeeps_ = false;
  if (!rowsValid_) return;
  // Under the write lock: the header now is the one the transaction starts from.
  int64_t version = 0;
  bool read = DataVersion(&version) == SQLITE_ROW;
  bool fromKept = afterOwnCommit_ ? ownCommits_ == commitsOfKeptRows_ && version == dataVersion_
                                  : walIndex_.Still(rowsHeader_);
  if (!read || !fromKept) {
    DropRows();
    return;
  }
  ownWriteKeeps_ = true;
  dataVersion_ = version;
  commitsAtOwnWrite_ = ownCommits_;
}

void Database::EndOwnWrite(bool committed, KeyId changedKey) {
  if (!ownWriteKeeps_) return;
  ownWriteKeeps_ = false;
  if (!committed) {
    if (ownCommits_ != commitsAtOwnWrite_) DropRows();  // nothing should have been committed
    return;
  }
  if (changedKey == 0 || ownCommits_ != commitsAtOwnWrite_ + 1) {
    DropRows();
    return;
  }
  rows_.ForgetId(changedKey);
  afterOwnCommit_ = true;
  commitsOfKeptRows_ = ownCommits_;
}

void Database::BeginTrackedRead() {
  // Rows kept across an own commit are confirmed before the read begins.
  bool current = PictureCurrent();
  tracking_ = true;
  if (current) return;
  WalIndexHeader now;
  if (!walIndex_.Read(&now)) {
    DropRows();
    return;
  }
  rows_.Clear();
  rowsHeader_ = now;
  rowsValid_ = true;
}

void Database::EndTrackedRead() {
  if (!tracking_) return;
  tracking_ = false;
  // The rows kept during the read are the picture at rowsHeader_ only if no
  // commit came between the header read before it and this one.
  if (!rowsValid_) return;
  if (walIndex_.Still(rowsHeader_)) return;
  DropRows();
}

bool Database::KeptAbsence(KeyId start, std::string_view path, LSTATUS* status) {
  if (InCallersTransaction() || !PictureCurrent()) return false;
  const Row* kept = rows_.Find(RowKey{kAbsentPath, start, path});
  if (kept == nullptr) return false;
  *status = static_cast<LSTATUS>(kept->Integer(0));
  return true;
}

void Database::KeepAbsence(KeyId start, std::string_view path, LSTATUS status) {
  if (!tracking_ || !rowsValid_) return;
  Row row;
  row.FillNumber(static_cast<int64_t>(status));
  rows_.Keep(RowKey{kAbsentPath, start, path}, row);
}

int Database::Lookup(Sql which, KeyId id, std::string_view name, const Row** row) {
  bool named = which == Sql::kFindChild || which == Sql::kReadValue;
  RowKey key{static_cast<int>(which), id, named ? name : std::string_view()};
  if (!InCallersTransaction()) {
    if (PictureCurrent()) {
      if (const Row* kept = rows_.Find(key)) {
        *row = kept;
        return kept->found() ? SQLITE_ROW : SQLITE_DONE;
      }
    } else if (holding_) {
      EndHeldRead();  // its picture is older than the registry now
    }
  }
  ReadTransaction read(*this);
  Statement query = Use(which);
  query.Bind(1, id);
  if (named) query.Bind(2, name);
  int rc = query.Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return rc;
  if (!scratch_.Fill(query.handle(), rc == SQLITE_ROW)) return SQLITE_INTERNAL;
  // The answer is the scratch row: the end of the read may drop the kept one.
  *row = &scratch_;
  if (tracking_ && rowsValid_) rows_.Keep(key, scratch_);
  return rc;
}

LSTATUS Database::HoldRead(KeyId id) {
  EndHeldRead();
  RowKey key{static_cast<int>(Sql::kKeyParent), id, std::string_view()};
  bool callers = InTransaction();
  if (!callers && PictureCurrent()) {
    if (const Row* kept = rows_.Find(key)) return kept->found() ? ERROR_SUCCESS : ERROR_KEY_DELETED;
  }
  if (!callers) BeginTrackedRead();
  sqlite3_stmt* hold = statements_[static_cast<int>(Sql::kHoldKey)];
  sqlite3_bind_int64(hold, 1, id);
  int rc = sqlite3_step(hold);
  if ((rc == SQLITE_ROW || rc == SQLITE_DONE) && tracking_ && rowsValid_ && scratch_.Fill(hold, rc == SQLITE_ROW))
    rows_.Keep(key, scratch_);
  if (rc == SQLITE_ROW) {
    holding_ = true;
    return ERROR_SUCCESS;
  }
  sqlite3_reset(hold);
  EndTrackedRead();
  return rc == SQLITE_DONE ? ERROR_KEY_DELETED : Status(rc);
}

void Database::EndHeldRead() {
  if (!holding_) return;
  holding_ = false;
  sqlite3_stmt* hold = statements_[static_cast<int>(Sql::kHoldKey)];
  CountWork(hold);
  sqlite3_reset(hold);
  EndTrackedRead();
}

bool Database::InTransaction() const { return db_ != nullptr && sqlite3_get_autocommit(db_) == 0; }

int Database::Changes() const { return sqlite3_changes(db_); }

int64_t Database::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }

LSTATUS Database::Status(int rc) {
  switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return ERROR_SUCCESS;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      break;
  }
  // Each distinct failure is reported once per process: a broken database
  // must not flood the log of a service that asks on every request.
  std::string message = file_ + ": " + (db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
  static std::set<std::string>* reported = new std::set<std::string>();
  if (reported->insert(message).second) std::fprintf(stderr, "ztqagent: registry %s\n", message.c_str());
  switch (rc & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return ERROR_BADDB;
    case SQLITE_CANTOPEN:
      return ERROR_CANTOPEN;
    default:
      return ERROR_REGISTRY_IO_FAILED;
  }
}

LSTATUS Database::Execute(const char* sql) { return Status(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }

LSTATUS Database::Prepare() {
  for (int i = 0; i < static_cast<int>(Sql::kCount); ++i) {
    int rc = sqlite3_prepare_v3(db_, kStatementText[i], -1, SQLITE_PREPARE_PERSISTENT, &statements_[i], nullptr);
    if (rc != SQLITE_OK) return Status(rc);
  }
  return ERROR_SUCCESS;
}

// The database and its journal files are the service account's alone: an
// account that could open them could also hold a lock on them, and so stall
// every registry call of the service. The database is made 0600 before SQLite
// opens it (SQLite gives its -wal and -shm files the database's mode), and
// files of an older, more open layout are closed up when this account owns
// them. A link in their place is never followed.
static void KeepDatabaseFilesPrivate(const std::string& file) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (*suffix == '\0' ? O_CREAT : 0);
    int fd = open((file + suffix).c_str(), flags, 0600);
    if (fd < 0) continue;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) != 0)
      fchmod(fd, st.st_mode & 0700);
    close(fd);
  }
}

std::shared_ptr<Database> Database::Open(const std::string& file, LSTATUS* status) {
  // SQLite's count of its memory in use takes a global mutex on every
  // allocation; nothing here reads it. (Refused, harmlessly, when SQLite was
  // started already.)
  static const int memoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)memoryStatistics;
  std::shared_ptr<Database> db(new Database());
  db->file_ = file;
  db->generation_ = ProcessGeneration();
  KeepDatabaseFilesPrivate(file);
  int rc = sqlite3_open_v2(file.c_str(), &db->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    *status = db->Status(rc);
    return nullptr;
  }
  sqlite3_busy_timeout(db->db_, kBusyTimeoutMs);
  sqlite3_commit_hook(
      db->db_,
      [](void* self) {
        ++static_cast<Database*>(self)->ownCommits_;
        return 0;  // the commit goes on
      },
      db.get());
  std::string journalMode;
  LSTATUS result = db->Status(sqlite3_exec(
      db->db_, "PRAGMA journal_mode=WAL",
      [](void* mode, int columns, char** values, char**) {
        if (columns > 0 && values[0] != nullptr) *static_cast<std::string*>(mode) = values[0];
        return 0;
      },
      &journalMode, nullptr));
  if (result == ERROR_SUCCESS) result = db->Execute("PRAGMA synchronous=NORMAL");
  if (result == ERROR_SUCCESS) {
    WriteTransaction schema(*db);
    result = schema.status();
    if (result == ERROR_SUCCESS) result = db->Execute(kSchema);
    if (result == ERROR_SUCCESS) {
      char sql[200];
      std::snprintf(sql, sizeof sql,
                    "INSERT INTO registry_schema(version) SELECT %d WHERE NOT EXISTS (SELECT 1 FROM registry_schema)",
                    kSchemaVersion);
      result = db->Execute(sql);
    }
    bool created = result == ERROR_SUCCESS && db->Changes() == 1;  // this connection made the database
    for (const RootRow& root : kRoots) {
      if (result != ERROR_SUCCESS) break;
      char sql[200];
      std::snprintf(sql, sizeof sql,
                    "INSERT OR IGNORE INTO registry_keys(id, parent, name, class, last_write) VALUES(%lld, 0, '%s', NULL, %lld)",
                    static_cast<long long>(root.id), root.name, static_cast<long long>(FileTimeNow()));
      result = db->Execute(sql);
    }
    if (result == ERROR_SUCCESS) result = db->Prepare();
    // A new machine is a fresh installation (machine_seed.h), seeded in the
    // transaction that creates it: no process ever sees it half made.
    if (result == ERROR_SUCCESS && created && SeedNewMachines()) {
      std::string::size_type slash = file.find_last_of('/');
      result = SeedNewMachine(*db, slash == std::string::npos ? std::string(".") : file.substr(0, slash));
    }
    if (result == ERROR_SUCCESS) result = schema.Commit();
  }
  if (result != ERROR_SUCCESS) {
    *status = result;
    return nullptr;
  }
  // The schema's transaction has mapped the WAL-index: from now on its
  // header can be read. In any other journal mode reads always ask SQLite.
  if (journalMode == "wal") db->walIndex_ = WalIndexReader(WalIndexFile(db->db_));
  struct stat opened {};
  if (stat(file.c_str(), &opened) == 0) {
    db->device_ = opened.st_dev;
    db->inode_ = opened.st_ino;
  }
  db->checkedAtMs_ = MonotonicMilliseconds();
  *status = ERROR_SUCCESS;
  return db;
}

// Which database.

std::shared_ptr<Database> CurrentDatabase(LSTATUS* status) {
  Connections& connections = TheConnections();
  const char* environment = PrefixVariable();
  bool same = connections.haveCurrent && connections.environmentSet == (environment != nullptr) &&
              (environment == nullptr || connections.environment == environment);
  if (same && connections.current != nullptr && !connections.current->Inherited() &&
      !connections.current->Replaced()) {
    *status = ERROR_SUCCESS;
    return connections.current;
  }
  std::string prefix = PrefixDirectory();
  if (prefix.empty()) {
    *status = ERROR_CANTOPEN;
    return nullptr;
  }
  std::shared_ptr<Database> db = ConnectionFor(prefix + "/registry.db", status);
  if (db == nullptr) return nullptr;
  connections.haveCurrent = true;
  connections.environmentSet = environment != nullptr;
  connections.environment = environment != nullptr ? environment : "";
  connections.current = db;
  return db;
}

std::shared_ptr<Database> Usable(const std::shared_ptr<Database>& db, LSTATUS* status) {
  if (!db->Inherited() && db->Replaced()) {  // its keys are not the new file's
    *status = ERROR_KEY_DELETED;
    return nullptr;
  }
  if (!db->Inherited()) {
    *status = ERROR_SUCCESS;
    return db;
  }
  return ConnectionFor(db->file(), status);
}

// Transactions.

WriteTransaction::WriteTransaction(Database& db) : db_(db) {
  db_.EndHeldRead();
  nested_ = db_.InTransaction();
  status_ = db_.Execute(nested_ ? "SAVEPOINT registry_write" : "BEGIN IMMEDIATE");
  open_ = status_ == ERROR_SUCCESS;
  if (open_ && !nested_) db_.BeginOwnWrite();
}

WriteTransaction::~WriteTransaction() {
  if (!open_) return;
  if (nested_) {
    db_.Execute("ROLLBACK TO registry_write");
    db_.Execute("RELEASE registry_write");
  } else {
    db_.Execute("ROLLBACK");
    db_.EndOwnWrite(false, 0);
  }
}

LSTATUS WriteTransaction::Commit() {
  if (!open_) return status_;
  status_ = db_.Execute(nested_ ? "RELEASE registry_write" : "COMMIT");
  if (status_ == ERROR_SUCCESS) {
    open_ = false;
    if (!nested_) db_.EndOwnWrite(true, changedKey_);
  }
  return status_;
}

ReadTransaction::ReadTransaction(Database& db) : db_(db) {
  if (db_.InTransaction() || db_.HoldingRead()) return;
  db_.BeginTrackedRead();
  Statement begin = db_.Use(Sql::kBegin);
  open_ = begin.Step() == SQLITE_DONE;
  if (!open_) db_.EndTrackedRead();
}

ReadTransaction::~ReadTransaction() {
  if (!open_) return;
  {
    Statement commit = db_.Use(Sql::kCommit);
    commit.Step();
  }
  db_.EndTrackedRead();
}

int64_t FileTimeNow() {
  constexpr int64_t kEpochOffset = 116444736000000000LL;  // 1601 to 1970 in 100 ns
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return kEpochOffset + static_cast<int64_t>(now.tv_sec) * 10000000 + now.tv_nsec / 100;
}

}  // namespace ztq::platform::registry

extern "C" unsigned long long ZtqTestRegistryWork(void) {
  return ztq::platform::registry::registryWork.load(std::memory_order_relaxed);
}
