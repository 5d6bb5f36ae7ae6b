// A bound on how often the diagnostic log repeats itself, so that a process
// that keeps provoking one message (another account scribbling over the
// shared event section, say) cannot grow the event log without end. Messages
// of one kind are those whose texts differ only in their numbers. Each kind
// may be written kDiagnosticBurst times a window of kDiagnosticWindowMs; what
// is left out is counted, and said in one line with the first message written
// after the window ended (the agent keeps no timer of its own).
#pragma once

#include <cstddef>

#include "platform/win32.h"

constexpr int kDiagnosticBurst = 10;
constexpr DWORD kDiagnosticWindowMs = 60 * 1000;
// Kinds remembered at once; beyond that, new kinds share one allowance.
constexpr size_t kDiagnosticKinds = 64;
constexpr size_t kDiagnosticKindLength = 96;

// Whether `message` may be written now (`now`: a millisecond tick count, which
// may wrap). When windows have ended with messages left out, `summary` (of
// `summarySize` bytes) receives one line saying how many, to be written
// first; otherwise it is set empty.
bool AdmitDiagnostic(const char* message, DWORD now, char* summary, size_t summarySize);
// Forgets every window (tests).
void ResetDiagnosticLimit();
