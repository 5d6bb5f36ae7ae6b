// The registry functions, over the prefix's registry.db (registry_store.h).
//
// Handles are numbers issued by this process and looked up in a table, never
// addresses: a closed, stale or made-up handle answers ERROR_INVALID_HANDLE.
// A handle stays bound to the database it was opened in, so a handle opened
// before ZTQ_PREFIX moved still reaches its own machine; the predefined roots
// always mean the current prefix's. One lock serialises the calls of all
// threads; SQLite's own locking (WAL, busy timeout) orders the processes.
//
// Behaviour of note:
// - Key and value names compare without regard to ASCII case and keep the
//   case they were created with. Subkey paths are separated by backslashes;
//   a leading backslash or an empty part is ERROR_BAD_PATHNAME, a key name
//   part longer than 255 characters ERROR_INVALID_PARAMETER.
// - A registry tree is at most 512 levels deep below its root, as on Windows:
//   a key that would lie deeper is not created (ERROR_FILENAME_EXCED_RANGE).
//   Keys deeper than that, left by an older layer, can still be opened,
//   enumerated and deleted.
// - Access rights given at open are enforced as Win32 does: reading values
//   and RegQueryInfoKeyA need KEY_QUERY_VALUE, writing values KEY_SET_VALUE,
//   enumerating subkeys KEY_ENUMERATE_SUB_KEYS, creating a subkey
//   KEY_CREATE_SUB_KEY. The predefined roots grant everything; there is no
//   per-account security.
// - A key with subkeys is not deleted (ERROR_ACCESS_DENIED), nor a root. A
//   handle to a deleted key answers ERROR_KEY_DELETED.
// - Enumeration follows creation order; a rewritten value keeps its place.
//   Each handle remembers the row it enumerated last, so asking for index
//   i + 1 after index i costs one index step, not a walk over the first i
//   rows: enumerating a key is linear in its size. Any change to the key's
//   values or subkeys (here or in another process) moves its last-write time
//   on, and a remembered row is used only while that time is unchanged.
// - Reads are fresh: each call answers as a read transaction begun at the
//   call would. While nothing has been committed since the connection last
//   read (any process's commit rewrites SQLite's WAL-index header, which
//   every call looks at), the key and value lookups are answered from what
//   that read found, without a transaction (registry_store.h says why that
//   is sound); so is an open of a path found missing. The process's own
//   commit of a value keeps what was found of other keys (one check of
//   PRAGMA data_version then tells that no other connection committed
//   since). After a commit, reading a value costs one read transaction:
//   RegOpenKeyExA finds a path it found before by the key remembered for it
//   (checked by its row, which also starts the read), and the read stays
//   held for the calls on the new handle that follow it at once
//   (RegQueryInfoKeyA, RegQueryValueExA, ...): it ends at the handle's
//   close, at any other registry call of the process, at any write, at any
//   call that finds a commit made since it began, and before any call made
//   1 ms or more after the open. A handle left open with no further call
//   keeps the read (and holds back the database's checkpoint) until the
//   process's next registry call.
// - REG_OPTION_VOLATILE is accepted and treated as non-volatile (the emulated
//   machine never restarts). HKEY_CLASSES_ROOT and HKEY_CURRENT_USER are keys
//   of their own, not views of HKEY_LOCAL_MACHINE or HKEY_USERS.
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/core/monotonic_clock.h"
#include "platform/registry/registry_store.h"
#include "platform/core/win32_api.h"

