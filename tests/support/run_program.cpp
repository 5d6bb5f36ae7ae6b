#include "tests/support/run_program.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args) {
  std::string scratch = MakeTemporaryDirectory("ztq-run");
  std::string command = Quote(BinaryDir() + "/bin/" + program);
  for (const std::string& arg : args) command += " " + Quote(arg);
  command += " </dev/null >" + scratch + "/out 2>/dev/null";
  int raw = std::system(command.c_str());
  ProgramRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream out(scratch + "/out", std::ios::binary);
  run.out.assign(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>());
  RemoveTree(scratch);
  return run;
}

}  // namespace ztq::test
