#include "tests/platform/registry/copy_database.h"

#include <sqlite3.h>

namespace ztq::test {

bool CopyDatabase(const std::string& from, const std::string& to) {
  sqlite3* source = nullptr;
  sqlite3* destination = nullptr;
  bool copied = false;
  if (sqlite3_open(from.c_str(), &source) == SQLITE_OK && sqlite3_open(to.c_str(), &destination) == SQLITE_OK) {
    sqlite3_busy_timeout(destination, 5000);
    if (sqlite3_backup* backup = sqlite3_backup_init(destination, "main", source, "main")) {
      copied = sqlite3_backup_step(backup, -1) == SQLITE_DONE;
      copied = sqlite3_backup_finish(backup) == SQLITE_OK && copied;
    }
  }
  sqlite3_close(destination);
  sqlite3_close(source);
  return copied;
}

}  // namespace ztq::test
