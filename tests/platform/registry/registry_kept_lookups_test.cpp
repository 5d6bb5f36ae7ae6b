// What the store keeps of its lookups (rows, absent paths) across its own
// commits and other connections' never answers differently from a fresh
// connection: seeded runs interleave this process's reads and writes with
// another process's commits, key creations and deletions, and another
// connection's value writes, restores (by the backup interface and by a
// rename), VACUUM and checkpoints, and compare every read with a fresh
// connection's answer. ZTQ_TEST_SEED replays one run.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/core/test_control.h"
#include "platform/win32.h"
#include "tests/platform/helper_process.h"
#include "tests/platform/registry/copy_database.h"
#include "tests/platform/registry/registry_read.h"
#include "tests/support/test_prefix.h"

namespace {

using ztq::test::CopyDatabase;
using ztq::test::HelperProcess;
using ztq::test::ReadRegistryText;

class Writer : public HelperProcess {
 public:
  Writer() : HelperProcess(ZTQ_REGISTRY_HELPER) {}
};

// The keys the runs use, below HKLM; "Kept\\Never" is only ever looked for.
const char* const kPaths[] = {"SOFTWARE\\Kept\\A", "SOFTWARE\\Kept\\B", "SOFTWARE\\Kept\\A\\C", "SOFTWARE\\Kept\\D",
                              "SOFTWARE\\Kept\\Never"};
constexpr int kMadePaths = 4;
const char* const kNames[] = {"V", "W"};
constexpr int64_t kLocalMachine = 3;

// A fresh connection's answers, in the form of ReadRegistryText.
class Fresh {
 public:
  explicit Fresh(std::string file) : file_(std::move(file)) {}

  std::string Read(const std::string& path, const std::string& name) {
    Open();
    int64_t key = KeyOf(path);
    std::string answer;
    if (key == 0) {
      answer = "(no key " + std::to_string(ERROR_FILE_NOT_FOUND) + ")";
    } else {
      sqlite3_stmt* query = Prepare("SELECT data FROM registry_values WHERE key = ?1 AND name = ?2");
      sqlite3_bind_int64(query, 1, key);
      sqlite3_bind_text(query, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(query) == SQLITE_ROW)
        answer = std::string(static_cast<const char*>(sqlite3_column_blob(query, 0)),
                             static_cast<size_t>(sqlite3_column_bytes(query, 0)))
                     .c_str();  // up to its NUL, as the query copies it
      else
        answer = "(status " + std::to_string(ERROR_FILE_NOT_FOUND) + ")";
      sqlite3_finalize(query);
    }
    Close();
    return answer;
  }

  // The number of values of the key, or its open's failure.
  std::string Info(const std::string& path) {
    Open();
    int64_t key = KeyOf(path);
    std::string answer = "(no key " + std::to_string(ERROR_FILE_NOT_FOUND) + ")";
    if (key != 0) {
      sqlite3_stmt* query = Prepare("SELECT count(*) FROM registry_values WHERE key = ?1");
      sqlite3_bind_int64(query, 1, key);
      sqlite3_step(query);
      answer = "values " + std::to_string(sqlite3_column_int64(query, 0));
      sqlite3_finalize(query);
    }
    Close();
    return answer;
  }

 private:
  void Open() { sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr); }
  void Close() {
    sqlite3_close(db_);
    db_ = nullptr;
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
    return statement;
  }
  int64_t KeyOf(const std::string& path) {
    int64_t key = kLocalMachine;
    size_t start = 0;
    while (key != 0 && start <= path.size()) {
      size_t end = path.find('\\', start);
      if (end == std::string::npos) end = path.size();
      sqlite3_stmt* query = Prepare("SELECT id FROM registry_keys WHERE parent = ?1 AND name = ?2");
      sqlite3_bind_int64(query, 1, key);
      std::string part = path.substr(start, end - start);
      sqlite3_bind_text(query, 2, part.c_str(), -1, SQLITE_TRANSIENT);
      key = sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_int64(query, 0) : 0;
      sqlite3_finalize(query);
      start = end + 1;
    }
    return key;
  }

  std::string file_;
  sqlite3* db_ = nullptr;
};

// RegQueryInfoKeyA's value count as this process answers it.
std::string InfoHere(const std::string& path) {
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key);
  if (status != ERROR_SUCCESS) return "(no key " + std::to_string(status) + ")";
  DWORD values = 0;
  status = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                            nullptr, nullptr);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? "values " + std::to_string(values) : "(status " + std::to_string(status) + ")";
}

LSTATUS SetHere(const std::string& path, const std::string& name, const std::string& text) {
  HKEY key = nullptr;
  LSTATUS status =
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
  return status;
}

LSTATUS DeleteValueHere(const std::string& path, const std::string& name) {
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (status != ERROR_SUCCESS) return status;
  status = RegDeleteValueA(key, name.c_str());
  RegCloseKey(key);
  return status;
}

// Another connection of this process: plain SQL on the same file.
bool Sql(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
  return rc == SQLITE_OK;
}

