// The diagnostic log's repeat limit: a small fixed table of kinds, each with
// its window; plain data, no allocation, as the rest of the agent's log.
#include "common/diagnostic_limit.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

struct KindWindow {
  bool used;
  char kind[kDiagnosticKindLength];
  DWORD start;
  int written;
  long leftOut;
};

KindWindow windows[kDiagnosticKinds + 1];  // the last is shared by kinds beyond the table

// The message with every run of digits written as '#', cut to the table's width.
void KindOf(const char* message, char* kind) {
  size_t length = 0;
  for (const char* c = message; *c != '\0' && length + 1 < kDiagnosticKindLength; ++c) {
    bool digit = std::isdigit(static_cast<unsigned char>(*c)) != 0;
    if (digit && length > 0 && kind[length - 1] == '#') continue;
    kind[length++] = digit ? '#' : *c;
  }
  kind[length] = '\0';
}

KindWindow* WindowOf(const char* kind) {
  for (size_t k = 0; k < kDiagnosticKinds; ++k)
    if (windows[k].used && std::strcmp(windows[k].kind, kind) == 0) return &windows[k];
  for (size_t k = 0; k < kDiagnosticKinds; ++k)
    if (!windows[k].used) {
      windows[k] = {};
      windows[k].used = true;
      std::snprintf(windows[k].kind, sizeof windows[k].kind, "%s", kind);
      return &windows[k];
    }
  KindWindow* shared = &windows[kDiagnosticKinds];
  if (!shared->used) {
    *shared = {};
    shared->used = true;
    std::snprintf(shared->kind, sizeof shared->kind, "%s", "(messages of other kinds)");
  }
  return shared;
}

bool Ended(const KindWindow& window, DWORD now) { return now - window.start >= kDiagnosticWindowMs; }

// Ends every window that is over, adding what each left out to the summary.
void EndWindows(DWORD now, char* summary, size_t summarySize) {
  long total = 0;
  const char* example = nullptr;
  for (KindWindow& window : windows) {
    if (!window.used || !Ended(window, now)) continue;
    if (window.leftOut > 0) {
      total += window.leftOut;
      if (example == nullptr) example = window.kind;
    }
    window.used = false;
  }
  if (summarySize == 0) return;
  summary[0] = '\0';
  if (total > 0)
    std::snprintf(summary, summarySize, "%ld repeated diagnostic message(s) left out in the last minute, such as: %s\n",
                  total, example);
}

}  // namespace

bool AdmitDiagnostic(const char* message, DWORD now, char* summary, size_t summarySize) {
  EndWindows(now, summary, summarySize);
  char kind[kDiagnosticKindLength];
  KindOf(message, kind);
  KindWindow* window = WindowOf(kind);
  if (window->written == 0 && window->leftOut == 0) window->start = now;
  if (window->written < kDiagnosticBurst) {
    ++window->written;
    return true;
  }
  ++window->leftOut;
  return false;
}

void ResetDiagnosticLimit() {
  for (KindWindow& window : windows) window = {};
}
