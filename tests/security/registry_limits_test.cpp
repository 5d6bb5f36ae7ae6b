// Hostile registry shapes: keys deeper than a registry tree goes and keys with
// thousands of values, through the Reg* calls and through ztq-reg. Deep
// trees end with a clear refusal or success, never a crash; wide keys cost
// work in proportion to their size (counted, never timed).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry/registry_admin.h"
#include "platform/core/test_control.h"
#include "platform/win32.h"
#include "tests/support/run_program.h"
#include "tests/support/test_prefix.h"
#include "tools/reg/registry_ops.h"

namespace {

using ztq::test::TestPrefix;

using RegRun = ztq::test::ProgramRun;

// Runs ztq-reg as a program apart from this test, so what it reads and writes meets this process
// only through the registry and files.
RegRun Reg(const std::vector<std::string>& args) { return ztq::test::RunProgram("ztq-reg", args); }

// Builds a relative path of that many keys all named k: 3 gives k\k\k, 0 gives the empty string.
std::string Chain(int levels) {
  std::string path;
  for (int i = 0; i < levels; ++i) path += (i == 0 ? "" : "\\") + std::string("k");
  return path;
}

// The result of the call goes to the caller through status, and an open handle is the caller's to
// close. Missing keys along the path are created too, which is how one call makes a whole chain.
HKEY Create(HKEY parent, const std::string& path, LSTATUS* status) {
  HKEY key = nullptr;
  *status = RegCreateKeyExA(parent, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  return key;
}

// Looks below HKEY_LOCAL_MACHINE. Any failure to open counts as absent, not only a key that was
// not found.
bool Exists(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// A chain of `levels` keys below HKLM\SOFTWARE\Deep, written into the
// database directly, as an older layer (which had no depth limit) left it.
void WriteLegacyChain(const TestPrefix& prefix, int levels) {
  // Deep is made through the registry calls first, so that the database and the row the chain
  // hangs from exist before the SQL below looks it up by name.
  LSTATUS status;
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Deep", &status));
  ASSERT_EQ(status, ERROR_SUCCESS);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((prefix.path() + "/registry.db").c_str(), &db), SQLITE_OK);
  // Another connection may hold the database locked; wait up to 10 s for it instead of failing at
  // once.
  sqlite3_busy_timeout(db, 10000);
  // The recursive query counts i from 1 to levels and gives key i the id 1000000 + i, clear of the
  // ids in use. Key 1 hangs from Deep, each later one from the id before it. With levels 3:
  // 1000001 under Deep, 1000002 under 1000001, 1000003 under 1000002, and the value v on 1000003.
  // Type 1 is REG_SZ, and X'7800' is "x" with its terminating null.
  std::string sql =
      "WITH RECURSIVE chain(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM chain WHERE i < " + std::to_string(levels) +
      ") INSERT INTO registry_keys(id, parent, name, class, last_write)"
      " SELECT 1000000 + i, CASE WHEN i = 1 THEN (SELECT id FROM registry_keys WHERE name = 'Deep')"
      " ELSE 1000000 + i - 1 END, 'k', NULL, 0 FROM chain;"
      " INSERT INTO registry_values(key, name, type, data) VALUES(1000000 + " + std::to_string(levels) +
      ", 'v', 1, X'7800');";
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// Gives -1 when the database cannot be opened or queried, so a failure is not taken for an empty
// table. The table name is joined into the text because SQL parameters cannot stand for
// identifiers.
long CountRows(const TestPrefix& prefix, const char* table) {
  sqlite3* db = nullptr;
  long count = -1;
  if (sqlite3_open((prefix.path() + "/registry.db").c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* query = nullptr;
    std::string sql = std::string("SELECT count(*) FROM ") + table;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr) == SQLITE_OK && sqlite3_step(query) == SQLITE_ROW)
      count = sqlite3_column_int(query, 0);
    sqlite3_finalize(query);
  }
  // SQLite wants the handle closed even when opening it failed.
  sqlite3_close(db);
  return count;
}

// The limit counts from the root, not from the handle a path starts at: 500 + 12 is exactly 512
// and passes, while 500 + 13 is 513 and is refused although the path itself is short.
TEST(RegistryDepth, KeysLieAtMost512LevelsBelowTheirRoot) {
  TestPrefix prefix;
  struct Case {
    int below;  // levels of the key the path starts at
    int levels;  // levels of the path
    LSTATUS expected;
  } cases[] = {
      {0, 512, ERROR_SUCCESS},
      {0, 513, ERROR_FILENAME_EXCED_RANGE},
      {500, 12, ERROR_SUCCESS},
      {500, 13, ERROR_FILENAME_EXCED_RANGE},
      {512, 1, ERROR_FILENAME_EXCED_RANGE},
  };
  for (const Case& c : cases) {
    LSTATUS status;
    HKEY start = HKEY_LOCAL_MACHINE;
    if (c.below > 0) {
      start = Create(HKEY_LOCAL_MACHINE, Chain(c.below), &status);
      ASSERT_EQ(status, ERROR_SUCCESS);
    }
    // The leading x is itself one level, hence levels - 1 below it. It also keeps the new path
    // apart from the chain of k keys that leads to the start key.
    HKEY key = Create(start, "x\\" + Chain(c.levels - 1), &status);
    EXPECT_EQ(status, c.expected) << c.below << " + " << c.levels;
    if (status == ERROR_SUCCESS) RegCloseKey(key);
    // Only a key opened by this loop is closed; the predefined root is not.
    if (start != HKEY_LOCAL_MACHINE) RegCloseKey(start);
  }
  EXPECT_FALSE(Exists("x\\" + Chain(512))) << "a refused key leaves nothing behind";
}

TEST(RegistryDepth, ADeepImportIsRefusedAndA512LevelTreeGoesThroughEveryCommand) {
  TestPrefix prefix;
  std::string deep = prefix.path() + "/deep.reg";
  // The temporary stream is destroyed at the end of the statement, so the file is complete before
  // ztq-reg reads it.
  std::ofstream(deep) << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\" << Chain(20000) << "]\r\n\"v\"=\"x\"\r\n";
  EXPECT_EQ(Reg({"import", deep}).status, 1);
  // Not even the first level of the refused path may remain.
  EXPECT_FALSE(Exists("SOFTWARE\\k"));

  std::string fits = prefix.path() + "/fits.reg";
  // SOFTWARE is a level too: 1 + 511 reaches the limit of 512 exactly.
  std::ofstream(fits) << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\" << Chain(511) << "]\r\n\"v\"=\"x\"\r\n";
  ASSERT_EQ(Reg({"import", fits}).status, 0);
  RegRun query = Reg({"query", "HKLM\\SOFTWARE\\k", "/s"});
  EXPECT_EQ(query.status, 0);
  EXPECT_NE(query.out.find("HKEY_LOCAL_MACHINE\\SOFTWARE\\" + Chain(511) + "\n    v    REG_SZ    x\n"),
            std::string::npos);
  std::string exported = prefix.path() + "/exported.reg";
  EXPECT_EQ(Reg({"export", "HKLM\\SOFTWARE\\k", exported, "/y"}).status, 0);
  // The tree is deleted before the import below, so finding the deepest key afterwards shows that
  // the export carried every level.
  EXPECT_EQ(Reg({"delete", "HKLM\\SOFTWARE\\k", "/f"}).status, 0);
  EXPECT_FALSE(Exists("SOFTWARE\\k"));
  EXPECT_EQ(Reg({"import", exported}).status, 0) << "the export reads back";
  EXPECT_TRUE(Exists("SOFTWARE\\" + Chain(511)));
}

