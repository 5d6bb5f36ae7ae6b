// A new prefix is a fresh installation: with the sample desktop's hardware,
// every system scalar answers, and the module entry shows the real agent
// library's version and date.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "common/os_version.h"
#include "providers/system/identity.h"
#include "providers/system/scalars.h"
#include "tests/providers/system/installed_desktop.h"
#include "tests/providers/system/registry_values.h"
#include "tests/providers/system/scalar_call.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

// Runs on the sample desktop's hardware with a prefix for each test. The version is recorded in
// SetUp, after the prefix member has been constructed, and InstalledValues compares its answers
// with that record.
class InstalledMachine : public InstalledDesktopTest {
 protected:
  void SetUp() override { RecordOsVersion(); }
};

TEST_F(InstalledMachine, EverySystemScalarAnswers) {
  int served = 0;
  for (UINT i = 0; i < mibVariableCount; ++i) {
    MibVariable* row = &mibVariables[i];
    // Rows are picked by their handler, so table rows of other providers are passed over.
    if (row->handler != SystemScalarHandler) continue;
    ++served;
    Answer answer = GetScalar(row);
    EXPECT_EQ(answer.status, 0u) << "row " << i << " column " << row->column;
    EXPECT_EQ(answer.asnType, row->asnType) << "row " << i;
  }
  // Keeps the loop from passing on too few rows. The number has to follow when system scalars are
  // added to the table or removed.
  EXPECT_EQ(served, 82);
}

TEST_F(InstalledMachine, ModuleEntryShowsTheAgentLibrary) {
  std::string version = std::to_string(ZTQ_VERSION_MAJOR) + "." + std::to_string(ZTQ_VERSION_MINOR);
  // The patch number is left out when it is zero: 1.2.0 shows as "1.2" and 1.2.3 as "1.2.3".
  if (ZTQ_VERSION_PATCH != 0) version += "." + std::to_string(ZTQ_VERSION_PATCH);
  EXPECT_EQ(GetScalar({1, 2, 1, 4, 2, 1, 3, 0}).Text(), version);
  struct stat st {};
  ASSERT_EQ(stat((BinaryDir() + "/lib/libztqagent.so").c_str(), &st), 0);
  std::tm written {};
  // The file time is split up in UTC, so the agent's date must be in UTC too; local time could
  // shift the day.
  gmtime_r(&st.st_mtime, &written);
  // Read through group 2, while the version came from group 1; both describe the same library
  // file.
  std::vector<BYTE> date = GetScalar({2, 2, 1, 4, 2, 1, 4, 0}).bytes;
  ASSERT_EQ(date.size(), 7u);
  // The year is two bytes, high byte first: 2001 is 7 and 209, as 7 * 256 + 209 = 2001.
  EXPECT_EQ(date[0] * 256 + date[1], written.tm_year + 1900);
  // tm_mon counts from 0 and the reported month from 1.
  EXPECT_EQ(date[2], written.tm_mon + 1);
  EXPECT_EQ(date[3], written.tm_mday);
  EXPECT_EQ(date[6], written.tm_sec);
}

TEST_F(InstalledMachine, InstalledValues) {
  EXPECT_EQ(GetScalar({11, 2, 2, 1, 0}).Text(), "Microsoft Windows NT Workstation");
  // Compared with the recorded version instead of a fixed number, so the test follows the version
  // the platform gives.
  EXPECT_EQ(GetScalar({11, 2, 2, 3, 0}).Text(), "Build " + std::to_string(osVersionRecord.dwBuildNumber));
  EXPECT_EQ(GetScalar({11, 2, 2, 2, 0}).Text(),
            std::to_string(osVersionRecord.dwMajorVersion) + "." + std::to_string(osVersionRecord.dwMinorVersion));
  EXPECT_EQ(GetScalar({5, 2, 1, 4, 1}).number, 60);
  EXPECT_EQ(ReadText("SYSTEM\\CurrentControlSet\\Services\\SNMP\\Parameters\\ExtensionAgents", "1"),
            std::string("SOFTWARE\\Zentiq\\KEXAgent\\CurrentVersion"));
  // The hardware of the sample desktop.
  EXPECT_EQ(GetScalar({1, 2, 6, 1, 0}).Text(), "05/31/2001, Family 686T3, Type 07");
  EXPECT_EQ(GetScalar({2, 2, 3, 11, 0}).Text(), "05/31/2001 14:03:09");
  EXPECT_EQ(GetScalar({2, 2, 3, 12, 0}).number, 2);
  EXPECT_EQ(GetScalar({2, 2, 5, 3, 1, 4, 0, 0}).Text(), "5A");
}

