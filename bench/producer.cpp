// ztq-bench-producer: the event-raising side of the load and fault scripts.
// It links the agent library as any notifying program does.
//
//   flood COUNT TYPE BASE [PAUSE_US]  raises COUNT events of TYPE with the
//                                     parameters BASE, BASE+1, ... as fast as it
//                                     can (or PAUSE_US apart); prints
//                                     "accepted A refused R seconds S"
//   flood-text COUNT TAG [PAUSE_US]  raises COUNT generic text events with the
//                                     texts "TAG-0", "TAG-1", ...; prints as flood
//   hold-mutex                        takes the ring mutex, prints "held" and
//                                     waits to be killed
//   keep                              keeps the agent loaded; each line
//                                     "TYPE PARAMETER" on standard input raises
//                                     that event and prints "1" (accepted) or
//                                     "0"; ends at end of input
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "agent/ztqagent.h"
#include "platform/win32.h"

namespace {

int Flood(long count, int type, unsigned long base, long pauseUs) {
  long accepted = 0, refused = 0;
  auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < count; ++i) {
    if (SnmpExtensionNotify(type, static_cast<DWORD_PTR>(base + static_cast<unsigned long>(i))))
      ++accepted;
    else
      ++refused;
    if (pauseUs > 0) usleep(static_cast<useconds_t>(pauseUs));
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("accepted %ld refused %ld seconds %.3f\n", accepted, refused, seconds);
  return 0;
}

int FloodText(long count, const char* tag, long pauseUs) {
  long accepted = 0, refused = 0;
  auto start = std::chrono::steady_clock::now();
  char text[64];
  for (long i = 0; i < count; ++i) {
    std::snprintf(text, sizeof text, "%s-%ld", tag, i);
    if (SnmpExtensionNotify(897459, reinterpret_cast<DWORD_PTR>(text)))
      ++accepted;
    else
      ++refused;
    if (pauseUs > 0) usleep(static_cast<useconds_t>(pauseUs));
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("accepted %ld refused %ld seconds %.3f\n", accepted, refused, seconds);
  return 0;
}

int HoldMutex() {
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, "Kex95AgentGlobalDataMutex");
  if (mutex == nullptr) {
    std::fprintf(stderr, "ring mutex not there (is the service running?), error %u\n",
                 static_cast<unsigned>(GetLastError()));
    return 1;
  }
  DWORD wait = WaitForSingleObject(mutex, 5000);
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
    std::fprintf(stderr, "ring mutex not obtained: %u\n", static_cast<unsigned>(wait));
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  for (;;) pause();
}

int Keep() {
  std::printf("ready\n");
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    int type = 0;
    unsigned long parameter = 0;
    if (std::sscanf(line.c_str(), "%d %lu", &type, &parameter) < 1) continue;
    std::printf("%d\n", SnmpExtensionNotify(type, static_cast<DWORD_PTR>(parameter)) ? 1 : 0);
    std::fflush(stdout);
  }
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: ztq-bench-producer flood COUNT TYPE BASE [PAUSE_US]\n"
               "       ztq-bench-producer flood-text COUNT TAG [PAUSE_US]\n"
               "       ztq-bench-producer hold-mutex\n"
               "       ztq-bench-producer keep\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string mode = argv[1];
  if (mode == "flood" && (argc == 5 || argc == 6)) {
    return Flood(std::atol(argv[2]), std::atoi(argv[3]), std::strtoul(argv[4], nullptr, 0),
                 argc == 6 ? std::atol(argv[5]) : 0);
  }
  if (mode == "flood-text" && (argc == 4 || argc == 5)) {
    return FloodText(std::atol(argv[2]), argv[3], argc == 5 ? std::atol(argv[4]) : 0);
  }
  if (mode == "hold-mutex" && argc == 2) return HoldMutex();
  if (mode == "keep" && argc == 2) return Keep();
  return Usage();
}
