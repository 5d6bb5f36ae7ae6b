// Runs a program of the build as a test's second process: its exit status and
// what it wrote on standard output, the answer; what it wrote on standard
// error is kept apart, as the messages a person reads (never an answer).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ztq::test {

struct ProgramRun {
  int status = -1;  // the exit status, -1 when the program died of a signal
  std::string out;
  std::string err;  // its messages, for checks on what it tells a person
};

// `program` is a path below the build tree's bin/ ("ztq-reg"); standard
// input is /dev/null; `environment` is set for it on top of the test's.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& environment = {});

}  // namespace ztq::test
