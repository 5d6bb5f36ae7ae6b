/*
 * Runs a tool inside a temporary home and cuts its output into lines for comparison. The result of
 * Run goes to Problems, which filters standard error, while VariableLines filters the output of a
 * walk. Both split text with Lines, and Run and Problems must agree on the path of the persistent
 * folder.
 */
#include "tests/install/installed_tools.h"

#include <fstream>
#include <sstream>

#include "tests/support/file_text.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

ToolHome::ToolHome() : path_(MakeTemporaryDirectory("ztq-tool-home")) {}

ToolHome::~ToolHome() { RemoveTree(path_); }

CommandResult ToolHome::Run(const std::vector<std::string>& tool, const std::string& configPath) const {
  std::vector<std::string> command = {"env", "-u", "MIBS", "-u", "SNMPCONFPATH", "-u", "MIBDIRS",
                                      "HOME=" + path_, "SNMP_PERSISTENT_DIR=" + path_ + "/persistent"};
  if (!configPath.empty()) command.push_back("SNMPCONFPATH=" + configPath);
  // env takes its first operand without an equals sign as the program, so the tool must follow the
  // options and assignments.
  command.insert(command.end(), tool.begin(), tool.end());
  return RunCommand(command);
}

std::vector<std::string> ToolHome::Problems(const CommandResult& result) const {
  // Compared as a prefix, so notes about folders made below persistent are dropped too.
  const std::string note = "Created directory: " + path_ + "/persistent";
  std::vector<std::string> problems;
  for (const std::string& line : Lines(result.errors))
    if (line.rfind(note, 0) != 0) problems.push_back(line);
  return problems;
}

std::vector<std::string> VariableLines(const std::string& output) {
  std::vector<std::string> lines;
  for (const std::string& line : Lines(output))
    if (line.find(" = ") != std::string::npos) lines.push_back(line);
  return lines;
}

}  // namespace ztq::test
