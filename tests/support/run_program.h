// Runs a program of the build as a test's second process: its exit status and
// what it wrote on standard output (standard error is not an answer).
#pragma once

#include <string>
#include <vector>

namespace ztq::test {

struct ProgramRun {
  int status = -1;  // the exit status, -1 when the program died of a signal
  std::string out;
};

// `program` is a path below the build tree's bin/ ("ztq-reg"); standard
// input is /dev/null.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace ztq::test