TEST_F(InstalledMachine, TheGuidGoesToBothCopiesAndStays) {
  std::vector<BYTE> first = GetScalar({11, 2, 10, 3, 0}).bytes;
  ASSERT_EQ(first.size(), 16u);
  EXPECT_NE(first, std::vector<BYTE>(16, 0));
  // The installation made the second key, so it holds a copy too.
  EXPECT_EQ(ReadText(kSecondGuidKey, kGuidValue), ReadText(kPrimaryGuidKey, kGuidValue));
  // The second request must repeat the stored GUID; a new one would change the host's identity.
  EXPECT_EQ(GetScalar({11, 2, 10, 3, 0}).bytes, first);
  Answer overall = GetScalar({11, 2, 10, 1, 0});
  EXPECT_EQ(overall.bytes.size(), 60u);
}

TEST_F(InstalledMachine, RemovedValuesAreGenErr) {
  // DrivePollFreq and CurrentBuildNumber have no substitute, so once they are gone their scalars
  // fail instead of reporting a default.
  DeleteValue("System\\CurrentControlSet\\Services\\ZTQALERT", "DrivePollFreq");
  DeleteValue("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentBuildNumber");
  EXPECT_EQ(GetScalar({5, 2, 1, 4, 1}).status, static_cast<UINT>(SNMP_ERRORSTATUS_GENERR));
  EXPECT_EQ(GetScalar({11, 2, 2, 3, 0}).status, static_cast<UINT>(SNMP_ERRORSTATUS_GENERR));
  DeleteValue("SOFTWARE\\Zentiq\\KEXAgent\\CurrentVersion", "Pathname");
  // The path to the agent library is different: without it the version falls back to "0.0", the
  // same text as on a machine with no agent file.
  EXPECT_EQ(GetScalar({1, 2, 1, 4, 2, 1, 3, 0}).Text(), "0.0");
}

TEST_F(InstalledMachine, AgentLibraryIsLinkedIntoSystem32) {
  // The value read doesn't matter. Without this call the link below might not exist yet.
  ReadText("SOFTWARE", "x");  // the machine is made at its first registry use
  std::string link = prefix_.path() + "/drive_c/WINDOWS/System32/libztqagent.so";
  char target[4096];
  // readlink writes no NUL, so one byte is kept back for the terminator set below.
  ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
  ASSERT_GT(length, 0);
  target[length] = '\0';
  char expected[4096];
  // The link holds a resolved path, so the build path is resolved as well before the two are
  // compared.
  ASSERT_NE(realpath((BinaryDir() + "/lib/libztqagent.so").c_str(), expected), nullptr);
  EXPECT_STREQ(target, expected);
  // The service's loader finds the agent through its DOS path.
  HMODULE agent = LoadLibraryA("%SystemRoot%\\System32\\libztqagent.so");
  ASSERT_NE(agent, nullptr);
  // Finding the entry point shows that the loaded file is an SNMP extension agent and not just
  // some library.
  EXPECT_NE(GetProcAddress(agent, "SnmpExtensionQuery"), nullptr);
  EXPECT_TRUE(FreeLibrary(agent));
}

}  // namespace
}  // namespace ztq::test
