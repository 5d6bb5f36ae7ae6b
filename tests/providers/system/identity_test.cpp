// The host GUID across its two registry copies.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/test_control.h"
#include "providers/system/identity.h"
#include "tests/providers/system/registry_values.h"
#include "tests/providers/system/scalar_call.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

const char kText[] = "01234567-89ab-cdef-0123-456789abcdef";
// The order of the text, not of a GUID structure in memory, which on a little-endian machine would
// begin 67 45 23 01.
const std::vector<BYTE> kBytes = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                  0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
const char kOtherText[] = "fedcba98-7654-3210-fedc-ba9876543210";

// Asks for the GUID as a request would, so each call may also create, copy or rewrite the registry
// values. The tests call it for these effects as well as for the bytes.
std::vector<BYTE> ReportedBytes() {
  Answer answer = GetScalar({11, 2, 10, 3, 0});
  EXPECT_EQ(answer.status, 0u);
  EXPECT_EQ(answer.bytes.size(), 16u);
  return answer.bytes;
}

// The bytes a GUID text stands for, its hex digits read left to right.
std::vector<BYTE> BytesOfText(const std::string& text) {
  std::vector<BYTE> bytes;
  // Takes two digits at a time and passes over hyphens: "01-23" gives 0x01 and 0x23. The text must
  // be well formed, as std::stoi throws on a pair that doesn't begin as a number.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '-') continue;
    bytes.push_back(static_cast<BYTE>(std::stoi(text.substr(i, 2), nullptr, 16)));
    // Skips the second digit of the pair; the loop's own step moves past the first.
    ++i;
  }
  return bytes;
}

// The prefix gives each test a registry of its own. The hidden module, the hidden procedures and
// the forced UuidCreate result lie outside it and are undone in TearDown.
class HostGuid : public ::testing::Test {
 protected:
  void TearDown() override {
    ZtqTestHideModule("rpcrt4.dll", FALSE);
    ZtqTestHideProcedure("rpcrt4.dll", "UuidCreate", FALSE);
    ZtqTestHideProcedure("rpcrt4.dll", "UuidFromStringA", FALSE);
    ZtqTestSetUuidCreateResult(FALSE, 0);
  }
  TestPrefix prefix_;
};

TEST_F(HostGuid, FirstRequestCreatesItAndLaterOnesRepeatIt) {
  std::vector<BYTE> first = ReportedBytes();
  EXPECT_NE(first, std::vector<BYTE>(16, 0));
  std::optional<std::string> stored = ReadText(kPrimaryGuidKey, kGuidValue);
  ASSERT_TRUE(stored.has_value());
  // A GUID text is 32 hex digits and four hyphens, without braces.
  EXPECT_EQ(stored->size(), 36u);
  EXPECT_EQ(BytesOfText(*stored), first);  // reported in the order of the text
  EXPECT_FALSE(KeyExists(kSecondGuidKey));  // never created here
  EXPECT_EQ(ReportedBytes(), first);
  // The second request must read the stored value, not write a new one.
  EXPECT_EQ(ReadText(kPrimaryGuidKey, kGuidValue), stored);
}

TEST_F(HostGuid, NewGuidGoesToTheSecondKeyWhenItExists) {
  // The key alone, with no value in it, is enough to receive the copy.
  CreateKey(kSecondGuidKey);
  std::vector<BYTE> first = ReportedBytes();
  EXPECT_EQ(ReadText(kSecondGuidKey, kGuidValue), ReadText(kPrimaryGuidKey, kGuidValue));
  EXPECT_EQ(BytesOfText(*ReadText(kSecondGuidKey, kGuidValue)), first);
}

TEST_F(HostGuid, StoredTextIsReportedInTextOrder) {
  SetText(kPrimaryGuidKey, kGuidValue, kText);
  EXPECT_EQ(ReportedBytes(), kBytes);
  // Upper-case digits stand for the same bytes.
  SetText(kPrimaryGuidKey, kGuidValue, "01234567-89AB-CDEF-0123-456789ABCDEF");
  EXPECT_EQ(ReportedBytes(), kBytes);
}

TEST_F(HostGuid, OnlyTheSecondCopyIsTakenOver) {
  SetText(kSecondGuidKey, kGuidValue, kText);
  EXPECT_EQ(ReportedBytes(), kBytes);
  // A request that finds just the second copy writes it to the primary key.
  EXPECT_EQ(ReadText(kPrimaryGuidKey, kGuidValue), std::string(kText));
  SetText(kSecondGuidKey, kGuidValue, kOtherText);  // from now on the primary copy wins
  EXPECT_EQ(ReportedBytes(), kBytes);
}

TEST_F(HostGuid, PrimaryCopyWinsAndRewritesTheSecond) {
  SetText(kPrimaryGuidKey, kGuidValue, kText);
  SetText(kSecondGuidKey, kGuidValue, kOtherText);
  EXPECT_EQ(ReportedBytes(), kBytes);
  // Copies that differ are brought into line by the request itself, in favour of the primary one.
  EXPECT_EQ(ReadText(kSecondGuidKey, kGuidValue), std::string(kText));
}

