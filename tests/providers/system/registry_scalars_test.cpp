// The operating-system product, version and build, and the drive poll
// setting, on the NT and the 95 family.
#include <gtest/gtest.h>

#include "common/os_version.h"
#include "platform/core/test_control.h"
#include "providers/system/registry_scalars.h"
#include "providers/system/version_info.h"
#include "tests/providers/system/registry_values.h"
#include "tests/providers/system/scalar_call.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

const std::string kNtKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const std::string kWindowsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
const std::string kProductOptions = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
const std::string kAlertKey = "System\\CurrentControlSet\\Services\\ZTQALERT";
constexpr UINT kGenErr = SNMP_ERRORSTATUS_GENERR;

// As the process attach does: the version query, then the 95-family rows.
void Attach(DWORD family) {
  // The family has to be set before RecordOsVersion queries it, and the rows are adjusted last,
  // from the recorded version. Another order would leave the rows in the state of an earlier
  // family.
  ZtqTestSetPlatformFamily(family);
  RecordOsVersion();
  AdjustVersionRowsFor95();
}

// The platform family, the query failure switch, osVersionRecord and the variable table outlive a
// single test. TearDown resets the switches first and records the version again afterwards, so the
// record matches the defaults; table_ then puts the rewritten rows back when the fixture is
// destroyed.
class RegistryScalars : public ::testing::Test {
 protected:
  void TearDown() override {
    ZtqTestSetPlatformFamily(0);
    ZtqTestFailVersionQuery(FALSE);
    RecordOsVersion();
  }
  TestPrefix prefix_;
  SavedTable table_;
};

// On NT the product name is a fixed start plus a word chosen by ProductType. The match ignores
// case, so "lanmanNT" and "LanManNt" give the same name, while an unknown or empty type leaves the
// bare start with its trailing space.
TEST_F(RegistryScalars, NtProductNameNamesTheProductType) {
  Attach(VER_PLATFORM_WIN32_NT);
  // A decoy: on NT the name is composed, so this text must not show up in an answer.
  SetText(kWindowsKey, "ProductName", "not read on NT");
  struct {
    const char* type;
    const char* name;
  } cases[] = {{"WinNT", "Microsoft Windows NT Workstation"},
               {"SERVERNT", "Microsoft Windows NT Server"},
               {"lanmanNT", "Microsoft Windows NT Advanced Server"},
               {"LanManNt", "Microsoft Windows NT Advanced Server"},
               {"Terminal", "Microsoft Windows NT "},
               {"", "Microsoft Windows NT "}};
  for (const auto& c : cases) {
    SetText(kProductOptions, "ProductType", c.type);
    Answer answer = GetScalar({11, 2, 2, 1, 0});
    EXPECT_EQ(answer.status, 0u);
    EXPECT_EQ(answer.Text(), c.name) << c.type;
  }
  // The row now names the NT key, for the life of the process.
  EXPECT_STREQ(Row({11, 2, 2, 1, 0})->path, kNtKey.c_str());
}

