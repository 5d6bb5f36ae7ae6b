// Every read sees what other processes wrote before it: the remembered paths
// of keys, the read held from an open to the calls on its handle and the
// lookups answered from the last read never answer from an older registry
// than a fresh lookup would (ztq-reg and the registry helper are the other
// processes; the helper can also die in the middle of a commit).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/registry/registry_admin.h"
#include "platform/core/test_control.h"
#include "platform/win32.h"
#include "tests/platform/registry/fault_vfs.h"
#include "tests/platform/helper_process.h"
#include "tests/platform/registry/registry_read.h"
#include "tests/support/run_program.h"
#include "tests/support/test_prefix.h"

namespace {

using ztq::test::HelperProcess;
using ztq::test::ReadRegistryText;
using ztq::test::RunProgram;

constexpr char kKey[] = "SOFTWARE\\Fresh\\Reads";

void Write(const std::string& text) {
  ASSERT_EQ(RunProgram("ztq-reg", {"add", std::string("HKLM\\") + kKey, "/v", "V", "/d", text, "/f"}).status, 0);
}

// Open, read V, close, as the agent reads a value.
std::string ReadOnce(LSTATUS* openStatus = nullptr) {
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key);
  if (openStatus != nullptr) *openStatus = status;
  if (status != ERROR_SUCCESS) return "(no key)";
  std::string text = ztq::test::QueryRegistryText(key, "V");
  RegCloseKey(key);
  return text;
}

TEST(RegistryFreshReads, EachOpenSeesTheLatestKeyAndValue) {
  ztq::test::TestPrefix prefix;
  Write("one");
  EXPECT_EQ(ReadOnce(), "one");
  Write("two");
  EXPECT_EQ(ReadOnce(), "two");

  // Deleted by the other process: the remembered key is not opened.
  ASSERT_EQ(RunProgram("ztq-reg", {"delete", std::string("HKLM\\") + kKey, "/f"}).status, 0);
  LSTATUS open = ERROR_SUCCESS;
  EXPECT_EQ(ReadOnce(&open), "(no key)");
  EXPECT_EQ(open, ERROR_FILE_NOT_FOUND);

  // Made again: the new key is the one opened.
  Write("three");
  EXPECT_EQ(ReadOnce(), "three");
}

TEST(RegistryFreshReads, AHandleKeptOpenSeesLaterWritesAndItsOwn) {
  ztq::test::TestPrefix prefix;
  Write("one");
  EXPECT_EQ(ReadOnce(), "one");  // the key's path is known from now on: opens hold their read
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  auto read = [&] { return ztq::test::QueryRegistryText(key, "V"); };
  EXPECT_EQ(read(), "one");
  Write("two");
  usleep(2000);  // longer than a read is held
  EXPECT_EQ(read(), "two");
  const char mine[] = "mine";
  ASSERT_EQ(RegSetValueExA(key, "V", 0, REG_SZ, reinterpret_cast<const BYTE*>(mine), sizeof mine), ERROR_SUCCESS);
  EXPECT_EQ(read(), "mine");
  RegCloseKey(key);

  // Asked for its size and then its data, a value is the same value.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD size = 0;
  ASSERT_EQ(RegQueryValueExA(key, "V", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, sizeof mine);
  EXPECT_EQ(read(), "mine");
  RegCloseKey(key);

  // The key deleted while a handle to it is open.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  ASSERT_EQ(RunProgram("ztq-reg", {"delete", std::string("HKLM\\") + kKey, "/f"}).status, 0);
  usleep(2000);
  EXPECT_EQ(read(), "(status " + std::to_string(ERROR_KEY_DELETED) + ")");
  RegCloseKey(key);
}

// The registry helper, started on the test's prefix.
class Writer : public HelperProcess {
 public:
  Writer() : HelperProcess(ZTQ_REGISTRY_HELPER) {}
};

std::string ReadV() { return ReadRegistryText(kKey, "V"); }

// The other process makes the key with V = `text`; read here twice (the
// first finds the key by its path, the second checks it by its row), so the
// reads that follow may answer from what these found.
void StartWith(Writer& writer, const std::string& text) {
  ASSERT_EQ(writer.Ask(std::string("key ") + kKey), "ok 0");
  ASSERT_EQ(writer.Ask("set V " + text), "ok 0");
  EXPECT_EQ(ReadV(), text);
  EXPECT_EQ(ReadV(), text);
}

TEST(RegistryFreshReads, AReadAgainAsksNothingOfTheDatabaseUntilAnotherProcessCommits) {
  ztq::test::TestPrefix prefix;
  Writer writer;
  StartWith(writer, "one");
  unsigned long long work = ZtqTestRegistryWork();
  EXPECT_EQ(ReadV(), "one");
  EXPECT_EQ(ReadV(), "one");
  EXPECT_EQ(ZtqTestRegistryWork(), work);  // answered from what they found
  ASSERT_EQ(writer.Ask("set V two"), "ok 0");
  EXPECT_EQ(ReadV(), "two");
  EXPECT_GT(ZtqTestRegistryWork(), work);
}

TEST(RegistryFreshReads, EveryCommitOfAnotherProcessIsSeenByTheNextRead) {
  ztq::test::TestPrefix prefix;
  Writer writer;
  const std::string key = std::string("key ") + kKey;
  const std::string deleteKey = std::string("delete-key ") + kKey;
  struct Step {
    std::string change;  // made by the other process
    std::string seen;    // by the next read here
  };
  const Step steps[] = {
      {key, "(status 2)"},  // the key without the value
      {"set V one", "one"},
      {"set V two", "two"},
      {"set V longer-than-before", "longer-than-before"},
      {"delete-value V", "(status 2)"},
      {"set V back", "back"},
      {deleteKey, "(no key 2)"},
      {key, "(status 2)"},  // made again: a key of its own
      {"set V again", "again"},
      // The log emptied and started again (new salts, as few frames as before).
      {"checkpoint", "again"},
      {"set V AGAIN", "AGAIN"},
      {"checkpoint", "AGAIN"},
      {"set V again", "again"},
      {"set-many V 300", "299"},
  };
  std::string before = ReadV();
  EXPECT_EQ(before, "(no key 2)");
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    EXPECT_EQ(ReadV(), before);  // read twice: the second from what the first found
    ASSERT_EQ(writer.Ask(step.change), "ok 0");
    EXPECT_EQ(ReadV(), step.seen);
    before = step.seen;
  }
}