// A 20,000-level key left by an older layer: the walks that would print or
// write it refuse it clearly, and it can still be deleted.
TEST(RegistryDepth, ALegacyKeyOf20000LevelsIsRefusedByQueryAndExportAndDeleted) {
  TestPrefix prefix;
  LSTATUS status;
  // SOFTWARE must exist before the count, or its own row would be added to the difference. What
  // follows then adds Deep and 20,000 keys below it, 20,001 rows.
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE", &status));
  long keysBefore = CountRows(prefix, "registry_keys");
  WriteLegacyChain(prefix, 20000);
  ASSERT_EQ(CountRows(prefix, "registry_keys"), keysBefore + 20001);

  RegRun query = Reg({"query", "HKLM\\SOFTWARE\\Deep", "/s"});
  EXPECT_EQ(query.status, 1) << "a refusal, not a crash";
  // The refusal must come before any output, not after part of the tree has been printed.
  EXPECT_EQ(query.out, "");
  std::string exported = prefix.path() + "/deep.reg";
  EXPECT_EQ(Reg({"export", "HKLM\\SOFTWARE\\Deep", exported, "/y"}).status, 1);
  EXPECT_FALSE(std::filesystem::exists(exported));
  // Neither the target nor a partly written temporary file may be left.
  EXPECT_FALSE(std::filesystem::exists(exported + ".tmp"));
  // One level of it reads as any key does.
  EXPECT_EQ(Reg({"query", "HKLM\\SOFTWARE\\Deep"}).status, 0);

  RegRun removed = Reg({"delete", "HKLM\\SOFTWARE\\Deep", "/f"});
  EXPECT_EQ(removed.status, 0);
  EXPECT_EQ(removed.out, "The operation completed successfully.\n");
  EXPECT_FALSE(Exists("SOFTWARE\\Deep"));
  // Counting rows finds what Exists cannot: descendants left without a parent would be unreachable
  // by path but still in the table.
  EXPECT_EQ(CountRows(prefix, "registry_keys"), keysBefore);
  EXPECT_EQ(CountRows(prefix, "registry_values"), 0);
}

// Wide keys.

