// The agent file's date and version, path building, and the family/type text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "common/os_version.h"
#include "platform/core/test_control.h"
#include "providers/system/version_info.h"
#include "tests/support/elf_file.h"
#include "tests/providers/system/hardware_stub.h"
#include "tests/providers/system/registry_values.h"
#include "tests/providers/system/scalar_call.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

// Turns a refusal into the text "(refused)", so one comparison covers both outcomes. The buffer
// holds 255 characters and the NUL.
std::string BuiltPath(const char* pathname, DWORD platform) {
  char path[256];
  if (!BuildAgentFilePath(pathname, "C:\\WINDOWS", platform, path, sizeof path)) return "(refused)";
  return path;
}

// The %SystemRoot% start is matched without regard to case and replaced as it stands, with no
// separator added, hence "C:\WINDOWSx.so". A name without a backslash goes below System32 on NT
// and directly below the Windows directory otherwise, also for the unknown platform 0xFFFF. A name
// with a backslash is kept, even a relative one, and the incomplete "%SystemRoo" counts as a bare
// name.
TEST(AgentFilePath, IsBuiltFromPathname) {
  struct {
    const char* pathname;
    DWORD platform;
    const char* path;
  } cases[] = {
      {"%SystemRoot%\\System32\\agent.so", VER_PLATFORM_WIN32_NT, "C:\\WINDOWS\\System32\\agent.so"},
      {"%systemROOT%\\System32\\agent.so", VER_PLATFORM_WIN32_WINDOWS, "C:\\WINDOWS\\System32\\agent.so"},
      {"%SYSTEMROOT%x.so", VER_PLATFORM_WIN32_NT, "C:\\WINDOWSx.so"},
      {"agent.so", VER_PLATFORM_WIN32_NT, "C:\\WINDOWS\\System32\\agent.so"},
      {"agent.so", VER_PLATFORM_WIN32_WINDOWS, "C:\\WINDOWS\\agent.so"},
      {"agent.so", 0xFFFF, "C:\\WINDOWS\\agent.so"},
      {"D:\\agents\\agent.so", VER_PLATFORM_WIN32_NT, "D:\\agents\\agent.so"},
      {"agents\\agent.so", VER_PLATFORM_WIN32_NT, "agents\\agent.so"},
      {"%SystemRoo", VER_PLATFORM_WIN32_NT, "C:\\WINDOWS\\System32\\%SystemRoo"},
  };
  for (const auto& c : cases) EXPECT_EQ(BuiltPath(c.pathname, c.platform), c.path) << c.pathname;
}

TEST(AgentFilePath, LongerThan255CharactersIsRefused) {
  std::string fits = "C:\\" + std::string(252, 'a');  // 255 characters
  EXPECT_EQ(BuiltPath(fits.c_str(), VER_PLATFORM_WIN32_NT), fits);
  EXPECT_EQ(BuiltPath((fits + "b").c_str(), VER_PLATFORM_WIN32_NT), "(refused)");
  std::string name(236, 'n');  // "C:\WINDOWS\System32\" is 20 characters: 256 in all
  EXPECT_EQ(BuiltPath(name.c_str(), VER_PLATFORM_WIN32_NT), "(refused)");
  // The same name fits off NT, where the shorter directory is used: "C:\WINDOWS\" is 11
  // characters, and 11 + 236 = 247.
  EXPECT_EQ(BuiltPath(name.c_str(), VER_PLATFORM_WIN32_WINDOWS).size(), 247u);
}