namespace {

using namespace ztq::platform::registry;

// The layer keeps no security descriptors; RegQueryInfoKeyA reports the size
// of an empty self-relative one.
constexpr DWORD kSecurityDescriptorSize = 20;
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxTreeDepth = 512;
constexpr REGSAM kMaximumAllowed = 0x02000000;

struct OpenKey {
  std::shared_ptr<Database> db;
  KeyId id;
  REGSAM access;
  size_t depth;  // levels below the root
};

// Where a handle's last enumeration stood: index `index` was row `row`, while
// the key's last-write time was `stamp`.
struct EnumCursor {
  std::weak_ptr<Database> db;
  KeyId key = 0;
  int64_t stamp = 0;
  DWORD index = 0;
  int64_t row = 0;
};

struct HandleCursors {
  EnumCursor subkeys;
  EnumCursor values;
};

struct HandleTable {
  std::unordered_map<uintptr_t, OpenKey> open;
  // By handle, the predefined roots included.
  std::unordered_map<uintptr_t, HandleCursors> cursors;
  uintptr_t next = 0x1000;  // never reused within the process
  // The handle whose open holds a read (0: none), its database, since when.
  uintptr_t held = 0;
  std::weak_ptr<Database> heldDb;
  int64_t heldSince = 0;
};

HandleTable& Handles() {
  static HandleTable* table = new HandleTable();
  return *table;
}

constexpr int64_t kHoldNanoseconds = 1000000;

void EndHold() {
  HandleTable& table = Handles();
  if (table.held == 0) return;
  if (std::shared_ptr<Database> db = table.heldDb.lock()) db->EndHeldRead();
  table.held = 0;
  table.heldDb.reset();
}

// At the start of every call: the held read goes on only for a call on the
// handle that holds it, in time, while nothing was committed since it began.
void SettleHold(HKEY handle) {
  HandleTable& table = Handles();
  if (table.held == 0) return;
  if (reinterpret_cast<uintptr_t>(handle) == table.held &&
      ztq::platform::MonotonicNanoseconds() - table.heldSince < kHoldNanoseconds) {
    std::shared_ptr<Database> db = table.heldDb.lock();
    if (db != nullptr && db->HoldingRead() && db->PictureCurrent()) return;
  }
  EndHold();
}

REGSAM EffectiveAccess(REGSAM access) {
  if (access & (GENERIC_ALL | kMaximumAllowed)) access |= KEY_ALL_ACCESS;
  if (access & GENERIC_READ) access |= KEY_READ;
  if (access & GENERIC_WRITE) access |= KEY_WRITE;
  if (access & GENERIC_EXECUTE) access |= KEY_EXECUTE;
  return access;
}

bool PredefinedRoot(HKEY key, KeyId* id) {
  if (key == HKEY_CLASSES_ROOT) *id = kClassesRootId;
  else if (key == HKEY_CURRENT_USER) *id = kCurrentUserId;
  else if (key == HKEY_LOCAL_MACHINE) *id = kLocalMachineId;
  else if (key == HKEY_USERS) *id = kUsersId;
  else if (key == HKEY_CURRENT_CONFIG) *id = kCurrentConfigId;
  else return false;
  return true;
}

// A handle turned into its database and key, with the rights it was opened with.
struct Key {
  std::shared_ptr<Database> db;
  KeyId id = 0;
  REGSAM access = 0;
  size_t depth = 0;
};

LSTATUS Resolve(HKEY handle, REGSAM needed, Key* key) {
  LSTATUS status = ERROR_SUCCESS;
  if (PredefinedRoot(handle, &key->id)) {
    key->db = CurrentDatabase(&status);
    key->access = KEY_ALL_ACCESS;
  } else {
    auto found = Handles().open.find(reinterpret_cast<uintptr_t>(handle));
    if (found == Handles().open.end()) return ERROR_INVALID_HANDLE;
    if (found->second.db == nullptr) return ERROR_KEY_DELETED;  // its registry.db was replaced
    found->second.db = Usable(found->second.db, &status);
    key->db = found->second.db;
    key->id = found->second.id;
    key->access = found->second.access;
    key->depth = found->second.depth;
  }
  if (key->db == nullptr) return status;
  if ((key->access & needed) != needed) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

HKEY IssueHandle(const Key& key, KeyId id, REGSAM access, size_t depth) {
  HandleTable& table = Handles();
  uintptr_t value = table.next;
  table.next += 8;
  table.open.emplace(value, OpenKey{key.db, id, EffectiveAccess(access), depth});
  return reinterpret_cast<HKEY>(value);
}

// The number of parts of a checked path.
size_t DepthOf(std::string_view path) {
  if (path.empty()) return 0;
  size_t parts = 1;
  for (char c : path) parts += c == '\\';
  return parts;
}

// The cursor's row for `index` when the cursor stood at index - 1 of this
// key: the row to continue after, else 0 (enumerate by position).
int64_t RowBefore(const EnumCursor& cursor, const Key& key, DWORD index) {
  if (index == 0 || cursor.index != index - 1 || cursor.key != key.id || cursor.db.lock() != key.db) return 0;
  return cursor.row;
}

void MoveCursor(EnumCursor* cursor, const Key& key, DWORD index, int64_t row, int64_t stamp) {
  cursor->db = key.db;
  cursor->key = key.id;
  cursor->index = index;
  cursor->row = row;
  cursor->stamp = stamp;
}

// One enumeration step over the rows of `key`: through `after` when the
// handle's cursor stands just before `index`, else through `byPosition`.
// Calls `onRow(statement)` on the row found (its column 3 the row id) and
// answers SQLITE_ROW, or answers SQLITE_DONE or an error.
template <typename OnRow>
int EnumStep(Database& db, const Key& key, DWORD index, EnumCursor* cursor, Sql byPosition, Sql after, OnRow onRow) {
  if (int64_t row = RowBefore(*cursor, key, index); row != 0) {
    Statement query = db.Use(after);
    int rc = query.Bind(1, key.id).Bind(2, row).Bind(3, cursor->stamp).Step();
    if (rc == SQLITE_ROW) {
      MoveCursor(cursor, key, index, query.Integer(3), cursor->stamp);
      onRow(query);
      return rc;
    }
    if (rc != SQLITE_DONE) return rc;
    // The end, or the key changed meanwhile: ask by position.
  }
  Statement query = db.Use(byPosition);
  int rc = query.Bind(1, key.id).Bind(2, static_cast<int64_t>(index)).Step();
  if (rc == SQLITE_ROW) {
    MoveCursor(cursor, key, index, query.Integer(3), query.Integer(4));
    onRow(query);
  }
  return rc;
}

HandleCursors& CursorsOf(HKEY handle) { return Handles().cursors[reinterpret_cast<uintptr_t>(handle)]; }

std::string_view NameOf(LPCSTR name) { return name != nullptr ? std::string_view(name) : std::string_view(); }

// Checks a subkey path and drops one trailing backslash.
LSTATUS CheckPath(std::string_view* path) {
  if (!path->empty() && path->back() == '\\') path->remove_suffix(1);
  if (path->empty()) return ERROR_SUCCESS;
  size_t start = 0;
  while (start <= path->size()) {
    size_t end = path->find('\\', start);
    if (end == std::string_view::npos) end = path->size();
    if (end == start) return ERROR_BAD_PATHNAME;
    if (end - start > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

// Calls `visit(part, last)` for each part of a checked, non-empty path until
// it answers something other than ERROR_SUCCESS.
template <typename Visit>
LSTATUS EachPart(std::string_view path, Visit visit) {
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    LSTATUS status = visit(path.substr(start, end - start), end == path.size());
    if (status != ERROR_SUCCESS) return status;
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

// ERROR_SUCCESS with the key's parent, ERROR_KEY_DELETED, or a store failure.
LSTATUS ParentOf(Database& db, KeyId id, KeyId* parent) {
  const Row* row = nullptr;
  int rc = db.Lookup(Sql::kKeyParent, id, {}, &row);
  if (rc == SQLITE_ROW) {
    if (parent != nullptr) *parent = row->Integer(0);
    return ERROR_SUCCESS;
  }
  return rc == SQLITE_DONE ? ERROR_KEY_DELETED : db.Status(rc);
}

LSTATUS FindChild(Database& db, KeyId parent, std::string_view name, KeyId* child) {
  const Row* row = nullptr;
  int rc = db.Lookup(Sql::kFindChild, parent, name, &row);
  if (rc == SQLITE_ROW) {
    *child = row->Integer(0);
    return ERROR_SUCCESS;
  }
  return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : db.Status(rc);
}

// Follows a checked path from `start`. A missing part is ERROR_FILE_NOT_FOUND,
// or ERROR_KEY_DELETED when `start` itself is gone.
LSTATUS FindPath(Database& db, KeyId start, std::string_view path, KeyId* found, KeyId* parent) {
  KeyId current = start;
  KeyId above = 0;
  LSTATUS status;
  if (path.empty()) {
    status = ParentOf(db, start, &above);
  } else {
    status = EachPart(path, [&](std::string_view part, bool) {
      above = current;
      return FindChild(db, current, part, &current);
    });
    if (status == ERROR_FILE_NOT_FOUND && ParentOf(db, start, nullptr) == ERROR_KEY_DELETED) status = ERROR_KEY_DELETED;
  }
  if (status != ERROR_SUCCESS) return status;
  *found = current;
  if (parent != nullptr) *parent = above;
  return ERROR_SUCCESS;
}

LSTATUS TouchKey(Database& db, KeyId id) {
  Statement update = db.Use(Sql::kTouchKey);
  return db.Status(update.Bind(1, id).Bind(2, FileTimeNow()).Step());
}

void StoreFileTime(int64_t ticks, PFILETIME time) {
  if (time == nullptr) return;
  time->dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks));
  time->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
}

// Copies value data as the query functions do: the size always, the bytes
// when a buffer is given and large enough, else ERROR_MORE_DATA with the size
// needed.
LSTATUS CopyData(std::string_view bytes, LPBYTE data, LPDWORD dataSize) {
  if (dataSize == nullptr) return ERROR_SUCCESS;
  DWORD needed = static_cast<DWORD>(bytes.size());
  if (data != nullptr) {
    if (*dataSize < needed) {
      *dataSize = needed;
      return ERROR_MORE_DATA;
    }
    if (needed != 0) std::memcpy(data, bytes.data(), needed);
  }
  *dataSize = needed;
  return ERROR_SUCCESS;
}

// Copies a name with its NUL into a buffer of `*length` characters; on
// success `*length` is the name's length without the NUL.
LSTATUS CopyName(std::string_view name, LPSTR buffer, LPDWORD length) {
  if (name.size() + 1 > *length) return ERROR_MORE_DATA;
  if (!name.empty()) std::memcpy(buffer, name.data(), name.size());
  buffer[name.size()] = '\0';
  *length = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

}  // namespace

extern "C" {

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::string_view path = NameOf(subKey);
  std::lock_guard<std::mutex> guard(RegistryLock());
  EndHold();
  Key parent;
  LSTATUS status = Resolve(key, 0, &parent);
  if (status == ERROR_SUCCESS) status = CheckPath(&path);
  if (status != ERROR_SUCCESS) return status;
  Database& db = *parent.db;
  int64_t remembered = 0;
  KeyId found = path.empty() ? 0 : db.CachedPath(parent.id, path, &remembered);
  if (found != 0) {
    // The key is the one remembered only while the key tree is the same.
    int64_t generation = 0;
    status = db.HoldRead(found);
    if (status == ERROR_SUCCESS && (!db.TreeGeneration(&generation) || generation != remembered)) {
      status = ERROR_KEY_DELETED;
      db.EndHeldRead();
    }
    if (status == ERROR_KEY_DELETED) db.ForgetPath(parent.id, path);  // gone or changed: look again
    if (status != ERROR_SUCCESS) found = 0;
  }
  if (found == 0) {
    // A path found missing stays missing until a commit (making a key is one).
    if (!path.empty() && db.KeptAbsence(parent.id, path, &status)) return status;
    ReadTransaction read(db);
    int64_t generation = 0;
    status = FindPath(db, parent.id, path, &found, nullptr);
    if (status == ERROR_SUCCESS && !path.empty() && db.TreeGeneration(&generation))
      db.RememberPath(parent.id, path, found, generation);
    if ((status == ERROR_FILE_NOT_FOUND || status == ERROR_KEY_DELETED) && !path.empty())
      db.KeepAbsence(parent.id, path, status);
  }
  if (status != ERROR_SUCCESS) return status;
  *result = IssueHandle(parent, found, access, parent.depth + DepthOf(path));
  if (db.HoldingRead()) {
    HandleTable& table = Handles();
    table.held = reinterpret_cast<uintptr_t>(*result);
    table.heldDb = parent.db;
    table.heldSince = ztq::platform::MonotonicNanoseconds();
  }
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR className, DWORD, REGSAM access,
                        const LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
  if (result == nullptr || subKey == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::string_view path(subKey);
  std::lock_guard<std::mutex> guard(RegistryLock());
  EndHold();
  Key parent;
  LSTATUS status = Resolve(key, 0, &parent);
  if (status == ERROR_SUCCESS) status = CheckPath(&path);
  if (status != ERROR_SUCCESS) return status;
  size_t depth = parent.depth + DepthOf(path);
  if (depth > kMaxTreeDepth) return ERROR_FILENAME_EXCED_RANGE;
  Database& db = *parent.db;

  // Most calls find the key there already: no write lock for them.
  KeyId found = 0;
  bool created = false;
  {
    ReadTransaction read(db);
    status = FindPath(db, parent.id, path, &found, nullptr);
  }
  if (status == ERROR_FILE_NOT_FOUND) {
    if ((parent.access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
    WriteTransaction transaction(db);
    status = transaction.status();
    if (status == ERROR_SUCCESS) status = ParentOf(db, parent.id, nullptr);
    KeyId current = parent.id;
    if (status == ERROR_SUCCESS) {
      status = EachPart(path, [&](std::string_view part, bool last) {
        LSTATUS step = FindChild(db, current, part, &current);
        if (step != ERROR_FILE_NOT_FOUND) {
          created = false;
          return step;
        }
        std::string_view keyClass = last ? NameOf(className) : std::string_view();
        Statement insert = db.Use(Sql::kInsertKey);
        insert.Bind(1, current).Bind(2, part).Bind(4, FileTimeNow());
        if (keyClass.empty()) insert.BindNull(3);
        else insert.Bind(3, keyClass);
        step = db.Status(insert.Step());
        if (step != ERROR_SUCCESS) return step;
        KeyId above = current;
        current = db.LastInsertId();
        created = true;
        return TouchKey(db, above);
      });
    }
    if (status == ERROR_SUCCESS) status = transaction.Commit();
    found = current;
  }
  if (status != ERROR_SUCCESS) return status;
  *result = IssueHandle(parent, found, access, depth);
  if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
  KeyId root;
  if (PredefinedRoot(key, &root)) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> guard(RegistryLock());
  EndHold();  // a close ends the held read, whoever holds it
  Handles().cursors.erase(reinterpret_cast<uintptr_t>(key));
  return Handles().open.erase(reinterpret_cast<uintptr_t>(key)) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(RegistryLock());
  SettleHold(key);
  Key target;
  LSTATUS status = Resolve(key, KEY_QUERY_VALUE, &target);
  if (status != ERROR_SUCCESS) return status;
  Database& db = *target.db;
  // A value asked for again (its size first, then its data) is answered
  // from the first reading while nothing has been committed since.
  const Row* row = nullptr;
  int rc = db.Lookup(Sql::kReadValue, target.id, NameOf(valueName), &row);
  if (rc == SQLITE_DONE) {
    status = ParentOf(db, target.id, nullptr);
    return status == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : status;
  }
  if (rc != SQLITE_ROW) return db.Status(rc);
  if (type != nullptr) *type = static_cast<DWORD>(row->Integer(0));
  return CopyData(row->Bytes(1), data, dataSize);
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  if (data == nullptr && dataSize != 0) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(RegistryLock());
  SettleHold(key);
  Key target;
  LSTATUS status = Resolve(key, KEY_SET_VALUE, &target);
  if (status != ERROR_SUCCESS) return status;
  Database& db = *target.db;
  WriteTransaction transaction(db);
  status = transaction.status();
  if (status == ERROR_SUCCESS) status = ParentOf(db, target.id, nullptr);
  if (status == ERROR_SUCCESS) {
    Statement upsert = db.Use(Sql::kUpsertValue);
    upsert.Bind(1, target.id).Bind(2, NameOf(valueName)).Bind(3, static_cast<int64_t>(type)).BindBlob(4, data, dataSize);
    status = db.Status(upsert.Step());
  }
  if (status == ERROR_SUCCESS) status = TouchKey(db, target.id);
  transaction.ChangesOnlyValuesOf(target.id);
  if (status == ERROR_SUCCESS) status = transaction.Commit();
  return status;
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  SettleHold(key);
  Key target;
  LSTATUS status = Resolve(key, KEY_SET_VALUE, &target);
  if (status != ERROR_SUCCESS) return status;
  Database& db = *target.db;
  WriteTransaction transaction(db);
  status = transaction.status();
  if (status == ERROR_SUCCESS) status = ParentOf(db, target.id, nullptr);
  if (status == ERROR_SUCCESS) {
    Statement remove = db.Use(Sql::kDeleteValue);
    status = db.Status(remove.Bind(1, target.id).Bind(2, NameOf(valueName)).Step());
    if (status == ERROR_SUCCESS && db.Changes() == 0) status = ERROR_FILE_NOT_FOUND;
  }
  if (status == ERROR_SUCCESS) status = TouchKey(db, target.id);
  transaction.ChangesOnlyValuesOf(target.id);
  if (status == ERROR_SUCCESS) status = transaction.Commit();
  return status;
}

LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
  std::string_view path(subKey);
  std::lock_guard<std::mutex> guard(RegistryLock());
  SettleHold(key);
  Key start;
  LSTATUS status = Resolve(key, 0, &start);
  if (status == ERROR_SUCCESS) status = CheckPath(&path);
  if (status != ERROR_SUCCESS) return status;
  Database& db = *start.db;
  WriteTransaction transaction(db);
  status = transaction.status();
  KeyId target = 0;
  KeyId parent = 0;
  if (status == ERROR_SUCCESS) status = FindPath(db, start.id, path, &target, &parent);
  if (status == ERROR_SUCCESS && parent == 0) status = ERROR_ACCESS_DENIED;  // a root
  if (status == ERROR_SUCCESS) {
    Statement children = db.Use(Sql::kHasSubkeys);
    int rc = children.Bind(1, target).Step();
    if (rc == SQLITE_ROW) status = ERROR_ACCESS_DENIED;
    else if (rc != SQLITE_DONE) status = db.Status(rc);
  }
  if (status == ERROR_SUCCESS) {
    Statement values = db.Use(Sql::kDeleteKeyValues);
    status = db.Status(values.Bind(1, target).Step());
  }
  if (status == ERROR_SUCCESS) {
    Statement row = db.Use(Sql::kDeleteKey);
    status = db.Status(row.Bind(1, target).Step());
  }
  if (status == ERROR_SUCCESS) status = TouchKey(db, parent);
  if (status == ERROR_SUCCESS) status = transaction.Commit();
  return status;
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD, LPSTR className,
                      LPDWORD classLength, PFILETIME lastWriteTime) {
  if (name == nullptr || nameLength == nullptr || (className != nullptr && classLength == nullptr))
    return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(RegistryLock());
  SettleHold(key);
  Key parent;
  LSTATUS status = Resolve(key, KEY_ENUMERATE_SUB_KEYS, &parent);
  if (status != ERROR_SUCCESS) return status;
  Database& db = *parent.db;
  int rc = EnumStep(db, parent, index, &CursorsOf(key).subkeys, Sql::kEnumKey, Sql::kEnumKeyAfter,
                    [&](Statement& query) {
                      std::string_view subkey = query.Text(0);
                      std::string_view keyClass = query.IsNull(1) ? std::string_view() : query.Text(1);
                      if (subkey.size() + 1 > *nameLength ||
                          (className != nullptr && keyClass.size() + 1 > *classLength)) {
                        status = ERROR_MORE_DATA;
                        return;
                      }
                      CopyName(subkey, name, nameLength);
                      if (className != nullptr) CopyName(keyClass, className, classLength);
                      else if (classLength != nullptr) *classLength = static_cast<DWORD>(keyClass.size());
                      StoreFileTime(query.Integer(2), lastWriteTime);
                    });
  if (rc == SQLITE_DONE) {
    status = ParentOf(db, parent.id, nullptr);
    return status == ERROR_SUCCESS ? ERROR_NO_MORE_ITEMS : status;
  }
  if (rc != SQLITE_ROW) return db.Status(rc);
  return status;
}

LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameLength, LPDWORD, LPDWORD type,
                      LPBYTE data, LPDWORD dataSize) {
  if (valueName == nullptr || valueNameLength == nullptr || (data != nullptr && dataSize == nullptr))
    return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(RegistryLock());
  SettleHold(key);
  Key target;
  LSTATUS status = Resolve(key, KEY_QUERY_VALUE, &target);
  if (status != ERROR_SUCCESS) return status;
  Database& db = *target.db;
  int rc = EnumStep(db, target, index, &CursorsOf(key).values, Sql::kEnumValue, Sql::kEnumValueAfter,
                    [&](Statement& query) {
                      status = CopyName(query.Text(0), valueName, valueNameLength);
                      if (status != ERROR_SUCCESS) return;
                      if (type != nullptr) *type = static_cast<DWORD>(query.Integer(1));
                      status = CopyData(query.Blob(2), data, dataSize);
                    });
  if (rc == SQLITE_DONE) {
    status = ParentOf(db, target.id, nullptr);
    return status == ERROR_SUCCESS ? ERROR_NO_MORE_ITEMS : status;
  }
  if (rc != SQLITE_ROW) return db.Status(rc);
  return status;
}

LSTATUS RegQueryInfoKeyA(HKEY key, LPSTR className, LPDWORD classLength, LPDWORD, LPDWORD subKeys,
                         LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength,
                         LPDWORD maxValueLength, LPDWORD securityDescriptorSize, PFILETIME lastWriteTime) {
  if (className != nullptr && classLength == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(RegistryLock());
  SettleHold(key);
  Key target;
  LSTATUS status = Resolve(key, KEY_QUERY_VALUE, &target);
  if (status != ERROR_SUCCESS) return status;
  Database& db = *target.db;
  // Without subkey figures asked for, a lighter statement answers.
  bool valuesOnly = subKeys == nullptr && maxSubKeyLength == nullptr && maxClassLength == nullptr;
  const Row* row = nullptr;
  int rc = db.Lookup(valuesOnly ? Sql::kKeyValueInfo : Sql::kKeyInfo, target.id, {}, &row);
  if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
  if (rc != SQLITE_ROW) return db.Status(rc);
  const Row& query = *row;
  std::string_view keyClass = query.IsNull(0) ? std::string_view() : query.Bytes(0);
  if (className != nullptr) {
    if (keyClass.size() + 1 > *classLength) {
      *classLength = static_cast<DWORD>(keyClass.size());
      return ERROR_MORE_DATA;
    }
    CopyName(keyClass, className, classLength);
  } else if (classLength != nullptr) {
    *classLength = static_cast<DWORD>(keyClass.size());
  }
  auto put = [](LPDWORD out, int64_t value) {
    if (out != nullptr) *out = static_cast<DWORD>(value);
  };
  StoreFileTime(query.Integer(1), lastWriteTime);
  int valueColumns = valuesOnly ? 2 : 5;
  if (!valuesOnly) {
    put(subKeys, query.Integer(2));
    put(maxSubKeyLength, query.Integer(3));
    put(maxClassLength, query.Integer(4));
  }
  put(values, query.Integer(valueColumns));
  put(maxValueNameLength, query.Integer(valueColumns + 1));
  put(maxValueLength, query.Integer(valueColumns + 2));
  put(securityDescriptorSize, kSecurityDescriptorSize);
  return ERROR_SUCCESS;
}

}  // extern "C"
