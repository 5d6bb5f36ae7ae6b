// The registry-backed parts against Wine's registry, a real Win32 registry:
// the PretendToBeAServer setting as start-up of ztqagent.dll reads it (and
// every trap reports it), and RegistryKey over the system's Reg* calls.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "agent/ztqagent.h"
#include "registry/registry_key.h"
#include "tests/windows/agent_service.h"

namespace ztq::test {
namespace {

// Either key is enough to turn the setting on, as the case with the first off and the second on
// shows.
constexpr const char kFirstKey[] = "SOFTWARE\\Zentiq\\Fenwarde\\SNMPAgent";
constexpr const char kSecondKey[] = "SOFTWARE\\Zentiq\\Stelvane\\SNMPAgent";
constexpr const char kSetting[] = "PretendToBeAServer";

// Creates the key when it is missing, otherwise opens it. A failed ASSERT_EQ leaves only this
// function, so the caller carries on with the test marked as failed.
void SetMachineValue(const char* path, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(key, kSetting, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(key);
}

// Deletes the whole keys, so that a case can start with the setting absent and not merely zero.
// The results are ignored because a key that is already missing is fine.
void RemoveSettings() {
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kFirstKey);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kSecondKey);
}

// agentState as start-up fixes it, read from the trap of one event.
INT AgentStateAfterStartUp() {
  HANDLE trapEvent = nullptr;
  AsnObjectIdentifier view = {};
  // Start-up is run again on each call, so it sees the settings stored just before. The result is
  // -1 when start-up fails, the event is refused or no trap with the expected binding arrives.
  if (!SnmpExtensionInit(GetTickCount(), &trapEvent, &view)) return -1;
  // Traps still waiting are cleared first, so that the one taken below belongs to the event raised
  // here.
  DrainTraps();
  INT state = -1;
  if (SnmpExtensionNotify(5, 0)) {
    std::optional<TrapRecord> trap = TakeTrap();
    // The count is tested before the second binding is touched, and its name before its number is
    // trusted as the state.
    if (trap && trap->bindings.size() >= 2 && trap->bindings[1].name == Private({11, 2, 11, 1}))
      state = trap->bindings[1].number;
  }
  // The handle is closed so that the next case does not start up with this event still open.
  CloseHandle(trapEvent);
  return state;
}

// A null type means the key is not written at all, and the number beside it is then unused.
struct ServerSettingCase {
  const char* what;
  const char* firstType;  // "dword", "text" or null (absent)
  DWORD first;
  const char* secondType;
  DWORD second;
  bool server;
};

void Store(const char* path, const char* type, DWORD value) {
  if (type == nullptr) return;
  if (std::strcmp(type, "dword") == 0) {
    SetMachineValue(path, REG_DWORD, &value, sizeof value);
  } else {
    // The size of a REG_SZ includes its terminator: the value 1 is stored as "1" with a size of 2.
    std::string text = std::to_string(value);
    SetMachineValue(path, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
  }
}

TEST(WindowsRegistry, TheServerSettingAsStartUpReadsIt) {
  const ServerSettingCase cases[] = {
      {"no setting", nullptr, 0, nullptr, 0, false},
      {"first key on", "dword", 1, nullptr, 0, true},
      {"first key off", "dword", 0, nullptr, 0, false},
      {"second key on", nullptr, 0, "dword", 7, true},
      {"first off, second on", "dword", 0, "dword", 1, true},
      {"a text is no DWORD", "text", 1, nullptr, 0, false},
  };
  for (const ServerSettingCase& c : cases) {
    // Settings of the case before are removed first, otherwise a key that this case leaves absent
    // would still hold the old value.
    RemoveSettings();
    Store(kFirstKey, c.firstType, c.first);
    Store(kSecondKey, c.secondType, c.second);
    INT state = AgentStateAfterStartUp();
    // This must come before the bit test: -1 has every bit set, so -1 & 1 is 1 and a failed
    // start-up would pass as "no server".
    ASSERT_NE(state, -1) << c.what;
    // Bit 0 is set when the machine is no server; bit 1 (DHCP) is the network's.
    EXPECT_EQ(state & 1, c.server ? 0 : 1) << c.what;
  }
  RemoveSettings();
}

// RegistryKey under a key of this process's own in the current user's tree.
class WindowsRegistryKey : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side out of each other's key.
    path_ = "Software\\ztqagent-test-" + std::to_string(GetCurrentProcessId());
    ASSERT_EQ(base_.Create(HKEY_CURRENT_USER, path_.c_str(), nullptr, 0, KEY_ALL_ACCESS), ERROR_SUCCESS);
  }
  void TearDown() override {
    // The test's own handle is closed before the key is deleted through its parent.
    base_.Close();
    RegistryKey software(0);
    // The tree is named relative to the opened parent, so the nine characters of "Software\" are
    // skipped, leaving "ztqagent-test-" and the process id.
    if (software.Open(HKEY_CURRENT_USER, "Software", KEY_ALL_ACCESS) == ERROR_SUCCESS)
      software.DeleteSubKeyTree(path_.c_str() + std::strlen("Software\\"));
  }

