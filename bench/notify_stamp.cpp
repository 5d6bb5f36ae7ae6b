// ztq-bench-notify: raises events as ztq-notify does (SnmpExtensionNotify
// through the agent library) and prints, for each, the monotonic clock in
// nanoseconds right after the call returned, so that walk-vs-snmpd can time
// the path from the returning call to the trap logged by snmptrapd without
// counting a process's start and exit.
//
// usage: ztq-bench-notify PREFIX COUNT PAUSE_MS
// Each line: "<ns> <1 delivered | 0 not>". Raises event type 1 with the
// event's number as its parameter, then waits for a line on standard input
// (or PAUSE_MS when standard input is closed) before the next.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "agent/ztqagent.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s PREFIX COUNT PAUSE_MS\n", argv[0]);
    return 2;
  }
  setenv("ZTQ_PREFIX", argv[1], 1);
  int count = std::atoi(argv[2]);
  int pauseMs = std::atoi(argv[3]);
  char line[64];
  for (int k = 0; k < count; ++k) {
    BOOL delivered = SnmpExtensionNotify(1, static_cast<DWORD_PTR>(k));
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("%lld %d\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, delivered ? 1 : 0);
    std::fflush(stdout);
    if (std::fgets(line, sizeof line, stdin) == nullptr) usleep(static_cast<useconds_t>(pauseMs) * 1000);
  }
  return 0;
}
