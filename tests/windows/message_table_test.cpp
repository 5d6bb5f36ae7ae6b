// ztqagent.dll's message table, as Event Viewer reads it: loaded as a data
// file, the agent's diagnostic (event 1999 of source "SNMP") formats with
// its text.
#include <gtest/gtest.h>

#include <string>

#include "common/diagnostic.h"
#include "platform/win32.h"

namespace {

std::string FormatEvent(HMODULE module, DWORD id, const char* text) {
  char* insertions[] = {const_cast<char*>(text)};
  char* message = nullptr;
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY, module, id,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), reinterpret_cast<char*>(&message), 0,
      reinterpret_cast<va_list*>(insertions));
  if (length == 0) return "(no message " + std::to_string(id) + ", error " + std::to_string(GetLastError()) + ")";
  std::string formatted(message, length);
  LocalFree(message);
  return formatted;
}

TEST(WindowsMessageTable, TheDiagnosticEventFormatsWithItsText) {
  HMODULE agent = LoadLibraryExA("ztqagent.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(agent, nullptr);
  EXPECT_EQ(FormatEvent(agent, kDiagnosticEventId, "Shared event section inconsistent\n"),
            "ztqagent SNMP extension agent: Shared event section inconsistent\n\r\n");
  EXPECT_EQ(FormatEvent(agent, 1998, "x"), "(no message 1998, error 317)") << "ERROR_MR_MID_NOT_FOUND";
  FreeLibrary(agent);
}

}  // namespace