TEST(RegistryFreshReads, AHandleKeptOpenSeesAnotherProcessesCommitAtItsNextCall) {
  ztq::test::TestPrefix prefix;
  Writer writer;
  StartWith(writer, "one");  // the key's path is known: the next open holds its read
  ASSERT_EQ(writer.Ask("set V two"), "ok 0");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  auto read = [&] { return ztq::test::QueryRegistryText(key, "V"); };
  EXPECT_EQ(read(), "two");
  ASSERT_EQ(writer.Ask("set V three"), "ok 0");  // no wait: the held read is older now
  EXPECT_EQ(read(), "three");
  ASSERT_EQ(writer.Ask("delete-value V"), "ok 0");
  EXPECT_EQ(read(), "(status 2)");
  RegCloseKey(key);
}

// A commit of another process that lands while a read here is under way:
// what that read found is not answered again.
TEST(RegistryFreshReads, ACommitMadeWhileAReadIsUnderWayIsSeenByTheCallsAfterIt) {
  ztq::test::InstallFaultVfs();  // for the prefix's database, opened below
  ztq::test::TestPrefix prefix;
  Writer writer;
  StartWith(writer, "one");
  HKEY key = nullptr;  // opened from what the reads found: no read held
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  ASSERT_EQ(writer.Ask("set V two"), "ok 0");
  ztq::test::OnNextReadLock([&] { EXPECT_EQ(writer.Ask("set V three"), "ok 0"); });
  std::string during = ztq::test::QueryRegistryText(key, "V");
  EXPECT_TRUE(during == "two" || during == "three") << during;
  EXPECT_EQ(ztq::test::QueryRegistryText(key, "V"), "three");
  RegCloseKey(key);
  EXPECT_EQ(ReadV(), "three");
}

// A writer killed at any point of its commit: the next read here answers as a
// process that starts reading afterwards does, and later commits are seen.
TEST(RegistryFreshReads, AWriterKilledInItsCommitLeavesNoReaderWithAnOlderAnswer) {
  struct Crash {
    const char* point;
    const char* seen;  // the commit is lost before its header, whole after
  };
  const Crash crashes[] = {
      {"before-publish", "old"},
      {"mid-publish", "new"},  // SQLite rebuilds the header from the log
      {"after-publish", "new"},
  };
  for (const Crash& crash : crashes) {
    SCOPED_TRACE(crash.point);
    ztq::test::TestPrefix prefix;
    {
      Writer writer;
      StartWith(writer, "old");
      ASSERT_EQ(writer.Ask(std::string("crash ") + crash.point), "ok 0");
      writer.Send("set V new");
      EXPECT_EQ(writer.Answer(), "<gone>");
      writer.Kill();
    }
    std::string seen = ReadV();
    EXPECT_EQ(seen, crash.seen);
    Writer later;
    EXPECT_EQ(later.Ask(std::string("read ") + kKey + " V"), seen);
    ASSERT_EQ(later.Ask(std::string("key ") + kKey), "ok 0");
    ASSERT_EQ(later.Ask("set V later"), "ok 0");
    EXPECT_EQ(ReadV(), "later");
  }
}

// A transaction the caller opened reads its own picture (and its own
// uncommitted writes); what it read is not answered again after it.
TEST(RegistryFreshReads, ACallersTransactionKeepsItsPictureAndLeavesNothingBehind) {
  ztq::test::TestPrefix prefix;
  Writer writer;
  StartWith(writer, "one");

  ASSERT_EQ(ztq::platform::BeginRegistryTransaction(false), ERROR_SUCCESS);
  EXPECT_EQ(ReadV(), "one");
  ASSERT_EQ(writer.Ask("set V two"), "ok 0");
  EXPECT_EQ(ReadV(), "one");  // the transaction's picture
  ztq::platform::RollbackRegistryTransaction();
  EXPECT_EQ(ReadV(), "two");

  ASSERT_EQ(ztq::platform::BeginRegistryTransaction(true), ERROR_SUCCESS);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  const char mine[] = "mine";
  ASSERT_EQ(RegSetValueExA(key, "V", 0, REG_SZ, reinterpret_cast<const BYTE*>(mine), sizeof mine), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(ReadV(), "mine");
  ztq::platform::RollbackRegistryTransaction();
  EXPECT_EQ(ReadV(), "two");
  EXPECT_EQ(writer.Ask(std::string("read ") + kKey + " V"), "two");
}

}  // namespace