TEST(FileVersionText, LeavesOutZeroParts) {
  struct {
    WORD a, b, c, d;
    const char* text;
  } cases[] = {{4, 37, 5, 0, "4.37.5"}, {4, 37, 0, 0, "4.37"},   {4, 37, 0, 2, "4.37.0.2"},
               {10, 2, 0, 0, "10.2"},   {0, 0, 0, 0, "0.0"},     {65535, 65535, 65535, 65535, "65535.65535.65535.65535"},
               {1, 0, 0, 1, "1.0.0.1"}};
  for (const auto& c : cases) {
    char text[32];
    // Two parts share a DWORD, the first in the high half: 4 and 37 give 0x00040025. The widening
    // to DWORD comes before the shift, because a WORD would be promoted to int and 65535 << 16
    // does not fit there.
    FormatFileVersion((DWORD{c.a} << 16) | c.b, (DWORD{c.c} << 16) | c.d, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
}

// The century changes between 80 and 81: 81 becomes 1981, 80 becomes 2080. Numbers that are not
// two-digit years, such as 2001 and -3, come back unchanged.
TEST(TwoDigitYear, Centuries) {
  EXPECT_EQ(ExpandTwoDigitYear(99), 1999);
  EXPECT_EQ(ExpandTwoDigitYear(82), 1982);
  EXPECT_EQ(ExpandTwoDigitYear(81), 1981);
  EXPECT_EQ(ExpandTwoDigitYear(80), 2080);
  EXPECT_EQ(ExpandTwoDigitYear(0), 2000);
  EXPECT_EQ(ExpandTwoDigitYear(2001), 2001);
  EXPECT_EQ(ExpandTwoDigitYear(-3), -3);
}

// Installs agent files by host path inside the prefix and names them through the registry's
// Pathname value, which is where GetAgentFileInfo gets the file from. The family is reset and
// recorded before and after each test, since the directory for bare names depends on it.
class AgentFileInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    ZtqTestSetPlatformFamily(0);
    RecordOsVersion();
    system32_ = prefix_.path() + "/drive_c/WINDOWS/System32";
    prefix_.WriteFile("drive_c/WINDOWS/System32/.keep", "");
  }
  void TearDown() override {
    ZtqTestSetPlatformFamily(0);
    RecordOsVersion();
  }
  void SetPathname(const std::string& pathname) {
    SetText("SOFTWARE\\Zentiq\\KEXAgent\\CurrentVersion", "Pathname", pathname);
  }
  // Writes an agent file of version a.b.c.d last written at `when` (UTC seconds).
  void InstallFile(const std::string& hostPath, const VS_FIXEDFILEINFO& fixed, time_t when) {
    // The content is written before the times are set, because writing the file would move its
    // modification time again.
    WriteBytes(hostPath, ElfWithVersion(fixed));
    timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, hostPath.c_str(), times, 0), 0);
  }
  // Selector 0 writes seven bytes. The 0xAA fill makes a byte that was not written stand out from
  // a real zero.
  static std::vector<BYTE> Date() {
    BYTE buffer[kValueBufferSize];
    std::memset(buffer, 0xAA, sizeof buffer);
    EXPECT_EQ(GetAgentFileInfo(0, buffer), 0);
    return std::vector<BYTE>(buffer, buffer + 7);
  }
  // Selector 1 writes text. It is read back after a failure too, since the default "0.0" is
  // written together with the error status.
  static std::string Version(int expectedStatus = 0) {
    BYTE buffer[kValueBufferSize];
    std::memset(buffer, 0xAA, sizeof buffer);
    EXPECT_EQ(GetAgentFileInfo(1, buffer), expectedStatus);
    return reinterpret_cast<char*>(buffer);
  }
  TestPrefix prefix_;
  std::string system32_;
};

constexpr time_t k20010531At140309 = 991317789;

TEST_F(AgentFileInfo, DateAndVersionOfTheInstalledFile) {
  InstallFile(system32_ + "/agent.so", FileVersion(4, 37, 5, 0), k20010531At140309);
  SetPathname("%SystemRoot%\\System32\\agent.so");
  // The year takes two bytes, high byte first: 0x07D1 is 2001. Month 5, day 31 (0x1F), hour 14
  // (0x0E), minute 3 and second 9 follow.
  EXPECT_EQ(Date(), (std::vector<BYTE>{0x07, 0xD1, 0x05, 0x1F, 0x0E, 0x03, 0x09}));
  EXPECT_EQ(Version(), "4.37.5");
  // The module entry serves them in each group.
  EXPECT_EQ(GetScalar({14, 2, 1, 4, 2, 1, 3, 0}).Text(), "4.37.5");
  EXPECT_EQ(GetScalar({1, 2, 1, 4, 2, 1, 4, 0}).bytes, (std::vector<BYTE>{0x07, 0xD1, 0x05, 0x1F, 0x0E, 0x03, 0x09}));
}

// Two files of the same name but different versions show which directory was searched. Pathname
// stays the same; only the family changes in between.
TEST_F(AgentFileInfo, BareNameIsLookedUpInTheSystemDirectoryOfTheFamily) {
  InstallFile(system32_ + "/agent.so", FileVersion(4, 37, 0, 2), k20010531At140309);
  InstallFile(prefix_.path() + "/drive_c/WINDOWS/agent.so", FileVersion(10, 2, 0, 0), k20010531At140309);
  SetPathname("agent.so");
  EXPECT_EQ(Version(), "4.37.0.2");
  ZtqTestSetPlatformFamily(VER_PLATFORM_WIN32_WINDOWS);
  // The new family takes effect only once it is recorded.
  RecordOsVersion();
  EXPECT_EQ(Version(), "10.2");
}

