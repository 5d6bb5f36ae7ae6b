// Runs a program with a fixed argument vector (no shell), its standard input
// and error on /dev/null, and reads its standard output within a time limit.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace ztq::maker::live {

struct CommandRun {
  bool started = false;   // the program could be started
  bool timedOut = false;  // it was killed at the time limit
  int status = -1;        // its exit status; -1 when it died of a signal
  std::string out;        // what it wrote, at most the byte limit
};

// `argv[0]` is the program's path (not looked up in PATH).
CommandRun RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds limit, size_t maxBytes);

// The same, answered from the last run of the same argument vector while it
// is younger than `period`: slow tools are asked once a probe period.
CommandRun RunKept(const std::vector<std::string>& argv, std::chrono::milliseconds limit, size_t maxBytes,
                   std::chrono::seconds period);
// Forgets the kept runs, so that the next probe asks again (tests).
void ForgetKeptRuns();

}  // namespace ztq::maker::live
