// Every read sees what other processes wrote before it: the remembered paths
// of keys and the read held from an open to the calls on its handle never
// answer from an older registry than a fresh lookup would (ztq-reg is the
// other process).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/win32.h"
#include "tests/support/run_program.h"
#include "tests/support/test_prefix.h"

namespace {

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
  char text[64] = {};
  DWORD size = sizeof text - 1;
  status = RegQueryValueExA(key, "V", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? std::string(text) : "(status " + std::to_string(status) + ")";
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
  auto read = [&] {
    char text[64] = {};
    DWORD size = sizeof text - 1;
    LSTATUS status = RegQueryValueExA(key, "V", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    return status == ERROR_SUCCESS ? std::string(text) : "(status " + std::to_string(status) + ")";
  };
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

}  // namespace