// Failures answer status 5 but still write a default, seven zero bytes for the date and "0.0" for
// the version. Only an unknown selector leaves the buffer alone.
TEST_F(AgentFileInfo, DefaultsWhenNothingCanBeRead) {
  BYTE buffer[kValueBufferSize];
  std::memset(buffer, 0xAA, sizeof buffer);
  EXPECT_EQ(GetAgentFileInfo(0, buffer), 5);  // no Pathname
  EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 7), std::vector<BYTE>(7, 0));
  EXPECT_EQ(Version(5), "0.0");
  SetPathname("%SystemRoot%\\System32\\missing.so");
  EXPECT_EQ(GetAgentFileInfo(0, buffer), 5);
  EXPECT_EQ(Version(5), "0.0");
  // A file that exists but carries no version splits the two selectors: its date can be read, its
  // version cannot.
  prefix_.WriteFile("drive_c/WINDOWS/System32/plain.so", "not a library");
  SetPathname("plain.so");
  EXPECT_EQ(GetAgentFileInfo(0, buffer), 0);  // the date of any file
  EXPECT_EQ(Version(5), "0.0");
  // With the root replaced, the path is 20 + 300 = 320 characters, beyond the 255 that can be
  // built.
  SetPathname("%SystemRoot%\\System32\\" + std::string(300, 'n'));
  EXPECT_EQ(Version(5), "0.0");
  std::memset(buffer, 0xAA, sizeof buffer);
  EXPECT_EQ(GetAgentFileInfo(2, buffer), 5);  // no such selector: nothing written
  EXPECT_EQ(buffer[0], 0xAA);
}

// The hardware records are shared between tests, so they are cleared on both sides of each one.
class FamilyType : public ::testing::Test {
 protected:
  void SetUp() override { ClearHardware(); }
  void TearDown() override { ClearHardware(); }
  // Record 18 with a date at 0 (48 bytes), the type at 48 and the family at 51 (128 bytes).
  static void Record18(const std::string& date, int type, const std::string& family) {
    // The body is zeroed first, so a shorter date or family text ends with a NUL inside its field.
    std::vector<BYTE> body(51 + 128, 0);
    std::copy(date.begin(), date.end(), body.begin());
    body[48] = static_cast<BYTE>(type);
    std::copy(family.begin(), family.end(), body.begin() + 51);
    SetRecord(18, body);
  }
  // On an expected failure the buffer is not read as text, as it may still hold the 0xAA fill
  // without a NUL.
  static std::string Text(int expectedStatus = 0) {
    BYTE buffer[kValueBufferSize];
    std::memset(buffer, 0xAA, sizeof buffer);
    EXPECT_EQ(FamilyTypeText(buffer), expectedStatus);
    return expectedStatus == 0 ? std::string(reinterpret_cast<char*>(buffer)) : std::string();
  }
  TestPrefix prefix_;
};

// The type is a number padded to two digits, so 7 reads "07", and the two-digit year is expanded
// to four.
TEST_F(FamilyType, AllThreeParts) {
  Record18("05/31/01", 7, "Deskpro EN");
  EXPECT_EQ(Text(), "05/31/2001, Family Deskpro EN, Type 07");
  EXPECT_EQ(GetScalar({1, 2, 6, 1, 0}).Text(), "05/31/2001, Family Deskpro EN, Type 07");
}

// Years follow the same change of century between 80 and 81. A four-digit year is kept, and an
// empty one counts as 0, so "05/31/" ends in 2000.
TEST_F(FamilyType, YearsOfTheDateText) {
  struct {
    const char* date;
    const char* text;
  } cases[] = {{"12/01/99", "12/01/1999"}, {"01/01/00", "01/01/2000"}, {"01/01/80", "01/01/2080"},
               {"01/01/81", "01/01/1981"}, {"05/31/2001", "05/31/2001"}, {"05/31/", "05/31/2000"}};
  for (const auto& c : cases) {
    Record18(c.date, 123, "F");
    EXPECT_EQ(Text(), std::string(c.text) + ", Family F, Type 123") << c.date;
  }
}

// Each part can fail by itself, and the separators go with it: the text never starts or ends with
// a comma. The call fails only when no part is left.
TEST_F(FamilyType, PartsThatFailAreLeftOut) {
  // Only the type.
  Record18("05/31/01", 7, "Deskpro EN");
  // The second argument is the field's offset in record 18: 0 is the date, 51 the family and,
  // further down, 48 the type.
  FailField(18, 0, 5);
  FailField(18, 51, 5);
  EXPECT_EQ(Text(), "Type 07");
  // Clearing drops the failures set above along with the record, so the record has to be written
  // again.
  ClearHardware();
  // Date and family, the type fails.
  Record18("05/31/01", 7, "Deskpro EN");
  FailField(18, 48, 5);
  EXPECT_EQ(Text(), "05/31/2001, Family Deskpro EN");
  // Family alone starts the text with its label.
  FailField(18, 0, 5);
  // The type failure set earlier still holds, so with the date failing too only the family is
  // left.
  EXPECT_EQ(Text(), "Family Deskpro EN");
  ClearHardware();
  EXPECT_EQ(Text(5), "");
}

}  // namespace
}  // namespace ztq::test