// An unreadable product type does not make the scalar fail: QueryNtProductType answers -1 and the
// name keeps only its fixed start. The steps go from no key, through a key without the value, to a
// value that is too long.
TEST_F(RegistryScalars, NtProductTypeUnreadable) {
  Attach(VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(QueryNtProductType(), -1);  // no ProductOptions key
  EXPECT_EQ(GetScalar({11, 2, 2, 1, 0}).Text(), "Microsoft Windows NT ");
  CreateKey(kProductOptions);
  EXPECT_EQ(QueryNtProductType(), -1);  // key without the value
  SetText(kProductOptions, "ProductType", std::string(400, 'W'));
  EXPECT_EQ(QueryNtProductType(), -1);  // longer than its 260-byte buffer: not read
}

// The version is answered as stored, while the build number gets "Build " in front of it.
TEST_F(RegistryScalars, NtVersionAndBuild) {
  Attach(VER_PLATFORM_WIN32_NT);
  SetText(kNtKey, "CurrentVersion", "4.0");
  SetText(kNtKey, "CurrentBuildNumber", "1381");
  EXPECT_EQ(GetScalar({11, 2, 2, 2, 0}).Text(), "4.0");
  EXPECT_EQ(GetScalar({11, 2, 2, 3, 0}).Text(), "Build 1381");
}

TEST_F(RegistryScalars, MissingValuesAreGenErr) {
  Attach(VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(GetScalar({11, 2, 2, 2, 0}).status, kGenErr);
  EXPECT_EQ(GetScalar({11, 2, 2, 3, 0}).status, kGenErr);
  EXPECT_EQ(GetScalar({5, 2, 1, 4, 1}).status, kGenErr);
  // Writing and then deleting the value leaves its key in place, so this checks a missing value in
  // an existing key; the requests above met no key at all.
  SetText(kNtKey, "CurrentVersion", "4.0");
  DeleteValue(kNtKey, "CurrentVersion");
  EXPECT_EQ(GetScalar({11, 2, 2, 2, 0}).status, kGenErr);
}

// Off NT the table rows themselves are rewritten to other value names and another key, which the
// row checks show before any value exists. The answers that follow then come from those places.
TEST_F(RegistryScalars, NinetyFiveFamilyReadsItsOwnValues) {
  Attach(VER_PLATFORM_WIN32_WINDOWS);
  EXPECT_STREQ(Row({11, 2, 2, 2, 0})->column, "Version");
  EXPECT_STREQ(Row({11, 2, 2, 2, 0})->path, kWindowsKey.c_str());
  EXPECT_STREQ(Row({11, 2, 2, 3, 0})->column, "VersionNumber");
  EXPECT_STREQ(Row({11, 2, 2, 3, 0})->path, kWindowsKey.c_str());
  SetText(kWindowsKey, "ProductName", "Microsoft Windows 98");
  SetText(kWindowsKey, "Version", "Windows 98");
  SetText(kWindowsKey, "VersionNumber", "4.10.2222");
  // A decoy under the NT key: the build answer has to come from VersionNumber instead.
  SetText(kNtKey, "CurrentBuildNumber", "1381");
  EXPECT_EQ(GetScalar({11, 2, 2, 1, 0}).Text(), "Microsoft Windows 98");
  Answer version = GetScalar({11, 2, 2, 2, 0});
  EXPECT_EQ(version.status, 0u);
  EXPECT_EQ(version.Text(), "");  // the version variable is the empty text
  EXPECT_EQ(GetScalar({11, 2, 2, 3, 0}).Text(), "Build 4.10.2222");
  EXPECT_STREQ(Row({11, 2, 2, 1, 0})->path, kWindowsKey.c_str());  // not rewritten off NT
  // Off NT the product name is read from the registry, so a missing value is an error here,
  // whereas NT would still answer the start of its composed name.
  DeleteValue(kWindowsKey, "ProductName");
  EXPECT_EQ(GetScalar({11, 2, 2, 1, 0}).status, kGenErr);
}

TEST_F(RegistryScalars, NtRowsStayWhenTheFamilyIsNt) {
  Attach(VER_PLATFORM_WIN32_NT);
  EXPECT_STREQ(Row({11, 2, 2, 2, 0})->column, "CurrentVersion");
  EXPECT_STREQ(Row({11, 2, 2, 3, 0})->column, "CurrentBuildNumber");
  EXPECT_STREQ(Row({11, 2, 2, 2, 0})->path, kNtKey.c_str());
}

// A failed query records platform 0xFFFF, which matches neither family. The rows therefore keep
// their NT value names, yet the product name is read from the Windows key, as it is off NT.
TEST_F(RegistryScalars, FailedVersionQueryIsNeitherFamily) {
  ZtqTestFailVersionQuery(TRUE);
  RecordOsVersion();
  AdjustVersionRowsFor95();
  EXPECT_EQ(osVersionRecord.dwPlatformId, 0xFFFFu);
  EXPECT_STREQ(Row({11, 2, 2, 2, 0})->column, "CurrentVersion");
  SetText(kWindowsKey, "ProductName", "from the registry");
  EXPECT_EQ(GetScalar({11, 2, 2, 1, 0}).Text(), "from the registry");
}

TEST_F(RegistryScalars, ValuesLongerThanTheBufferAreCut) {
  Attach(VER_PLATFORM_WIN32_NT);
  std::string longText(1000, 'x');
  SetText(kNtKey, "CurrentVersion", longText);
  SetText(kNtKey, "CurrentBuildNumber", longText);
  Answer version = GetScalar({11, 2, 2, 2, 0});
  EXPECT_EQ(version.status, 0u);
  // The text is cut to 299 characters and the request still succeeds.
  EXPECT_EQ(version.Text(), std::string(299, 'x'));
  Answer build = GetScalar({11, 2, 2, 3, 0});
  // The label counts towards the same limit: "Build " takes 6 characters, which leaves 293 of the
  // 1000 for the value, 299 in all.
  EXPECT_EQ(build.Text(), "Build " + std::string(293, 'x'));
  // Binary data without a NUL ends where it ends.
  SetBytes(kNtKey, "CurrentVersion", REG_BINARY, {'4', '.', '0'});
  EXPECT_EQ(GetScalar({11, 2, 2, 2, 0}).Text(), "4.0");
  // And a longer value elsewhere in the key does not matter to a short one.
  SetBytes(kNtKey, "Other", REG_BINARY, std::vector<BYTE>(5000, 7));
  EXPECT_EQ(GetScalar({11, 2, 2, 2, 0}).Text(), "4.0");
}

// The number is taken from the size of the data, not from the type: a single binary byte 9 reads
// as 9, while the text "60" is refused. Zero is an ordinary answer, not a sign of a missing value.
TEST_F(RegistryScalars, DrivePollFrequencyIsTheNumberStored) {
  Attach(VER_PLATFORM_WIN32_NT);
  SetNumber(kAlertKey, "DrivePollFreq", 300);
  Answer answer = GetScalar({5, 2, 1, 4, 1});
  EXPECT_EQ(answer.status, 0u);
  EXPECT_EQ(answer.asnType, ASN_INTEGER);
  EXPECT_EQ(answer.number, 300);
  SetNumber(kAlertKey, "DrivePollFreq", 0);
  EXPECT_EQ(GetScalar({5, 2, 1, 4, 1}).number, 0);
  SetBytes(kAlertKey, "DrivePollFreq", REG_BINARY, {9});
  EXPECT_EQ(GetScalar({5, 2, 1, 4, 1}).number, 9);
  SetText(kAlertKey, "DrivePollFreq", "60");  // three bytes: no number
  EXPECT_EQ(GetScalar({5, 2, 1, 4, 1}).status, kGenErr);
}

}  // namespace
}  // namespace ztq::test
