// What ZTQ-AGENT-MIB says about the agent's tables and conditions, read with
// net-snmp's MIB parser (kept apart from the tests, which need none of
// net-snmp's headers).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace ztq::test {

struct MibTable {
  std::string name;                  // ztqProcessorTable
  std::vector<std::string> indexes;  // the INDEX objects of its entry
  std::vector<std::string> columns;  // its readable columns, index columns among them
};

struct MibModule {
  std::vector<MibTable> tables;
  // Every readable object with an enumerated syntax, and its names by value.
  std::map<std::string, std::map<int, std::string>> enumerations;
};

// The module found in `mibDirs` (a net-snmp MIBDIRS list).
MibModule ReadMibModule(const std::string& mibDirs, int enterprise);

}  // namespace ztq::test
