// What the registry's single-row lookups found (a key's row, a child by
// name, a value, a key's figures), and a small cache of them for one
// connection. Internal to the platform layer; registry_store.h says when the
// cache may answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3_stmt;

namespace ztq::platform::registry {

// One lookup's answer: no row, or the row's columns: numbers and nulls, and
// at most one text or blob.
class Row {
 public:
  static constexpr int kMaxColumns = 8;

  // The row `statement` stands on (found), or none. False when the row has
  // more columns or more texts than a Row holds.
  bool Fill(sqlite3_stmt* statement, bool found);
  // A found row of one number.
  void FillNumber(int64_t value);
  bool found() const { return found_; }
  int64_t Integer(int column) const { return numbers_[column]; }
  bool IsNull(int column) const { return (nulls_ >> column) & 1; }
  // The text or blob column's bytes; empty for any other column.
  std::string_view Bytes(int column) const { return column == bytesColumn_ ? std::string_view(bytes_) : std::string_view(); }
  size_t size() const { return sizeof(Row) + bytes_.size(); }

 private:
  bool found_ = false;
  unsigned nulls_ = 0;
  int bytesColumn_ = -1;
  int64_t numbers_[kMaxColumns] = {};
  std::string bytes_;
};

// Which lookup with which arguments (a statement, a key id, a name or
// nothing).
struct RowKey {
  int statement;
  int64_t id;
  std::string_view name;
};

// Answers by lookup, bounded: past its row or byte budget it is emptied
// whole and starts again; a row too large for it is not kept.
class RowCache {
 public:
  const Row* Find(const RowKey& key) const;
  // Keeps a copy of `row` under `key`, unless it is too large to keep.
  void Keep(const RowKey& key, const Row& row);
  // Drops every row kept under key id `id`, of any lookup.
  void ForgetId(int64_t id);
  void Clear();
  bool empty() const { return rows_.empty(); }

 private:
  struct StoredKey {
    int statement;
    int64_t id;
    std::string name;
  };
  struct Hash {
    using is_transparent = void;
    size_t operator()(const RowKey& key) const;
    size_t operator()(const StoredKey& key) const { return (*this)(RowKey{key.statement, key.id, key.name}); }
  };
  struct Equal {
    using is_transparent = void;
    static RowKey View(const StoredKey& key) { return RowKey{key.statement, key.id, key.name}; }
    static RowKey View(const RowKey& key) { return key; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      RowKey x = View(a), y = View(b);
      return x.statement == y.statement && x.id == y.id && x.name == y.name;
    }
  };
  std::unordered_map<StoredKey, Row, Hash, Equal> rows_;
  size_t bytes_ = 0;
};

}  // namespace ztq::platform::registry
