// The diagnostic log's file and console outputs and its level threshold,
// through the settings-taking writer; the built-in settings through the
// platform layer's event log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/diagnostic.h"
#include "tests/support/file_text.h"
#include "tests/support/test_prefix.h"

namespace {

void Write(const DiagnosticSettings& settings, int level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  WriteDiagnosticWith(settings, level, format, arguments);
  va_end(arguments);
}

// The log file is opened once per process, in the directory current at the
// first message that reaches it: everything about it is one test.
TEST(Diagnostic, FileOutput) {
  ztq::test::TemporaryDirectory blockedDirectory;
  const std::string& blocked = blockedDirectory.path();
  ztq::test::TemporaryDirectory usableDirectory;
  const std::string& usable = usableDirectory.path();
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  // A directory in the way of "snmpdbg.log": the open fails and is retried later.
  ASSERT_EQ(mkdir((blocked + "/snmpdbg.log").c_str(), 0700), 0);
  ASSERT_EQ(chdir(blocked.c_str()), 0);
  const DiagnosticSettings file = {1, kDiagnosticFile};
  Write(file, 1, "lost %d\n", 1);

  ASSERT_EQ(chdir(usable.c_str()), 0);
  Write(file, 1, "first %s %d\n", "message", 2);
  Write(file, 2, "above the threshold\n");
  Write(file, 0, "%s", std::string(300, 'x').c_str());
  Write({3, kDiagnosticFile}, 3, "\nlevel 3 under threshold 3\n");
  ASSERT_EQ(chdir(previous), 0);

  std::string expected = "first message 2\n" + std::string(259, 'x') + "\nlevel 3 under threshold 3\n";
  EXPECT_EQ(ztq::test::ReadWholeFile(usable + "/snmpdbg.log"), expected);  // written and flushed at once
}

TEST(Diagnostic, ConsoleOutput) {
  testing::internal::CaptureStdout();
  Write({1, kDiagnosticConsole}, 1, "to the console %d\n", 42);
  Write({1, kDiagnosticConsole}, 2, "not shown\n");
  Write({1, 0}, 0, "no output chosen\n");
  Write({1, kDiagnosticConsole}, 1, "%s", std::string(300, 'y').c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "to the console 42\n" + std::string(259, 'y'));
}

TEST(Diagnostic, BuiltInSettings) {
  EXPECT_EQ(kBuiltInDiagnosticSettings.threshold, 1);
  EXPECT_EQ(kBuiltInDiagnosticSettings.outputs, kDiagnosticEventLog);
}

TEST(Diagnostic, BuiltInSettingsWriteOnlyToTheEventLog) {
  testing::internal::CaptureStdout();
  WriteDiagnostic(1, "through the platform event log\n");
  WriteDiagnostic(2, "level 2 goes nowhere\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  struct stat info;
  EXPECT_NE(stat("snmpdbg.log", &info), 0);
  // What the event log receives is checked with a recording event log in
  // common_diagnostic_event_test; here only that the platform's answers,
  // whatever they are, are handled.
  SetLastError(0);
  HANDLE source = RegisterEventSourceA(nullptr, "SNMP");
  if (source != nullptr) DeregisterEventSource(source);
}

}  // namespace
