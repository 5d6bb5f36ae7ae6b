// Client report files put in c:\ztqdata\ by another account: a link to a file
// elsewhere is never read (nor deleted), a file larger than any report is
// left unread, and each is said once in the diagnostic log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/win32.h"
#include "providers/system/clients.h"
#include "tests/providers/system/query_support.h"
#include "tests/support/test_prefix.h"

namespace {

using ztq::test::Dispatch;

class ClientFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(ClientTable, 0, sizeof ClientTable);
    HKEY key = nullptr;
    DWORD on = 1;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zentiq\\Fenwarde\\SNMPAgent", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "PretendToBeAServer", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
    RegCloseKey(key);
    std::filesystem::create_directories(Host(""));
  }
  void TearDown() override { ztq::test::RemoveTree(outside_); }

  std::string Host(const std::string& name) const { return prefix_.path() + "/drive_c/ztqdata/" + name; }
  static std::string Report(const std::string& name) { return "[ClientData]\nComputerName=" + name + "\n"; }
  // A GET of the table's time stamp reads the folder.
  void Scan() { EXPECT_EQ(Dispatch("11.2.12.1.0", kRequestGet).status, 0u); }
  std::string Slot(int slot) const { return ClientTable[slot].name; }
  std::string EventLog() const {
    std::ifstream log(prefix_.path() + "/event.log");
    return std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }
  std::string Value(const char* file) const {
    char buffer[64];
    DWORD length = GetPrivateProfileStringA("ClientData", "ComputerName", "(none)", buffer, sizeof buffer, file);
    return std::string(buffer, length);
  }

  ztq::test::TestPrefix prefix_;
  // Another account's files, outside the prefix.
  std::string outside_ = ztq::test::MakeTemporaryDirectory("ztq-outside");
};

TEST_F(ClientFilesTest, ALinkToAnotherAccountsFileIsNeitherReadNorDeleted) {
  std::string secret = outside_ + "/secret";
  std::ofstream(secret) << Report("SECRET");
  chmod(secret.c_str(), 0600);
  ASSERT_EQ(symlink(secret.c_str(), Host("evil.ini").c_str()), 0);
  ASSERT_EQ(symlink(("../../../" + std::filesystem::path(outside_).filename().string() + "/secret").c_str(),
                    Host("relative.ini").c_str()),
            0);
  std::ofstream(Host("real.ini")) << Report("REAL");
  Scan();
  EXPECT_EQ(Slot(0), "REAL");
  EXPECT_EQ(Slot(1), "") << "nothing else stored, not even an empty record";
  EXPECT_TRUE(std::filesystem::is_symlink(Host("evil.ini")));
  EXPECT_TRUE(std::filesystem::is_symlink(Host("relative.ini")));
  EXPECT_FALSE(std::filesystem::exists(Host("real.ini")));
  EXPECT_TRUE(std::filesystem::exists(secret));
  Scan();
  Scan();
  std::string log = EventLog();
  EXPECT_EQ(Count(log, "left unread"), 1u) << "said when it changes, not at every scan:\n" << log;
  EXPECT_NE(log.find("2 client file(s) left unread"), std::string::npos) << log;
  EXPECT_NE(log.find("(a link)"), std::string::npos) << log;
}

TEST_F(ClientFilesTest, ASparseGigabyteFileIsLeftUnread) {
  {
    std::ofstream(Host("huge.ini")) << Report("HUGE");
    ASSERT_EQ(truncate(Host("huge.ini").c_str(), off_t{1} << 30), 0);
  }
  std::ofstream(Host("limit.ini")) << Report("LIMIT") << std::string(kClientFileMaxBytes - Report("LIMIT").size(), ';');
  ASSERT_EQ(std::filesystem::file_size(Host("limit.ini")), kClientFileMaxBytes);
  Scan();
  EXPECT_EQ(Slot(0), "LIMIT") << "a file of the largest size is read";
  EXPECT_EQ(Slot(1), "");
  EXPECT_TRUE(std::filesystem::exists(Host("huge.ini")));
  std::string log = EventLog();
  EXPECT_NE(log.find("1 client file(s) left unread"), std::string::npos) << log;
  EXPECT_NE(log.find("huge.ini (larger than a report can be)"), std::string::npos) << log;
  // Another file left unread is news again.
  ASSERT_EQ(symlink("huge.ini", Host("again.ini").c_str()), 0);
  Scan();
  EXPECT_EQ(Count(EventLog(), "left unread"), 2u);
}

// The settings-file reader itself, for any caller: a link may lead to a file
// in its own folder, never out of it; a file over 1 MiB reads as missing.
TEST_F(ClientFilesTest, TheSettingsReaderFollowsNoLinkOutOfItsFolder) {
  std::ofstream(Host("sibling.txt")) << Report("SIBLING");
  std::filesystem::create_directories(Host("below"));
  std::ofstream(Host("below/child.txt")) << Report("CHILD");
  std::ofstream(outside_ + "/other") << Report("OTHER");
  struct Case {
    const char* link;
    std::string target;
    const char* value;
  } cases[] = {
      {"sibling.ini", "sibling.txt", "SIBLING"},
      {"child.ini", "below/child.txt", "CHILD"},
      {"out.ini", outside_ + "/other", "(none)"},
      {"up.ini", "../ztqdata/sibling.txt", "(none)"},  // leads out before it leads back
      {"absolute.ini", Host("sibling.txt"), "(none)"},
      {"proc.ini", "/proc/self/root" + outside_ + "/other", "(none)"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(symlink(c.target.c_str(), Host(c.link).c_str()), 0) << c.link;
    std::string file = std::string("c:\\ztqdata\\") + c.link;
    EXPECT_EQ(Value(file.c_str()), c.value) << c.link << " -> " << c.target;
  }
}

TEST_F(ClientFilesTest, TheSettingsReaderReadsAtMostOneMebibyte) {
  std::string report = Report("BIG");
  std::ofstream(Host("fits.ini")) << report << std::string((1 << 20) - report.size(), '\n');
  std::ofstream(Host("over.ini")) << report << std::string((1 << 20) - report.size() + 1, '\n');
  EXPECT_EQ(Value("c:\\ztqdata\\fits.ini"), "BIG");
  EXPECT_EQ(Value("c:\\ztqdata\\over.ini"), "(none)");
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
}

}  // namespace