  std::string path_;
  RegistryKey base_{0};
};

TEST_F(WindowsRegistryKey, ValuesAreReadBackAsWritten) {
  // A newly created key holds no values, which is what makes the count of 3 below exact.
  EXPECT_EQ(base_.Disposition(), static_cast<DWORD>(REG_CREATED_NEW_KEY));
  EXPECT_EQ(base_.SetDword("DrivePollFreq", 30, FALSE), ERROR_SUCCESS);
  EXPECT_EQ(base_.SetString("Pathname", "%SystemRoot%\\System32\\ztqagent.dll"), ERROR_SUCCESS);
  const BYTE guid[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(base_.SetBinary("Guid", guid, sizeof guid), ERROR_SUCCESS);
  EXPECT_EQ(base_.ValueCount(), 3u);

  EXPECT_EQ(base_.QueryDword("DrivePollFreq"), 30u);
  char text[64];
  DWORD length = 0;
  base_.QueryString("Pathname", text, sizeof text, &length);
  EXPECT_STREQ(text, "%SystemRoot%\\System32\\ztqagent.dll");
  EXPECT_EQ(base_.QueryString("DrivePollFreq", text, sizeof text, &length), 0u) << "a DWORD is no string";
  DWORD size = 0;
  // The buffer returned belongs to the caller and is released with free once it has been compared.
  LPBYTE data = base_.QueryBinary("Guid", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, sizeof guid);
  EXPECT_EQ(std::memcmp(data, guid, sizeof guid), 0);
  free(data);
  // A missing value reads as all ones, which tells it apart from a stored 0.
  EXPECT_EQ(base_.QueryDword("Missing"), 0xFFFFFFFFu);
}

TEST_F(WindowsRegistryKey, SubkeysAreWalkedAndTheTreeDeleted) {
  // The nested name gives "Stelvane" a subkey of its own, so deleting it below has to work through
  // a tree and not just one empty key.
  for (const char* name : {"Fenwarde", "Stelvane", "Stelvane\\SNMPAgent"}) {
    RegistryKey sub(0);
    ASSERT_EQ(sub.CreateUnder(&base_, name, nullptr, 0, KEY_ALL_ACCESS), ERROR_SUCCESS) << name;
    EXPECT_EQ(sub.SetDword("PretendToBeAServer", 1, FALSE), ERROR_SUCCESS);
  }
  RegistryKey walked(0);
  ASSERT_EQ(walked.Open(HKEY_CURRENT_USER, path_.c_str(), KEY_READ), ERROR_SUCCESS);
  std::set<std::string> names;
  // Ten rounds are more than the two subkeys need; the limit ends the loop even if the walk never
  // reports its end.
  for (int i = 0; i < 10; ++i) {
    char name[RegistryNameBufferSize];
    DWORD length = sizeof name;
    walked.NextSubKey(name, &length, nullptr, nullptr);
    if (length == 0) break;
    names.insert(std::string(name, length));
  }
  // Three keys were made but two names are expected, since the walk lists direct subkeys only. The
  // set makes their order irrelevant.
  EXPECT_EQ(names, (std::set<std::string>{"Fenwarde", "Stelvane"}));
  // A length of 0 ended the loop; the last result confirms that the names had run out and that no
  // other error stopped the walk.
  EXPECT_EQ(walked.LastResult(), ERROR_NO_MORE_ITEMS);
  walked.Close();

  EXPECT_EQ(base_.DeleteSubKeyTree("Stelvane"), ERROR_SUCCESS);
  RegistryKey gone(0);
  EXPECT_EQ(gone.OpenUnder(&base_, "Stelvane", KEY_READ), ERROR_FILE_NOT_FOUND);
  // The sibling must survive, which shows that the deletion kept to the named subtree.
  RegistryKey kept(0);
  EXPECT_EQ(kept.OpenUnder(&base_, "Fenwarde", KEY_READ), ERROR_SUCCESS);
}

}  // namespace
}  // namespace ztq::test
