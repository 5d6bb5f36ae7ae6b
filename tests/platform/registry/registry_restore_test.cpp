// A registry restored from a backup, or replaced by a rename, while a process
// keeps its connection: every call answers what the database now holds,
// never a key remembered from before (whose id the restored database may
// have given to another key).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/win32.h"
#include "tests/support/run_program.h"
#include "tests/platform/registry/copy_database.h"
#include "tests/platform/registry/registry_read.h"
#include "tests/support/test_prefix.h"

namespace {

using ztq::test::CopyDatabase;
using ztq::test::RunProgram;

void Add(const std::string& key, const std::string& text) {
  ASSERT_EQ(RunProgram("ztq-reg", {"add", "HKLM\\" + key, "/v", "V", "/d", text, "/f"}).status, 0);
}

// Open, read V, close, as the agent reads a value.
std::string ReadOnce(const char* path, LSTATUS* openStatus = nullptr) {
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key);
  if (openStatus != nullptr) *openStatus = status;
  if (status != ERROR_SUCCESS) return "(no key)";
  std::string text = ztq::test::QueryRegistryText(key, "V");
  RegCloseKey(key);
  return text;
}

// A key made after the backup is gone after its restore, and
// the key made next (which gets the same row ids) is not answered for it.
TEST(RegistryRestore, AKeyRememberedBeforeARestoreIsNotAnsweredFromAKeyThatReusedItsIds) {
  ztq::test::TestPrefix prefix;
  std::string database = prefix.path() + "/registry.db";
  std::string backup = prefix.path() + "/backup.db";
  Add("SOFTWARE\\Kept", "kept");
  ASSERT_TRUE(CopyDatabase(database, backup));

  Add("SOFTWARE\\AfterBackup\\Restored", "made after the backup");
  EXPECT_EQ(ReadOnce("SOFTWARE\\AfterBackup\\Restored"), "made after the backup");

  ASSERT_TRUE(CopyDatabase(backup, database));
  Add("SOFTWARE\\AfterRestore\\Other", "another key");
  LSTATUS open = ERROR_SUCCESS;
  EXPECT_EQ(ReadOnce("SOFTWARE\\AfterBackup\\Restored", &open), "(no key)");
  EXPECT_EQ(open, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadOnce("SOFTWARE\\AfterRestore\\Other"), "another key");
  EXPECT_EQ(ReadOnce("SOFTWARE\\Kept"), "kept");
}

// A restore that brings back a key the process had found before: it is
// found again, with the backup's value.
TEST(RegistryRestore, AKeyPresentInTheBackupAnswersTheBackupsValue) {
  ztq::test::TestPrefix prefix;
  std::string database = prefix.path() + "/registry.db";
  std::string backup = prefix.path() + "/backup.db";
  Add("SOFTWARE\\Both", "at the backup");
  ASSERT_TRUE(CopyDatabase(database, backup));
  ASSERT_EQ(RunProgram("ztq-reg", {"delete", "HKLM\\SOFTWARE\\Both", "/f"}).status, 0);
  Add("SOFTWARE\\Both", "made again");
  EXPECT_EQ(ReadOnce("SOFTWARE\\Both"), "made again");
  ASSERT_TRUE(CopyDatabase(backup, database));
  EXPECT_EQ(ReadOnce("SOFTWARE\\Both"), "at the backup");
}

