#include "platform/registry/registry_rows.h"

#include <sqlite3.h>

#include <functional>

namespace ztq::platform::registry {
namespace {

// A service reads the same few values again and again; what does not fit is
// read from the database as before.
constexpr size_t kMaxRows = 256;
constexpr size_t kMaxBytes = 64 * 1024;
constexpr size_t kMaxRowBytes = 4096;

}  // namespace

bool Row::Fill(sqlite3_stmt* statement, bool found) {
  found_ = found;
  nulls_ = 0;
  bytesColumn_ = -1;
  bytes_.clear();
  if (!found) return true;
  int columns = sqlite3_column_count(statement);
  if (columns > kMaxColumns) return false;
  for (int column = 0; column < columns; ++column) {
    numbers_[column] = 0;
    switch (sqlite3_column_type(statement, column)) {
      case SQLITE_INTEGER:
        numbers_[column] = sqlite3_column_int64(statement, column);
        break;
      case SQLITE_NULL:
        nulls_ |= 1u << column;
        break;
      case SQLITE_TEXT:
      case SQLITE_BLOB: {
        if (bytesColumn_ >= 0) return false;
        bytesColumn_ = column;
        // The blob form gives the bytes of either type without conversion.
        const void* data = sqlite3_column_blob(statement, column);
        int size = sqlite3_column_bytes(statement, column);
        if (data != nullptr && size > 0) bytes_.assign(static_cast<const char*>(data), static_cast<size_t>(size));
        break;
      }
      default:
        return false;  // no statement of the registry answers a real number
    }
  }
  return true;
}

void Row::FillNumber(int64_t value) {
  found_ = true;
  nulls_ = 0;
  bytesColumn_ = -1;
  bytes_.clear();
  numbers_[0] = value;
}

size_t RowCache::Hash::operator()(const RowKey& key) const {
  size_t hash = std::hash<std::string_view>()(key.name);
  hash ^= std::hash<int64_t>()(key.id) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  return hash ^ static_cast<size_t>(key.statement);
}

const Row* RowCache::Find(const RowKey& key) const {
  auto found = rows_.find(key);
  return found != rows_.end() ? &found->second : nullptr;
}

void RowCache::Keep(const RowKey& key, const Row& row) {
  size_t size = row.size() + key.name.size();
  if (size > kMaxRowBytes + sizeof(Row)) return;
  if (auto found = rows_.find(key); found != rows_.end()) {
    bytes_ -= found->second.size() + key.name.size();
    rows_.erase(found);
  }
  if (rows_.size() >= kMaxRows || bytes_ + size > kMaxBytes) Clear();
  rows_.emplace(StoredKey{key.statement, key.id, std::string(key.name)}, row);
  bytes_ += size;
}

void RowCache::ForgetId(int64_t id) {
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (it->first.id == id) {
      bytes_ -= it->second.size() + it->first.name.size();
      it = rows_.erase(it);
    } else {
      ++it;
    }
  }
}

void RowCache::Clear() {
  rows_.clear();
  bytes_ = 0;
}

}  // namespace ztq::platform::registry
