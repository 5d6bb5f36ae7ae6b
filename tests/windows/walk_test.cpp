// A GETNEXT walk of the whole MIB through ztqagent.dll under Wine, on the
// sample desktop's hardware and an installation's registry values: every
// provider answers, in the 32- and the 64-bit build, in order, to the end of
// the view.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "agent/ztqagent.h"
#include "maker/test_control.h"
#include "tests/support/test_prefix.h"
#include "tests/windows/agent_service.h"

namespace ztq::test {
namespace {

constexpr BYTE kGetNext = 161;

std::string Text(const Ids& oid) {
  std::string text;
  for (UINT id : oid) text += (text.empty() ? "" : ".") + std::to_string(id);
  return text;
}

void SetMachineValue(const char* path, const char* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(key);
}

class WindowsWalk : public AgentServiceTest {
 protected:
  void SetUp() override {
    std::string profile = "Z:" + SourceDir() + "/examples/desktop.json";
    setenv("ZTQ_HARDWARE", profile.c_str(), 1);
    ZtqTestReloadHardware();
    DWORD seconds = 60;
    SetMachineValue("System\\CurrentControlSet\\Services\\ZTQALERT", "DrivePollFreq", REG_DWORD, &seconds,
                    sizeof seconds);
    std::string agent = ProgramDirectory() + "ztqagent.dll";
    SetMachineValue("SOFTWARE\\Zentiq\\KEXAgent\\CurrentVersion", "Pathname", REG_SZ, agent.c_str(),
                    static_cast<DWORD>(agent.size() + 1));
    AgentServiceTest::SetUp();
  }
  void TearDown() override {
    AgentServiceTest::TearDown();
    unsetenv("ZTQ_HARDWARE");
    ZtqTestReloadHardware();
  }
};

TEST_F(WindowsWalk, TheWholeMibWalksInOrderToTheEndOfTheView) {
  const Ids root = Private({});
  Ids end = root;
  end.back() += 1;
  Ids name = root;
  int answered = 0;
  for (int step = 0; step < 5000; ++step) {
    Answer answer = Query(kGetNext, name);
    ASSERT_EQ(answer.status, 0u) << "after " << Text(name);
    if (answer.name == end) break;
    ASSERT_GT(answer.name, name) << "after " << Text(name);
    ASSERT_EQ(Ids(answer.name.begin(), answer.name.begin() + root.size()), root)
        << Text(answer.name);
    name = answer.name;
    ++answered;
  }
  EXPECT_EQ(Query(kGetNext, name).name, end);
  std::printf("%d instances walked\n", answered);
  EXPECT_GT(answered, 300);
}

// A machine that behaves as a server reads the reports clients leave in
// c:\ztqdata\ (Wine's drive C:) with the system's settings-file calls, serves
// them in the client table and deletes them.
TEST_F(WindowsWalk, AServerServesAndDeletesTheClientReportsOnDriveC) {
  const char* settingKey = "SOFTWARE\\Zentiq\\Fenwarde\\SNMPAgent";
  DWORD on = 1;
  SetMachineValue(settingKey, "PretendToBeAServer", REG_DWORD, &on, sizeof on);
  CreateDirectoryA("C:\\ztqdata", nullptr);
  const char* report = "C:\\ztqdata\\wks42.ini";
  FILE* file = std::fopen(report, "w");
  ASSERT_NE(file, nullptr);
  std::fputs("[ClientData]\nComputerName=WKS-0042\nNetworkAddressIP=10.1.2.3\n", file);
  std::fclose(file);

  Answer time = Query(160, Private({11, 2, 12, 1, 0}));
  EXPECT_EQ(time.status, 0u);
  EXPECT_EQ(time.Text().size(), 7u);
  EXPECT_EQ(GetFileAttributesA(report), INVALID_FILE_ATTRIBUTES) << "the report is deleted once read";

  Answer name = Query(kGetNext, Private({11, 2, 12, 3, 1, 2}));
  EXPECT_EQ(name.status, 0u);
  EXPECT_EQ(name.Text().substr(0, 8), "WKS-0042");
  Ids address = name.name;
  address[address.size() - 2] = 4;
  Answer ip = Query(160, address);
  EXPECT_EQ(ip.status, 0u);
  EXPECT_EQ(ip.Text(), std::string("\x0a\x01\x02\x03", 4));

  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, settingKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    RegDeleteValueA(key, "PretendToBeAServer");
    RegCloseKey(key);
  }
  RemoveDirectoryA("C:\\ztqdata");
}

}  // namespace
}  // namespace ztq::test
