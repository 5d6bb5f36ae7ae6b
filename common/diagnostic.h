// The diagnostic log's settings and the writer that takes them, so that each
// output can be exercised; WriteDiagnostic uses the built-in settings.
#pragma once

#include <cstdarg>

#include "common/util.h"

// Output bits.
constexpr unsigned kDiagnosticConsole = 1;
constexpr unsigned kDiagnosticFile = 2;      // "snmpdbg.log" in the current directory
constexpr unsigned kDiagnosticEventLog = 4;  // source "SNMP", event 1999

struct DiagnosticSettings {
  int threshold;     // a message is written only when its level is at most this
  unsigned outputs;  // a set of the bits above
};

// Built in: threshold 1, the event log only.
extern const DiagnosticSettings kBuiltInDiagnosticSettings;

// Longest message written, in characters; a longer one is cut.
constexpr int kDiagnosticMessageMax = 259;
constexpr DWORD kDiagnosticEventId = 1999;

void WriteDiagnosticWith(const DiagnosticSettings& settings, int level, const char* format, va_list arguments);
