/*
 * Runs a program through the shell with its output sent to files in a scratch directory, which are
 * read back before the directory is removed.
 */
#include "tests/support/run_program.h"

#include <sys/wait.h>

#include <cstdlib>

#include "tests/support/file_text.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

std::string Quote(const std::string& word) {
  std::string quoted = "'";
  // A quote cannot be escaped inside single quotes, so it closes them, adds \' and reopens them:
  // it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& environment) {
  std::string scratch = MakeTemporaryDirectory("ztq-run");
  std::string command;
  // Names go in unquoted, as the shell would not take a quoted one as an assignment, so they must
  // be plain variable names.
  for (const auto& [name, value] : environment) command += name + "=" + Quote(value) + " ";
  command += Quote(BinaryDir() + "/bin/" + program);
  for (const std::string& arg : args) command += " " + Quote(arg);
  command += " </dev/null >" + Quote(scratch + "/out") + " 2>" + Quote(scratch + "/err");
  int raw = std::system(command.c_str());
  ProgramRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = ReadWholeFile(scratch + "/out");
  run.err = ReadWholeFile(scratch + "/err");
  RemoveTree(scratch);
  return run;
}

}  // namespace ztq::test
