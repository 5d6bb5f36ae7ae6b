// The event-log output, against a recording event log defined in this test
// executable in place of the platform layer's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/diagnostic.h"
#include "common/diagnostic_limit.h"
#include "platform/core/test_control.h"

namespace {

// Arguments of one ReportEventA call that succeeded. The strings are copied, so a test can compare
// them after the call has returned; user and data stay raw pointers, compared only with null.
struct Report {
  HANDLE source;
  WORD type;
  WORD category;
  DWORD eventId;
  PSID user;
  std::vector<std::string> strings;
  DWORD dataSize;
  LPVOID data;
};

std::vector<std::string> registrations;  // source names, with the server
std::vector<Report> reports;
std::vector<HANDLE> deregistrations;
// Not reset between tests, so a source registered later gets a handle different from the earlier
// ones.
int nextHandle = 1;
bool reportFails = false;
bool registerFails = false;

// The offset keeps a handle from being null, which stands for a failed registration: the first one
// is 0x1001.
HANDLE HandleFor(int n) { return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x1000 + n)); }

class EventLogTest : public ::testing::Test {
 protected:
  // Clears the records, but not a source the diagnostic code still holds from a previous test in
  // the same process, so a test must cope with either state at its start.
  void SetUp() override {
    registrations.clear();
    reports.clear();
    deregistrations.clear();
    reportFails = registerFails = false;
  }
};

// One kind of message (texts that differ in their numbers) is written ten
// times a minute; what was left out is said once with the next message after
// the minute, and other kinds are not held back meanwhile.
TEST_F(EventLogTest, RepeatedMessagesAreLimitedAndTheRestCounted) {
  ResetDiagnosticLimit();
  ZtqTestSetTickCount(TRUE, 5000);
  for (int k = 0; k < 25; ++k) WriteDiagnostic(1, "Shared event section inconsistent (head %d)\n", k);
  ASSERT_EQ(reports.size(), static_cast<size_t>(kDiagnosticBurst));
  EXPECT_EQ(reports.back().strings.at(0), "Shared event section inconsistent (head 9)\n");
  WriteDiagnostic(1, "another kind\n");
  ASSERT_EQ(reports.size(), static_cast<size_t>(kDiagnosticBurst) + 1);

  ZtqTestSetTickCount(TRUE, 5000 + kDiagnosticWindowMs);
  WriteDiagnostic(1, "Shared event section inconsistent (head %d)\n", 99);
  ASSERT_EQ(reports.size(), static_cast<size_t>(kDiagnosticBurst) + 3);
  const std::string& summary = reports[kDiagnosticBurst + 1].strings.at(0);
  EXPECT_EQ(summary.rfind("15 repeated diagnostic message(s) left out", 0), 0u) << summary;
  EXPECT_NE(summary.find("Shared event section inconsistent (head #)"), std::string::npos) << summary;
  EXPECT_EQ(reports.back().strings.at(0), "Shared event section inconsistent (head 99)\n");
  ZtqTestSetTickCount(FALSE, 0);
  ResetDiagnosticLimit();
}

TEST_F(EventLogTest, Level1ReportsEvent1999FromSourceSnmp) {
  WriteDiagnostic(1, "disk %s is %d%% full\n", "C:", 97);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(registrations.size() <= 1, true);  // registered on first use only
  const Report& report = reports[0];
  EXPECT_EQ(report.type, EVENTLOG_INFORMATION_TYPE);
  EXPECT_EQ(report.category, 0);
  EXPECT_EQ(report.eventId, 1999u);
  EXPECT_EQ(report.user, nullptr);
  EXPECT_EQ(report.strings, std::vector<std::string>{"disk C: is 97% full\n"});
  EXPECT_EQ(report.dataSize, 0u);
  EXPECT_EQ(report.data, nullptr);

  WriteDiagnostic(0, "again\n");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].source, reports[0].source);  // the source stays registered
  // Empty when an earlier test left a source registered, one entry when this test's first message
  // had to register it.
  EXPECT_TRUE(registrations.empty() || registrations == std::vector<std::string>{"(local) SNMP"});
}

TEST_F(EventLogTest, Level2WritesNothing) {
  WriteDiagnostic(2, "not important enough\n");
  EXPECT_TRUE(reports.empty());
  // The identifier overflow message is level 2: nothing reaches the log.
  UINT ids[1] = {1};
  // 32512 + 1 is one past the longest identifier OidAppend accepts. The lengths alone cause the
  // refusal, so one element behind ids is enough.
  AsnObjectIdentifier destination{32512, ids}, source{1, ids};
  EXPECT_EQ(OidAppend(&destination, &source), 0);
  EXPECT_TRUE(reports.empty());
}

TEST_F(EventLogTest, ALongMessageIsCutTo259Characters) {
  WriteDiagnostic(1, "%s", std::string(300, 'z').c_str());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].strings.at(0), std::string(259, 'z'));
}

TEST_F(EventLogTest, AFailedReportDeregistersAndTheNextMessageRegistersAgain) {
  WriteDiagnostic(1, "make sure a source is registered\n");
  // Drops any registration the first message caused, so the list shows only what follows the
  // failure.
  registrations.clear();
  reportFails = true;
  WriteDiagnostic(1, "fails\n");
  ASSERT_EQ(deregistrations.size(), 1u);
  EXPECT_TRUE(registrations.empty());
  reportFails = false;
  WriteDiagnostic(1, "works\n");
  EXPECT_EQ(registrations, std::vector<std::string>{"(local) SNMP"});
  EXPECT_NE(reports.back().source, deregistrations[0]);
  EXPECT_EQ(reports.back().strings.at(0), "works\n");
}

TEST_F(EventLogTest, AFailedRegistrationSkipsTheMessageAndIsRetried) {
  WriteDiagnostic(1, "make sure a source is registered\n");
  reportFails = true;
  // The failed report makes the writer drop its source, so the next message has to register and
  // meets registerFails.
  WriteDiagnostic(1, "forget the source\n");
  reportFails = false;
  registerFails = true;
  size_t before = reports.size();
  WriteDiagnostic(1, "skipped\n");
  EXPECT_EQ(reports.size(), before);
  registerFails = false;
  WriteDiagnostic(1, "delivered\n");
  EXPECT_EQ(reports.back().strings.at(0), "delivered\n");
}

}  // namespace

extern "C" {

HANDLE RegisterEventSourceA(LPCSTR server, LPCSTR source) {
  // Recorded before the failure check, so refused attempts are listed too.
  registrations.push_back(std::string(server == nullptr ? "(local)" : server) + " " + source);
  if (registerFails) return nullptr;
  return HandleFor(nextHandle++);
}

BOOL ReportEventA(HANDLE eventLog, WORD type, WORD category, DWORD eventId, PSID user, WORD stringCount, DWORD dataSize,
                  LPCSTR* strings, LPVOID data) {
  // A refused report leaves no record, so reports counts only delivered messages.
  if (reportFails) return FALSE;
  Report report{eventLog, type, category, eventId, user, {}, dataSize, data};
  for (WORD i = 0; i < stringCount; ++i) report.strings.push_back(strings[i]);
  reports.push_back(report);
  return TRUE;
}

BOOL DeregisterEventSource(HANDLE eventLog) {
  deregistrations.push_back(eventLog);
  return TRUE;
}

}  // extern "C"