// VACUUM rewrites the whole file (keeping the rows' ids): every answer stays
// what it was, and keys made afterwards are found.
TEST(RegistryRestore, AVacuumChangesNoAnswer) {
  ztq::test::TestPrefix prefix;
  std::string database = prefix.path() + "/registry.db";
  for (int k = 0; k < 6; ++k) Add("SOFTWARE\\Vacuumed\\K" + std::to_string(k), "value " + std::to_string(k));
  for (int k : {1, 3})
    ASSERT_EQ(RunProgram("ztq-reg", {"delete", "HKLM\\SOFTWARE\\Vacuumed\\K" + std::to_string(k), "/f"}).status, 0);
  for (int k : {0, 2, 4, 5})
    EXPECT_EQ(ReadOnce(("SOFTWARE\\Vacuumed\\K" + std::to_string(k)).c_str()), "value " + std::to_string(k));

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(database.c_str(), &other), SQLITE_OK);
  sqlite3_busy_timeout(other, 5000);
  ASSERT_EQ(sqlite3_exec(other, "VACUUM", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
  sqlite3_close(other);

  for (int k : {0, 2, 4, 5})
    EXPECT_EQ(ReadOnce(("SOFTWARE\\Vacuumed\\K" + std::to_string(k)).c_str()), "value " + std::to_string(k));
  for (int k : {1, 3}) EXPECT_EQ(ReadOnce(("SOFTWARE\\Vacuumed\\K" + std::to_string(k)).c_str()), "(no key)");
  Add("SOFTWARE\\Vacuumed\\K1", "made again");
  EXPECT_EQ(ReadOnce("SOFTWARE\\Vacuumed\\K1"), "made again");
}

// registry.db replaced by a rename: the process notices the new file within
// a second, reads it, and its writes go into it; the old file's journal is
// never mixed into the new one.
TEST(RegistryRestore, ARegistryReplacedByARenameIsReopened) {
  ztq::test::TestPrefix prefix;
  std::string database = prefix.path() + "/registry.db";
  std::string replacement = prefix.path() + "/replacement.db";
  Add("SOFTWARE\\Replaced", "in the new file");
  ASSERT_TRUE(CopyDatabase(database, replacement));
  Add("SOFTWARE\\Replaced", "in the old file");
  Add("SOFTWARE\\OnlyOld", "old");
  EXPECT_EQ(ReadOnce("SOFTWARE\\Replaced"), "in the old file");

  ASSERT_EQ(std::rename(replacement.c_str(), database.c_str()), 0);
  usleep(1100 * 1000);  // the file is looked at once a second at most
  EXPECT_EQ(ReadOnce("SOFTWARE\\Replaced"), "in the new file");
  LSTATUS open = ERROR_SUCCESS;
  EXPECT_EQ(ReadOnce("SOFTWARE\\OnlyOld", &open), "(no key)");
  EXPECT_EQ(open, ERROR_FILE_NOT_FOUND);

  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Replaced", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  const char written[] = "written after";
  ASSERT_EQ(RegSetValueExA(key, "W", 0, REG_SZ, reinterpret_cast<const BYTE*>(written), sizeof written), ERROR_SUCCESS);
  RegCloseKey(key);

  // Another process reads the new file whole, and nothing of the old.
  ztq::test::ProgramRun query = RunProgram("ztq-reg", {"query", "HKLM\\SOFTWARE\\Replaced"});
  EXPECT_EQ(query.status, 0) << query.err;
  EXPECT_NE(query.out.find("in the new file"), std::string::npos) << query.out;
  EXPECT_NE(query.out.find("written after"), std::string::npos) << query.out;
  EXPECT_EQ(query.out.find("in the old file"), std::string::npos) << query.out;
  EXPECT_NE(RunProgram("ztq-reg", {"query", "HKLM\\SOFTWARE\\OnlyOld"}).status, 0);

  sqlite3* check = nullptr;
  ASSERT_EQ(sqlite3_open(database.c_str(), &check), SQLITE_OK);
  sqlite3_stmt* integrity = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(check, "PRAGMA integrity_check", -1, &integrity, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(integrity), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(integrity, 0)), "ok");
  sqlite3_finalize(integrity);
  sqlite3_close(check);
}

// A handle opened before the rename names a key of the old file: it answers
// ERROR_KEY_DELETED, never a key of the new file with the same id.
TEST(RegistryRestore, AHandleOpenedBeforeTheRenameAnswersKeyDeleted) {
  ztq::test::TestPrefix prefix;
  std::string database = prefix.path() + "/registry.db";
  std::string replacement = prefix.path() + "/replacement.db";
  Add("SOFTWARE\\Held", "old");
  ASSERT_TRUE(CopyDatabase(database, replacement));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Held", 0, KEY_READ, &key), ERROR_SUCCESS);
  ASSERT_EQ(std::rename(replacement.c_str(), database.c_str()), 0);
  usleep(1100 * 1000);
  char text[64] = {};
  DWORD size = sizeof text;
  EXPECT_EQ(RegQueryValueExA(key, "V", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(ReadOnce("SOFTWARE\\Held"), "old");
}

}  // namespace
