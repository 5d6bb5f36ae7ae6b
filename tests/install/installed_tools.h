// Helpers for the tests of installed trees: net-snmp's tools run as an
// administrator runs them (the machine's or an installed tree's
// configuration, MIB names), each with a persistent folder of its own.
#pragma once

#include <string>
#include <vector>

#include "tests/host/snmpd_harness.h"

namespace ztq::test {

std::vector<std::string> Lines(const std::string& text);

// A folder of the test's own for the tools, removed with it: their
// persistent folder and home (so that nothing of the user's is read).
class ToolHome {
 public:
  ToolHome();
  ~ToolHome();
  ToolHome(const ToolHome&) = delete;
  ToolHome& operator=(const ToolHome&) = delete;

  const std::string& path() const { return path_; }
  // Runs a tool with MIB loading as configured: no MIBS of the harness;
  // SNMPCONFPATH only when `configPath` is not empty (else the machine's
  // configuration folders are read, as for any user).
  CommandResult Run(const std::vector<std::string>& tool, const std::string& configPath = "") const;
  // What a tool said on standard error apart from net-snmp's note that it
  // made its new persistent folder: every such line is a problem.
  std::vector<std::string> Problems(const CommandResult& result) const;

 private:
  std::string path_;
};

// The lines of a walk printed with names ("MODULE::name.instance = ...").
std::vector<std::string> VariableLines(const std::string& output);

}  // namespace ztq::test