// A checkpoint that empties the log: the connection reads first, so that it
// knows the database is in WAL mode.
constexpr char kCheckpoint[] = "SELECT count(*) FROM registry_keys; PRAGMA wal_checkpoint(TRUNCATE)";

off_t FileSize(const std::string& file) {
  struct stat st {};
  return stat(file.c_str(), &st) == 0 ? st.st_size : -1;
}

unsigned SeedOfRun(unsigned fallback) {
  const char* seed = std::getenv("ZTQ_TEST_SEED");
  return seed != nullptr ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : fallback;
}

void RunSeeded(unsigned seed, int steps, bool withRename) {
  std::printf("kept lookups: seed %u (ZTQ_TEST_SEED=%u replays it)\n", seed, seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  ztq::test::TestPrefix prefix;
  const std::string file = prefix.path() + "/registry.db";
  const std::string backup = prefix.path() + "/backup.db";
  const std::string replacement = prefix.path() + "/replacement.db";
  Writer writer;
  Fresh fresh(file);
  ASSERT_EQ(SetHere(kPaths[0], kNames[0], "first"), ERROR_SUCCESS);  // the database exists from now on
  std::mt19937 random(seed);
  auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
  bool backupTaken = false;
  int renameAt = withRename ? steps / 2 : -1;
  for (int step = 0; step < steps; ++step) {
    const std::string path = kPaths[pick(5)];
    const std::string made = kPaths[pick(kMadePaths)];
    const std::string name = kNames[pick(2)];
    const std::string text = "t" + std::to_string(step);
    std::string action;
    int what = pick(100);
    if (step == renameAt) {
      // registry.db replaced by a rename; the processes look at the file
      // once a second.
      // The log is emptied first: it is found by name, and the other
      // process's connection would leave the old file's frames in it.
      action = "rename";
      ASSERT_TRUE(Sql(file, kCheckpoint));
      ASSERT_EQ(FileSize(file + "-wal"), 0);
      ASSERT_TRUE(CopyDatabase(file, replacement));
      ASSERT_TRUE(Sql(replacement, "UPDATE registry_values SET data = CAST('renamed' AS BLOB)"));
      ASSERT_EQ(std::rename(replacement.c_str(), file.c_str()), 0);
      usleep(1100 * 1000);
    } else if (what < 30) {
      action = "read " + path + " " + name;
      EXPECT_EQ(ReadRegistryText(path, name), fresh.Read(path, name)) << "step " << step << ": " << action;
    } else if (what < 38) {
      action = "info " + path;
      EXPECT_EQ(InfoHere(path), fresh.Info(path)) << "step " << step << ": " << action;
    } else if (what < 52) {
      action = "set here " + made + " " + name;
      EXPECT_EQ(SetHere(made, name, text), ERROR_SUCCESS) << action;
    } else if (what < 56) {
      action = "delete value here " + made + " " + name;
      DeleteValueHere(made, name);
    } else if (what < 68) {
      action = "set there " + made + " " + name;
      ASSERT_EQ(writer.Ask("key " + made), "ok 0");
      ASSERT_EQ(writer.Ask("set " + name + " " + text), "ok 0");
    } else if (what < 73) {
      action = "delete key there " + made;  // refused while it has subkeys
      writer.Ask("delete-key " + made);
    } else if (what < 77) {
      action = "make the never-made key there, and delete it";
      ASSERT_EQ(writer.Ask(std::string("key ") + kPaths[4]), "ok 0");
      EXPECT_EQ(ReadRegistryText(kPaths[4], name), fresh.Read(kPaths[4], name)) << "step " << step;
      ASSERT_EQ(writer.Ask(std::string("delete-key ") + kPaths[4]), "ok 0");
    } else if (what < 82) {
      action = "raw value write by another connection";
      Sql(file, "UPDATE registry_values SET data = CAST('raw" + std::to_string(step) +
                    "' AS BLOB) WHERE id = (SELECT max(id) FROM registry_values)");
    } else if (what < 84) {
      action = "checkpoint there";
      ASSERT_EQ(writer.Ask("checkpoint"), "ok 0");
      EXPECT_EQ(FileSize(file + "-wal"), 0);  // the next commit starts the log again
    } else if (what < 86) {
      action = "checkpoint by another connection";
      ASSERT_TRUE(Sql(file, kCheckpoint));
      EXPECT_EQ(FileSize(file + "-wal"), 0);
    } else if (what < 89) {
      action = "vacuum";
      ASSERT_TRUE(Sql(file, "VACUUM"));
    } else if (what < 93) {
      action = "backup taken";
      ASSERT_TRUE(CopyDatabase(file, backup));
      backupTaken = true;
    } else if (backupTaken) {
      action = "restore through the backup interface";
      ASSERT_TRUE(CopyDatabase(backup, file));
    }
    // Every step ends with a read of each key, compared with a fresh one.
    for (const char* each : kPaths) {
      for (const char* value : kNames)
        ASSERT_EQ(ReadRegistryText(each, value), fresh.Read(each, value))
            << "step " << step << " after " << action << ": " << each << " " << value;
    }
  }
}

TEST(RegistryKeptLookups, EveryReadAnswersAsAFreshConnectionAcrossInterleavedCommits) {
  for (unsigned run = 0; run < 3; ++run) RunSeeded(SeedOfRun(1000 + run * 7919), 150, run == 0);
}

// The deterministic cases the runs rely on, one by one.
TEST(RegistryKeptLookups, AnAbsentPathIsAnsweredAgainWithoutTheDatabaseAndFoundOnceMade) {
  ztq::test::TestPrefix prefix;
  Writer writer;
  const std::string absent = "(no key " + std::to_string(ERROR_FILE_NOT_FOUND) + ")";
  EXPECT_EQ(ReadRegistryText("SOFTWARE\\Kept\\Never", "V"), absent);
  unsigned long long work = ZtqTestRegistryWork();
  EXPECT_EQ(ReadRegistryText("SOFTWARE\\Kept\\Never", "V"), absent);
  EXPECT_EQ(ZtqTestRegistryWork(), work);  // answered from what the first found
  ASSERT_EQ(writer.Ask("key SOFTWARE\\Kept\\Never"), "ok 0");
  EXPECT_EQ(ReadRegistryText("SOFTWARE\\Kept\\Never", "V"), "(status " + std::to_string(ERROR_FILE_NOT_FOUND) + ")");
  ASSERT_EQ(writer.Ask("delete-key SOFTWARE\\Kept\\Never"), "ok 0");
  EXPECT_EQ(ReadRegistryText("SOFTWARE\\Kept\\Never", "V"), absent);

  // Made and deleted by this process: each answer is the new one.
  ASSERT_EQ(SetHere("SOFTWARE\\Kept\\Never", "V", "mine"), ERROR_SUCCESS);
  EXPECT_EQ(ReadRegistryText("SOFTWARE\\Kept\\Never", "V"), "mine");
  ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kept\\Never"), ERROR_SUCCESS);
  EXPECT_EQ(ReadRegistryText("SOFTWARE\\Kept\\Never", "V"), absent);
}

TEST(RegistryKeptLookups, AnOwnValueCommitKeepsWhatReadsOfOtherKeysFound) {
  ztq::test::TestPrefix prefix;
  Writer writer;
  ASSERT_EQ(SetHere("SOFTWARE\\Kept\\A", "V", "a"), ERROR_SUCCESS);
  ASSERT_EQ(SetHere("SOFTWARE\\Kept\\B", "V", "b"), ERROR_SUCCESS);
  EXPECT_EQ(ReadRegistryText("SOFTWARE\\Kept\\B", "V"), "b");
  EXPECT_EQ(ReadRegistryText("SOFTWARE\\Kept\\B", "V"), "b");

  // An own write of A: B's read is kept, A's is read again.
  ASSERT_EQ(SetHere("SOFTWARE\\Kept\\A", "V", "a2"), ERROR_SUCCESS);
  EXPECT_EQ(ReadRegistryText("SOFTWARE\\Kept\\A", "V"), "a2");
  EXPECT_EQ(InfoHere("SOFTWARE\\Kept\\A"), "values 1");
  ASSERT_EQ(SetHere("SOFTWARE\\Kept\\A", "W", "w"), ERROR_SUCCESS);
  EXPECT_EQ(InfoHere("SOFTWARE\\Kept\\A"), "values 2");  // the commit confirmed by its first read
  unsigned long long work = ZtqTestRegistryWork();
  EXPECT_EQ(ReadRegistryText("SOFTWARE\\Kept\\B", "V"), "b");
  EXPECT_EQ(ZtqTestRegistryWork(), work);  // answered from what the reads before the commits found

  // Another process's commit right after the own one is seen.
  ASSERT_EQ(SetHere("SOFTWARE\\Kept\\A", "V", "a3"), ERROR_SUCCESS);
  ASSERT_EQ(writer.Ask("key SOFTWARE\\Kept\\B"), "ok 0");
  ASSERT_EQ(writer.Ask("set V b2"), "ok 0");
  EXPECT_EQ(ReadRegistryText("SOFTWARE\\Kept\\B", "V"), "b2");
  EXPECT_EQ(ReadRegistryText("SOFTWARE\\Kept\\A", "V"), "a3");

  // Two own commits in a row, then another process's, then a read.
  ASSERT_EQ(SetHere("SOFTWARE\\Kept\\A", "V", "a4"), ERROR_SUCCESS);
  ASSERT_EQ(SetHere("SOFTWARE\\Kept\\A", "V", "a5"), ERROR_SUCCESS);
  ASSERT_EQ(writer.Ask("set V b3"), "ok 0");
  EXPECT_EQ(ReadRegistryText("SOFTWARE\\Kept\\B", "V"), "b3");
  EXPECT_EQ(ReadRegistryText("SOFTWARE\\Kept\\A", "V"), "a5");
}

}  // namespace
