// The Reg* functions of the platform layer against a real registry.db in a
// fresh prefix.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"
#include "tests/support/test_prefix.h"

namespace {

using Bytes = std::vector<BYTE>;

class RegistryApi : public testing::Test {
 protected:
  HKEY Create(HKEY parent, const char* path, DWORD* disposition = nullptr, const char* className = nullptr) {
    HKEY key = nullptr;
    DWORD ignored = 0;
    EXPECT_EQ(RegCreateKeyExA(parent, path, 0, const_cast<LPSTR>(className), REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key, disposition != nullptr ? disposition : &ignored),
              ERROR_SUCCESS)
        << path;
    return key;
  }
  LSTATUS Set(HKEY key, const char* name, DWORD type, const Bytes& data) {
    return RegSetValueExA(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
  }
  LSTATUS SetText(HKEY key, const char* name, const std::string& text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
  }
  // The value's type and bytes, or an empty optional-like pair on failure.
  LSTATUS Query(HKEY key, const char* name, DWORD* type, Bytes* data) {
    DWORD size = 0;
    LSTATUS status = RegQueryValueExA(key, name, nullptr, type, nullptr, &size);
    if (status != ERROR_SUCCESS) return status;
    data->assign(size, 0);
    return RegQueryValueExA(key, name, nullptr, type, data->data(), &size);
  }
  std::vector<std::string> SubkeyNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
      char name[300];
      DWORD length = sizeof name;
      LSTATUS status = RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
      if (status == ERROR_NO_MORE_ITEMS) break;
      EXPECT_EQ(status, ERROR_SUCCESS);
      if (status != ERROR_SUCCESS) break;
      EXPECT_EQ(length, std::strlen(name));
      names.emplace_back(name);
    }
    return names;
  }
  std::vector<std::string> ValueNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
      char name[300];
      DWORD length = sizeof name;
      LSTATUS status = RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
      if (status == ERROR_NO_MORE_ITEMS) break;
      EXPECT_EQ(status, ERROR_SUCCESS);
      if (status != ERROR_SUCCESS) break;
      names.emplace_back(name);
    }
    return names;
  }
  static ULONGLONG Ticks(const FILETIME& time) {
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  }
  ULONGLONG LastWrite(HKEY key) {
    FILETIME time{};
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, &time),
              ERROR_SUCCESS);
    return Ticks(time);
  }

  ztq::test::TestPrefix prefix_;
};

