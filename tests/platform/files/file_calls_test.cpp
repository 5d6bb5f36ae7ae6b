// File search and deletion over DOS paths of a test prefix.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/support/test_prefix.h"

namespace {

class FileCallsTest : public testing::Test {
 protected:
  std::string Host(const std::string& relative) { return prefix_.path() + "/drive_c/" + relative; }
  void Touch(const std::string& relative, const std::string& text = "x") { prefix_.WriteFile("drive_c/" + relative, text); }
  // The names a search lists, with "/" after directories.
  std::vector<std::string> Find(const char* pattern) {
    std::vector<std::string> names;
    _finddata_t data;
    intptr_t search = _findfirst(pattern, &data);
    if (search == -1) return names;
    do names.push_back(std::string(data.name) + ((data.attrib & _A_SUBDIR) ? "/" : ""));
    while (_findnext(search, &data) == 0);
    EXPECT_EQ(_findclose(search), 0);
    return names;
  }
  ztq::test::TestPrefix prefix_;
};

TEST_F(FileCallsTest, WildcardsMatchWithoutRegardToCaseInUpperCaseOrder) {
  Touch("ZtqData/b.INI");
  Touch("ZtqData/a.ini");
  Touch("ZtqData/_x.ini");
  Touch("ZtqData/c.txt");
  Touch("ZtqData/d.ini.bak");
  std::filesystem::create_directories(Host("ZtqData/sub.ini"));
  using Names = std::vector<std::string>;
  EXPECT_EQ(Find("c:\\ztqdata\\*.ini"), (Names{"a.ini", "b.INI", "sub.ini/", "_x.ini"}));
  EXPECT_EQ(Find("C:/ZTQDATA/?.ini"), (Names{"a.ini", "b.INI"}));
  EXPECT_EQ(Find("c:\\ztqdata\\*.*").size(), 8u) << "every name, . and .. included";
  EXPECT_EQ(Find("c:\\ztqdata\\*.bak"), (Names{"d.ini.bak"}));
}

TEST_F(FileCallsTest, FoundEntriesCarrySizeAndAttributes) {
  Touch("ztqdata/one.ini", "12345");
  _finddata_t data;
  intptr_t search = _findfirst("c:\\ztqdata\\*.ini", &data);
  ASSERT_NE(search, -1);
  EXPECT_STREQ(data.name, "one.ini");
  EXPECT_EQ(data.size, 5u);
  EXPECT_EQ(data.attrib & _A_SUBDIR, 0u);
  EXPECT_GT(data.time_write, 0);
  EXPECT_EQ(_findnext(search, &data), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(_findclose(search), 0);
  EXPECT_EQ(_findclose(search), -1) << "a search closes once";
  EXPECT_EQ(_findnext(search, &data), -1);
}

TEST_F(FileCallsTest, NothingToFindFailsWithENOENT) {
  _finddata_t data;
  errno = 0;
  EXPECT_EQ(_findfirst("c:\\ztqdata\\*.ini", &data), -1) << "no folder";
  EXPECT_EQ(errno, ENOENT);
  std::filesystem::create_directories(Host("ztqdata"));
  EXPECT_EQ(_findfirst("c:\\ztqdata\\*.ini", &data), -1) << "an empty folder";
  EXPECT_EQ(_findfirst("q:\\*.ini", &data), -1) << "no such drive";
}

TEST_F(FileCallsTest, NamesHoldingABackslashAreNeverListed) {
  Touch("ztqdata/..\\..\\WINDOWS\\x.ini");
  Touch("ztqdata/plain.ini");
  EXPECT_EQ(Find("c:\\ztqdata\\*.ini"), std::vector<std::string>{"plain.ini"});
}

TEST_F(FileCallsTest, DeleteRemovesTheFileOnly) {
  Touch("ztqdata/gone.ini");
  EXPECT_TRUE(DeleteFileA("C:\\ZTQDATA\\GONE.INI"));
  EXPECT_FALSE(std::filesystem::exists(Host("ztqdata/gone.ini")));
  EXPECT_FALSE(DeleteFileA("c:\\ztqdata\\gone.ini"));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
  EXPECT_FALSE(DeleteFileA("c:\\ztqdata"));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED}) << "a folder is no file";
  EXPECT_FALSE(DeleteFileA("q:\\x.ini"));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_PATH_NOT_FOUND});
}

TEST_F(FileCallsTest, DeletingALinkKeepsItsTarget) {
  Touch("keep.ini", "precious");
  std::filesystem::create_directories(Host("ztqdata"));
  ASSERT_EQ(symlink(Host("keep.ini").c_str(), Host("ztqdata/link.ini").c_str()), 0);
  EXPECT_TRUE(DeleteFileA("c:\\ztqdata\\link.ini"));
  EXPECT_TRUE(std::filesystem::exists(Host("keep.ini")));
  EXPECT_FALSE(std::filesystem::is_symlink(Host("ztqdata/link.ini")));
}

// DOS paths are remembered once resolved, and a remembered path is used only
// while it still leads to a file: a renamed folder or a removed file is
// looked for afresh.
TEST_F(FileCallsTest, ARememberedPathFollowsRenamesAndRemovals) {
  Touch("Data/report.ini", "[S]\nK=first\n");
  auto read = [] {
    char value[32];
    DWORD length = GetPrivateProfileStringA("S", "K", "(none)", value, sizeof value, "c:\\data\\REPORT.INI");
    return std::string(value, length);
  };
  EXPECT_EQ(read(), "first");
  EXPECT_EQ(read(), "first");
  std::filesystem::rename(Host("Data"), Host("DATA"));
  EXPECT_EQ(read(), "first") << "the folder under its new name";
  std::filesystem::remove(Host("DATA/report.ini"));
  EXPECT_EQ(read(), "(none)");
  Touch("data/Report.ini", "[S]\nK=second\n");
  std::filesystem::remove_all(Host("DATA"));
  EXPECT_EQ(read(), "second");
}

}  // namespace