TEST_F(HostGuid, OverLongValueCountsAsAbsent) {
  // With the NUL these are 49 bytes, one more than the 48-byte buffer takes.
  std::string longText = std::string(kText) + "-0123456789a";  // 48 characters
  SetText(kPrimaryGuidKey, kGuidValue, longText);
  SetText(kSecondGuidKey, kGuidValue, kOtherText);
  // The unreadable primary copy doesn't block the second one, which is reported and then written
  // over it.
  EXPECT_EQ(ReportedBytes(), BytesOfText(kOtherText));
  EXPECT_EQ(ReadText(kPrimaryGuidKey, kGuidValue), std::string(kOtherText));
  // Neither usable: a new GUID replaces both.
  SetText(kPrimaryGuidKey, kGuidValue, longText);
  SetText(kSecondGuidKey, kGuidValue, longText);
  std::vector<BYTE> made = ReportedBytes();
  std::optional<std::string> stored = ReadText(kPrimaryGuidKey, kGuidValue);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->size(), 36u);
  EXPECT_EQ(BytesOfText(*stored), made);
  EXPECT_EQ(ReadText(kSecondGuidKey, kGuidValue), stored);
}

TEST_F(HostGuid, TextOfFortySevenCharactersStillReads) {
  // 47 characters and the NUL fill the 48-byte buffer: read, then refused as no GUID.
  std::string text = std::string(kText) + "-012345678a";
  // One character less than the over-long case, so this text gets past the length limit and must
  // be stopped by the GUID parser.
  ASSERT_EQ(text.size(), 47u);
  SetText(kPrimaryGuidKey, kGuidValue, text);
  SetText(kSecondGuidKey, kGuidValue, kText);
  // A primary text that reads but doesn't parse also gives way to the second copy.
  EXPECT_EQ(ReportedBytes(), kBytes);
}

TEST_F(HostGuid, InvalidTextIsReplaced) {
  SetText(kPrimaryGuidKey, kGuidValue, "not a guid");
  std::vector<BYTE> made = ReportedBytes();
  std::optional<std::string> stored = ReadText(kPrimaryGuidKey, kGuidValue);
  ASSERT_TRUE(stored.has_value());
  EXPECT_NE(*stored, "not a guid");
  // The reported bytes and the stored text come from the same new GUID; if they differed, the next
  // request would report another identity.
  EXPECT_EQ(BytesOfText(*stored), made);
  EXPECT_EQ(ReportedBytes(), made);
}

TEST_F(HostGuid, LocalOnlyGuidIsAccepted) {
  // UuidCreate gives this status along with a usable GUID that is unique on this machine alone, so
  // it must not be taken for a failure.
  ZtqTestSetUuidCreateResult(TRUE, RPC_S_UUID_LOCAL_ONLY);
  std::vector<BYTE> made = ReportedBytes();
  EXPECT_NE(made, std::vector<BYTE>(16, 0));
  EXPECT_EQ(BytesOfText(*ReadText(kPrimaryGuidKey, kGuidValue)), made);
}

TEST_F(HostGuid, NothingMadeReportsTheNilGuidAndStoresNothing) {
  // First of three ways to end up without a GUID: the call fails, the procedure is missing, the
  // library is missing. Each reports 16 zero bytes with status 0.
  ZtqTestSetUuidCreateResult(TRUE, RPC_S_UUID_NO_ADDRESS);
  EXPECT_EQ(ReportedBytes(), std::vector<BYTE>(16, 0));
  // With nothing stored, a later request can still make a real GUID.
  EXPECT_FALSE(ReadText(kPrimaryGuidKey, kGuidValue).has_value());
  ZtqTestSetUuidCreateResult(FALSE, 0);
  ZtqTestHideProcedure("rpcrt4.dll", "UuidCreate", TRUE);
  EXPECT_EQ(ReportedBytes(), std::vector<BYTE>(16, 0));
  ZtqTestHideProcedure("rpcrt4.dll", "UuidCreate", FALSE);
  ZtqTestHideModule("rpcrt4.dll", TRUE);
  EXPECT_EQ(ReportedBytes(), std::vector<BYTE>(16, 0));
  EXPECT_FALSE(ReadText(kPrimaryGuidKey, kGuidValue).has_value());
}

TEST_F(HostGuid, WithoutTheLibraryTheSecondCopyIsStillRewritten) {
  SetText(kPrimaryGuidKey, kGuidValue, kText);
  SetText(kSecondGuidKey, kGuidValue, kOtherText);
  ZtqTestHideProcedure("rpcrt4.dll", "UuidFromStringA", TRUE);
  // The text is there but can't be turned into bytes without the parser, so the nil GUID is
  // reported.
  EXPECT_EQ(ReportedBytes(), std::vector<BYTE>(16, 0));
  // The copying works on the text and doesn't wait for the conversion.
  EXPECT_EQ(ReadText(kSecondGuidKey, kGuidValue), std::string(kText));
  EXPECT_EQ(ReadText(kPrimaryGuidKey, kGuidValue), std::string(kText));  // and the primary copy kept
}

TEST_F(HostGuid, LibraryIsReleasedOnEveryPath) {
  // After each request the module is unloaded again: a handle taken now is the
  // only reference, and one FreeLibrary releases it.
  ReportedBytes();
  // The first request took the path that creates a GUID; this one takes the path that refuses a
  // text and replaces it.
  SetText(kPrimaryGuidKey, kGuidValue, "not a guid");
  ReportedBytes();
  HMODULE module = LoadLibraryA("rpcrt4.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(FreeLibrary(module));
  // A reference leaked by a request would keep the module loaded after this one FreeLibrary, and
  // the procedure would still be found.
  EXPECT_EQ(GetProcAddress(module, "UuidCreate"), nullptr);  // unloaded: no stray references
}

}  // namespace
}  // namespace ztq::test