TEST_F(RegistryApi, KeyNamesAreCaseInsensitiveAndKeepTheirCase) {
  DWORD disposition = 0;
  HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zentiq\\MixedCase", &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  HKEY again = Create(HKEY_LOCAL_MACHINE, "software\\ZENTIQ\\mixedcase", &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));

  HKEY opened = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\zentiq\\MIXEDCASE", 0, KEY_READ, &opened), ERROR_SUCCESS);
  HKEY software = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Zentiq", 0, KEY_READ, &software), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(software), std::vector<std::string>{"MixedCase"});
  EXPECT_EQ(SubkeyNames(HKEY_LOCAL_MACHINE), std::vector<std::string>{"SOFTWARE"});

  // A value written under two spellings is one value, named as first written.
  ASSERT_EQ(SetText(key, "PretendToBeAServer", "one"), ERROR_SUCCESS);
  ASSERT_EQ(Set(again, "PRETENDTOBEASERVER", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(opened), std::vector<std::string>{"PretendToBeAServer"});
  DWORD type = 0;
  Bytes data;
  ASSERT_EQ(Query(opened, "pretendtobeaserver", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(data, (Bytes{1, 0, 0, 0}));

  for (HKEY k : {key, again, opened, software}) EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
}

TEST_F(RegistryApi, EveryValueKeepsItsTypeAndBytes) {
  struct Case {
    const char* name;
    DWORD type;
    Bytes data;
  };
  const std::vector<Case> cases = {
      {"", REG_SZ, {'d', 'e', 'f', 0}},                     // the default value
      {"Text", REG_SZ, {'a', 'b', 'c', 0}},
      {"Unterminated", REG_SZ, {'x', 'y'}},                  // kept as given, no NUL added
      {"Expand", REG_EXPAND_SZ, {'%', 'P', '%', 0}},
      {"Multi", REG_MULTI_SZ, {'a', 0, 'b', 0, 0}},
      {"Binary", REG_BINARY, {0, 1, 2, 0xfe, 0xff, 0}},
      {"Empty", REG_BINARY, {}},
      {"Dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
      {"Big", REG_DWORD_BIG_ENDIAN, {0x12, 0x34, 0x56, 0x78}},
      {"Qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"None", REG_NONE, {9}},
      {"Odd type", 0x12345678, {1, 2, 3}},
      {"x'); DROP TABLE registry_values; --", REG_SZ, {'q', 0}},
  };
  HKEY key = Create(HKEY_CURRENT_USER, "Types");
  for (const Case& c : cases) ASSERT_EQ(Set(key, c.name, c.type, c.data), ERROR_SUCCESS) << c.name;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    DWORD type = 0;
    Bytes data;
    ASSERT_EQ(Query(key, c.name, &type, &data), ERROR_SUCCESS) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(data, c.data) << c.name;
    // The same through enumeration, in the order written.
    char name[100];
    DWORD nameLength = sizeof name;
    BYTE buffer[100];
    DWORD size = sizeof buffer;
    ASSERT_EQ(RegEnumValueA(key, static_cast<DWORD>(i), name, &nameLength, nullptr, &type, buffer, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(nameLength, std::strlen(c.name));
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(Bytes(buffer, buffer + size), c.data) << c.name;
  }
  // A null value name is the default value.
  DWORD type = 0;
  Bytes data;
  ASSERT_EQ(Query(key, nullptr, &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(data, cases[0].data);
  RegCloseKey(key);
}

TEST_F(RegistryApi, QueryReportsTheSizeNeededAndNeverWritesPastTheBuffer) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Sizes");
  ASSERT_EQ(SetText(key, "Pathname", "C:\\ztq\\ztqagent.dll"), ERROR_SUCCESS);
  const DWORD needed = sizeof("C:\\ztq\\ztqagent.dll");

  DWORD size = 0;
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Pathname", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, needed);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

  BYTE buffer[32];
  std::memset(buffer, 0xAA, sizeof buffer);
  size = 5;
  EXPECT_EQ(RegQueryValueExA(key, "Pathname", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, needed);
  for (BYTE b : buffer) EXPECT_EQ(b, 0xAA);

  size = needed;
  EXPECT_EQ(RegQueryValueExA(key, "Pathname", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), "C:\\ztq\\ztqagent.dll");
  EXPECT_EQ(buffer[needed], 0xAA);

  EXPECT_EQ(RegQueryValueExA(key, "Pathname", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

  // Enumeration: a name buffer too small, then data too small.
  char name[4];
  DWORD nameLength = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  char bigName[20];
  nameLength = sizeof bigName;
  size = 3;
  std::memset(buffer, 0xAA, sizeof buffer);
  EXPECT_EQ(RegEnumValueA(key, 0, bigName, &nameLength, nullptr, &type, buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, needed);
  EXPECT_EQ(buffer[0], 0xAA);
  RegCloseKey(key);
}

TEST_F(RegistryApi, MissingKeysAndBadPathsAreReported) {
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "No\\Such\\Key", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "\\Leading", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
  DWORD disposition = 0;
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "a\\\\b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_BAD_PATHNAME);
  std::string longName(256, 'n');
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, longName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SubkeyNames(HKEY_LOCAL_MACHINE), std::vector<std::string>{});

  // Intermediate keys are created; an empty subkey opens the key again.
  HKEY deep = Create(HKEY_LOCAL_MACHINE, "one\\two\\three\\");
  HKEY same = nullptr;
  ASSERT_EQ(RegOpenKeyExA(deep, "", 0, KEY_READ, &same), ERROR_SUCCESS);
  ASSERT_EQ(SetText(deep, "v", "x"), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(same), std::vector<std::string>{"v"});
  HKEY two = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "one\\two", 0, KEY_READ, &two), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(two), std::vector<std::string>{"three"});
  for (HKEY k : {deep, same, two}) RegCloseKey(k);
}

TEST_F(RegistryApi, DeleteKeyRefusesAKeyWithSubkeys) {
  HKEY parent = Create(HKEY_LOCAL_MACHINE, "Tree");
  HKEY child = Create(parent, "Child");
  ASSERT_EQ(SetText(child, "v", "x"), ERROR_SUCCESS);

  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Tree"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(SubkeyNames(parent), std::vector<std::string>{"Child"});
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);  // a root
  EXPECT_EQ(RegDeleteKeyA(parent, "Missing"), ERROR_FILE_NOT_FOUND);

  EXPECT_EQ(RegDeleteKeyA(parent, "CHILD"), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(parent), std::vector<std::string>{});
  // The open handle to the deleted key now says so.
  Bytes data;
  DWORD type = 0;
  EXPECT_EQ(Query(child, "v", &type, &data), ERROR_KEY_DELETED);
  EXPECT_EQ(SetText(child, "v", "y"), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);
  // A key of the same name made again starts empty.
  child = Create(parent, "Child");
  EXPECT_EQ(ValueNames(child), std::vector<std::string>{});
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Tree\\Child"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Tree"), ERROR_SUCCESS);
  RegCloseKey(child);
  RegCloseKey(parent);
}

TEST_F(RegistryApi, EnumerationFollowsCreationOrderAndEndsWithNoMoreItems) {
  HKEY key = Create(HKEY_USERS, "Order");
  for (const char* name : {"zeta", "Alpha", "mid"}) RegCloseKey(Create(key, name));
  for (const char* name : {"b", "A", "c"}) ASSERT_EQ(SetText(key, name, name), ERROR_SUCCESS);
  ASSERT_EQ(SetText(key, "b", "rewritten"), ERROR_SUCCESS);  // keeps its place
  EXPECT_EQ(SubkeyNames(key), (std::vector<std::string>{"zeta", "Alpha", "mid"}));
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"b", "A", "c"}));

  char name[3];
  DWORD length = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  length = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(key, 3, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegEnumValueA(key, 3, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  ASSERT_EQ(RegDeleteValueA(key, "B"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "b"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"A", "c"}));
  RegCloseKey(key);
}

TEST_F(RegistryApi, QueryInfoKeyReportsTheKeysStatistics) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Stats", nullptr, "KeyClass");
  RegCloseKey(Create(key, "short"));
  RegCloseKey(Create(key, "a-longer-name", nullptr, "ClassOfChild"));
  ASSERT_EQ(SetText(key, "v", "0123456789"), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, "LongestValueName", REG_DWORD, {1, 2, 3, 4}), ERROR_SUCCESS);

  char className[64];
  DWORD classLength = sizeof className;
  DWORD subkeys = 0, maxSubkey = 0, maxClass = 0, values = 0, maxValueName = 0, maxData = 0, security = 0;
  FILETIME time{};
  ASSERT_EQ(RegQueryInfoKeyA(key, className, &classLength, nullptr, &subkeys, &maxSubkey, &maxClass, &values,
                             &maxValueName, &maxData, &security, &time),
            ERROR_SUCCESS);
  EXPECT_STREQ(className, "KeyClass");
  EXPECT_EQ(classLength, 8u);
  EXPECT_EQ(subkeys, 2u);
  EXPECT_EQ(maxSubkey, std::strlen("a-longer-name"));
  EXPECT_EQ(maxClass, std::strlen("ClassOfChild"));
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(maxValueName, std::strlen("LongestValueName"));
  EXPECT_EQ(maxData, 11u);
  EXPECT_GT(security, 0u);
  EXPECT_GT(Ticks(time), 116444736000000000ull);  // after 1970

  // A class buffer too small: the length needed.
  char small[4];
  classLength = sizeof small;
  EXPECT_EQ(RegQueryInfoKeyA(key, small, &classLength, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_MORE_DATA);
  EXPECT_EQ(classLength, 8u);

  // The class of a subkey comes with enumeration too; the class of an
  // existing key is not changed by a later create.
  HKEY child = Create(key, "a-longer-name", nullptr, "Other");
  char childClass[32];
  char childName[32];
  DWORD nameLength = sizeof childName;
  classLength = sizeof childClass;
  ASSERT_EQ(RegEnumKeyExA(key, 1, childName, &nameLength, nullptr, childClass, &classLength, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(childClass, "ClassOfChild");
  RegCloseKey(child);
  RegCloseKey(key);
}

TEST_F(RegistryApi, LastWriteTimeMovesOnEveryWrite) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Times");
  ULONGLONG t0 = LastWrite(key);
  ASSERT_EQ(SetText(key, "v", "1"), ERROR_SUCCESS);
  ULONGLONG t1 = LastWrite(key);
  EXPECT_GT(t1, t0);
  ASSERT_EQ(SetText(key, "v", "2"), ERROR_SUCCESS);
  ULONGLONG t2 = LastWrite(key);
  EXPECT_GT(t2, t1);
  RegCloseKey(Create(key, "child"));
  ULONGLONG t3 = LastWrite(key);
  EXPECT_GT(t3, t2);
  ASSERT_EQ(RegDeleteValueA(key, "v"), ERROR_SUCCESS);
  ULONGLONG t4 = LastWrite(key);
  EXPECT_GT(t4, t3);
  ASSERT_EQ(RegDeleteKeyA(key, "child"), ERROR_SUCCESS);
  EXPECT_GT(LastWrite(key), t4);
  // Reading changes nothing.
  ULONGLONG t5 = LastWrite(key);
  Bytes data;
  DWORD type = 0;
  Query(key, "v", &type, &data);
  EXPECT_EQ(LastWrite(key), t5);
  RegCloseKey(key);
}

TEST_F(RegistryApi, StaleAndMadeUpHandlesAreRefused) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Handles");
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

  static char notAKey[64];
  for (HKEY bad : {key, static_cast<HKEY>(nullptr), reinterpret_cast<HKEY>(notAKey), reinterpret_cast<HKEY>(0x12345),
                   reinterpret_cast<HKEY>(~uintptr_t(0))}) {
    HKEY out = nullptr;
    DWORD size = 4, type = 0, count = 0;
    char name[16];
    DWORD length = sizeof name;
    BYTE data[4] = {};
    EXPECT_EQ(RegOpenKeyExA(bad, "x", 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCreateKeyExA(bad, "x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, &type), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExA(bad, "x", nullptr, &type, data, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueExA(bad, "x", 0, REG_BINARY, data, 4), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteValueA(bad, "x"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteKeyA(bad, "x"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegEnumKeyExA(bad, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegEnumValueA(bad, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryInfoKeyA(bad, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_INVALID_HANDLE);
    if (bad != nullptr) {
      EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
    }
  }
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);  // the roots need no closing
}

TEST_F(RegistryApi, AccessRightsGivenAtOpenAreEnforced) {
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Rights"));
  HKEY readOnly = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Rights", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
  EXPECT_EQ(SetText(readOnly, "v", "x"), ERROR_ACCESS_DENIED);
  HKEY sub = nullptr;
  DWORD disposition = 0;
  EXPECT_EQ(RegCreateKeyExA(readOnly, "sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, &disposition),
            ERROR_ACCESS_DENIED);
  HKEY writeOnly = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Rights", 0, KEY_WRITE, &writeOnly), ERROR_SUCCESS);
  EXPECT_EQ(SetText(writeOnly, "v", "x"), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(writeOnly, "v", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegQueryValueExA(readOnly, "v", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  RegCloseKey(readOnly);
  RegCloseKey(writeOnly);
}

TEST_F(RegistryApi, EachPrefixIsAMachineOfItsOwn) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Machine");
  ASSERT_EQ(SetText(key, "Who", "first"), ERROR_SUCCESS);
  {
    ztq::test::TestPrefix other;
    HKEY missing = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Machine", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    // A handle opened before the move still reaches its own machine.
    DWORD type = 0;
    Bytes data;
    ASSERT_EQ(Query(key, "Who", &type, &data), ERROR_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(data.data()), "first");
  }
  HKEY back = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Machine", 0, KEY_READ, &back), ERROR_SUCCESS);
  RegCloseKey(back);
  RegCloseKey(key);
}

TEST_F(RegistryApi, ThreadsShareTheRegistrySafely) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      std::string path = "Threads\\T" + std::to_string(t);
      for (int i = 0; i < kRounds; ++i) {
        HKEY key = nullptr;
        DWORD disposition = 0;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition) != ERROR_SUCCESS)
          std::abort();
        DWORD value = static_cast<DWORD>(i);
        RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), sizeof value);
        DWORD read = 0, size = sizeof read;
        if (RegQueryValueExA(key, "Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size) != ERROR_SUCCESS ||
            read != value)
          std::abort();
        RegCloseKey(key);
        RegCloseKey(key);  // the second close is refused, not a crash
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Threads", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(key).size(), static_cast<size_t>(kThreads));
  RegCloseKey(key);
}

}  // namespace

namespace {

TEST(RegistryDatabase, LivesInThePrefixInWalModeAndADamagedFileIsRefused) {
  ztq::test::TestPrefix prefix;
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(access((prefix.path() + "/registry.db").c_str(), F_OK), 0);
  EXPECT_EQ(access((prefix.path() + "/registry.db-wal").c_str(), F_OK), 0);

  ztq::test::TestPrefix damaged;
  damaged.WriteFile("registry.db", std::string(4096, 'Z'));
  for (int attempt = 0; attempt < 2; ++attempt) {
    LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "x", 0, KEY_READ, &key);
    EXPECT_EQ(status, ERROR_BADDB);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(HKEY_LOCAL_MACHINE, "v", nullptr, nullptr, nullptr, &size), ERROR_BADDB);
  }
}

}  // namespace
