// Two processes writing and reading the same keys at once.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/support/test_prefix.h"

namespace {

constexpr int kRounds = 300;
constexpr DWORD kSharedSize = 3000;

// The shared value a writer leaves: its letter in every byte but the first
// four, which hold the round. A reader that ever sees bytes of two writes
// mixed, or a short value, has seen a torn value.
std::vector<BYTE> SharedValue(char writer, int round) {
  std::vector<BYTE> data(kSharedSize, static_cast<BYTE>(writer));
  std::memcpy(data.data(), &round, sizeof round);
  return data;
}

bool Consistent(const BYTE* data, DWORD size) {
  if (size != kSharedSize) return false;
  BYTE writer = data[4];
  if (writer != 'A' && writer != 'B') return false;
  for (DWORD i = 4; i < size; ++i)
    if (data[i] != writer) return false;
  return true;
}

// One writer's run; the exit status says what went wrong (0: nothing).
int Writer(char writer) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zentiq\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      &disposition) != ERROR_SUCCESS)
    return 10;
  std::vector<BYTE> buffer(kSharedSize * 2);
  for (int round = 0; round < kRounds; ++round) {
    std::string own = std::string(1, writer) + "_" + std::to_string(round);
    if (RegSetValueExA(key, own.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&round), sizeof round) !=
        ERROR_SUCCESS)
      return 11;
    std::vector<BYTE> shared = SharedValue(writer, round);
    if (RegSetValueExA(key, "Shared", 0, REG_BINARY, shared.data(), kSharedSize) != ERROR_SUCCESS) return 12;
    DWORD size = static_cast<DWORD>(buffer.size());
    DWORD type = 0;
    if (RegQueryValueExA(key, "Shared", nullptr, &type, buffer.data(), &size) != ERROR_SUCCESS) return 13;
    if (type != REG_BINARY || !Consistent(buffer.data(), size)) return 14;
    if (round % 20 == 0) {
      HKEY sub = nullptr;
      std::string name = "Sub_" + own;
      if (RegCreateKeyExA(key, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, &disposition) !=
          ERROR_SUCCESS)
        return 15;
      RegCloseKey(sub);
    }
  }
  RegCloseKey(key);
  return 0;
}

TEST(RegistryProcesses, TwoWritersAtOnceLoseNothingAndSeeNoTornValue) {
  ztq::test::TestPrefix prefix;
  // The parent has the database open before the fork: the children must not
  // use the connection they inherit.
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zentiq\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, &disposition),
            ERROR_SUCCESS);

  std::vector<pid_t> children;
  for (char writer : {'A', 'B'}) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(Writer(writer));
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  // Every value and subkey of both writers is there, and the handle the
  // parent held across the fork still works.
  DWORD values = 0, subkeys = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, static_cast<DWORD>(2 * kRounds + 1));
  EXPECT_EQ(subkeys, static_cast<DWORD>(2 * (kRounds / 20)));
  for (char writer : {'A', 'B'}) {
    for (int round = 0; round < kRounds; ++round) {
      std::string name = std::string(1, writer) + "_" + std::to_string(round);
      int read = -1;
      DWORD size = sizeof read;
      ASSERT_EQ(RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size),
                ERROR_SUCCESS)
          << name;
      EXPECT_EQ(read, round);
    }
  }
  std::vector<BYTE> last(kSharedSize);
  DWORD size = kSharedSize;
  ASSERT_EQ(RegQueryValueExA(key, "Shared", nullptr, nullptr, last.data(), &size), ERROR_SUCCESS);
  EXPECT_TRUE(Consistent(last.data(), size));
  RegCloseKey(key);
}

}  // namespace