void FillKey(const std::string& path, int values, int subkeys) {
  // One transaction holds all the writes, so thousands of values and subkeys are committed
  // together.
  ASSERT_EQ(ztq::platform::BeginRegistryTransaction(), ERROR_SUCCESS);
  LSTATUS status;
  HKEY key = Create(HKEY_LOCAL_MACHINE, path, &status);
  ASSERT_EQ(status, ERROR_SUCCESS);
  for (int i = 0; i < values; ++i) {
    std::string name = "v" + std::to_string(i);
    // The size of 2 covers the character and its terminating null, as REG_SZ data should.
    ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), ERROR_SUCCESS);
  }
  for (int i = 0; i < subkeys; ++i) {
    RegCloseKey(Create(key, "s" + std::to_string(i), &status));
    ASSERT_EQ(status, ERROR_SUCCESS);
  }
  RegCloseKey(key);
  ASSERT_EQ(ztq::platform::CommitRegistryTransaction(), ERROR_SUCCESS);
}

// The registry's work for reading one key whole as ztq-reg does: its values
// and the names of its subkeys.
unsigned long long WorkToRead(const std::string& path, size_t* values, size_t* subkeys) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  // Taken after the key is open, so the difference covers only the two reads.
  unsigned long long before = ZtqTestRegistryWork();
  std::vector<ztq::reg::RegValue> read;
  std::vector<std::string> names;
  EXPECT_EQ(ztq::reg::ReadValues(key, &read), ERROR_SUCCESS);
  EXPECT_EQ(ztq::reg::ReadSubkeyNames(key, &names), ERROR_SUCCESS);
  unsigned long long work = ZtqTestRegistryWork() - before;
  RegCloseKey(key);
  *values = read.size();
  *subkeys = names.size();
  return work;
}

TEST(RegistryWidth, ReadingAKeyCostsWorkInProportionToItsSize) {
  TestPrefix prefix;
  FillKey("SOFTWARE\\Small", 2000, 2000);
  FillKey("SOFTWARE\\Large", 8000, 8000);
  size_t values = 0, subkeys = 0;
  unsigned long long small = WorkToRead("SOFTWARE\\Small", &values, &subkeys);
  EXPECT_EQ(values, 2000u);
  EXPECT_EQ(subkeys, 2000u);
  unsigned long long large = WorkToRead("SOFTWARE\\Large", &values, &subkeys);
  EXPECT_EQ(values, 8000u);
  EXPECT_EQ(subkeys, 8000u);
  // Four times the size: four times the work when linear, sixteen when each
  // step walked the rows before it.
  double ratio = static_cast<double>(large) / static_cast<double>(small);
  EXPECT_LT(ratio, 5.0) << small << " then " << large;
  // The lower bound guards the measure itself: a counter that missed the rows would give a ratio
  // near 1 and pass the upper bound alone.
  EXPECT_GT(ratio, 3.0) << small << " then " << large;

  // v7999 is the last of the values written, v0 to v7999.
  RegRun one = Reg({"query", "HKLM\\SOFTWARE\\Large", "/v", "v7999"});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.out, "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Large\n    v7999    REG_SZ    x\n\n");
}

// An enumeration continued after the key changed, here or in another
// process, answers by position as it always did.
TEST(RegistryWidth, AnEnumerationSeesChangesMadeBetweenItsSteps) {
  TestPrefix prefix;
  FillKey("SOFTWARE\\Changing", 6, 6);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Changing", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // The length is set anew for each call because RegEnumValueA overwrites it with the length of
  // the name. A failure comes back as text, so a comparison shows its code.
  auto valueAt = [&](DWORD index) {
    char name[32];
    DWORD length = sizeof name;
    LSTATUS status = RegEnumValueA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    return status == ERROR_SUCCESS ? std::string(name) : "status " + std::to_string(status);
  };
  auto subkeyAt = [&](DWORD index) {
    char name[32];
    DWORD length = sizeof name;
    LSTATUS status = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    return status == ERROR_SUCCESS ? std::string(name) : "status " + std::to_string(status);
  };
  EXPECT_EQ(valueAt(0), "v0");
  EXPECT_EQ(valueAt(1), "v1");
  // This leaves v1 to v5. A cursor that simply moved on from v1 would answer v2 for the next
  // index, but by position index 2 is v3.
  ASSERT_EQ(RegDeleteValueA(key, "v0"), ERROR_SUCCESS);
  EXPECT_EQ(valueAt(2), "v3") << "v0 gone: index 2 is now v3";
  EXPECT_EQ(valueAt(3), "v4");
  // Changes by another process (ztq-reg) before the place reached.
  EXPECT_EQ(subkeyAt(0), "s0");
  EXPECT_EQ(subkeyAt(1), "s1");
  // The enumeration in this process has to notice a deletion it did not make: s1 to s5 remain, so
  // index 2 is s3, not s2.
  ASSERT_EQ(Reg({"delete", "HKLM\\SOFTWARE\\Changing\\s0", "/f"}).status, 0);
  EXPECT_EQ(subkeyAt(2), "s3");
  // With v2 to v5 left, index 3 is the last value, v5, and index 4 lies past the end.
  ASSERT_EQ(Reg({"delete", "HKLM\\SOFTWARE\\Changing", "/v", "v1", "/f"}).status, 0);
  EXPECT_EQ(valueAt(3), "v5");
  EXPECT_EQ(valueAt(4), "status 259") << "ERROR_NO_MORE_ITEMS";
  RegCloseKey(key);
}

}  // namespace
