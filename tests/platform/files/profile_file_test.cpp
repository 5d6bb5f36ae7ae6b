// GetPrivateProfileStringA, the settings-file reader.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/win32.h"
#include "tests/support/test_prefix.h"

namespace {

class ProfileFileTest : public testing::Test {
 protected:
  void SetUp() override {
    prefix_.WriteFile("drive_c/ztqdata/report.ini",
                      "; a comment\r\n"
                      "Top=outside any section\r\n"
                      "[ClientData]\r\n"
                      "ComputerName = ABC  \r\n"
                      "  guid=0011\r\n"
                      "Quoted=\"  spaced  \"\r\n"
                      "Single='x'\r\n"
                      "Half=\"open\r\n"
                      "NoEquals\r\n"
                      "Empty=\r\n"
                      "ComputerName=second\r\n"
                      "[ other ]\r\n"
                      "Key=Value\r\n"
                      "[clientdata]\r\n"
                      "Late=ignored\r\n");
  }
  std::string Read(const char* section, const char* key, const char* fallback = "", DWORD size = 128,
                   const char* file = "c:\\ztqdata\\report.ini") {
    char buffer[256];
    DWORD length = GetPrivateProfileStringA(section, key, fallback, buffer, size, file);
    return std::string(buffer, length);
  }
  ztq::test::TestPrefix prefix_;
};

TEST_F(ProfileFileTest, ValuesByNameWithoutRegardToCase) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"ClientData", "ComputerName", "ABC"},  // blanks trimmed, the first key of a name counts
      {"CLIENTDATA", "GUID", "0011"},
      {"ClientData", "Quoted", "  spaced  "},  // one pair of quotes removed
      {"ClientData", "Single", "x"},
      {"ClientData", "Half", "\"open"},
      {"ClientData", "Empty", ""},
      {"other", "key", "Value"},
      {" other ", "Key", "Value"},
      {"ClientData", "Late", "(none)"},  // only the first section of a name counts
      {"ClientData", "NoEquals", "(none)"},
      {"ClientData", "Top", "(none)"},
      {"Missing", "Key", "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.section, c.key, "(none)"), c.value) << c.section << "/" << c.key;
}

TEST_F(ProfileFileTest, DefaultLosesTrailingBlanksAndAMissingFileGivesIt) {
  EXPECT_EQ(Read("ClientData", "Nothing", "fallback  "), "fallback");
  EXPECT_EQ(Read("ClientData", "Nothing", nullptr), "");
  EXPECT_EQ(Read("ClientData", "ComputerName", "none", 128, "c:\\ztqdata\\absent.ini"), "none");
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
}

TEST_F(ProfileFileTest, ValuesAreCutToTheBuffer) {
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(GetPrivateProfileStringA("other", "Key", "", buffer, 4, "c:\\ztqdata\\report.ini"), 3u);
  EXPECT_STREQ(buffer, "Val");
  EXPECT_EQ(GetPrivateProfileStringA("other", "Key", "", buffer, 0, "c:\\ztqdata\\report.ini"), 0u);
  EXPECT_EQ(GetPrivateProfileStringA("other", "Key", "", nullptr, 4, "c:\\ztqdata\\report.ini"), 0u);
}

TEST_F(ProfileFileTest, NullNamesListSectionsAndKeys) {
  EXPECT_EQ(Read(nullptr, nullptr), std::string("ClientData\0other\0clientdata\0", 28));
  EXPECT_EQ(Read("other", nullptr), std::string("Key\0", 4));
  std::string cut = Read(nullptr, nullptr, "", 8);
  EXPECT_EQ(cut, std::string("Client", 6)) << "cut to size - 2, two NULs after";
}

TEST_F(ProfileFileTest, ABareFileNameLiesInTheWindowsDirectory) {
  prefix_.WriteFile("drive_c/WINDOWS/system.ini", "[boot]\nshell=explorer.exe\n");
  EXPECT_EQ(Read("boot", "shell", "", 128, "system.ini"), "explorer.exe");
}

TEST_F(ProfileFileTest, OnlyRegularFilesAreRead) {
  std::string fifo = prefix_.path() + "/drive_c/ztqdata/pipe.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A pipe with no writer would block a reader for ever; it reads as missing.
  EXPECT_EQ(Read("ClientData", "ComputerName", "none", 128, "c:\\ztqdata\\pipe.ini"), "none");
  EXPECT_EQ(Read("ClientData", "ComputerName", "none", 128, "c:\\ztqdata"), "none");
}

TEST_F(ProfileFileTest, OverlongLinesAreCut) {
  prefix_.WriteFile("drive_c/ztqdata/long.ini", "[S]\nK=" + std::string(200000, 'v') + "\nNext=1\n");
  char buffer[128];
  EXPECT_EQ(GetPrivateProfileStringA("S", "K", "", buffer, sizeof buffer, "c:\\ztqdata\\long.ini"), 127u);
  EXPECT_EQ(Read("S", "Next", "", 128, "c:\\ztqdata\\long.ini"), "1") << "the next line is read whole";
}

}  // namespace
