// ztq-snmpd's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ztq::host {

struct Options {
  std::optional<std::string> prefix;     // --prefix DIR
  std::vector<std::string> listen;       // --listen ADDRESS, repeatable
  std::optional<std::string> config;     // --config FILE
  std::vector<std::string> trapSinks;    // --trapsink HOST[:PORT]
  std::vector<std::string> trap2Sinks;   // --trap2sink HOST[:PORT]
  std::vector<std::string> agents;       // --agent LIBRARY, repeatable
  bool agentx = false;                   // --agentx [SOCKET]
  std::optional<std::string> agentxSocket;
  std::optional<std::string> producerGroup;  // --producer-group GROUP
  bool live = false;                     // --live: the hardware stand-ins describe this computer
  bool foreground = false;               // -f
  bool help = false;                     // --help
};

struct ParsedOptions {
  Options options;
  std::string error;  // non-empty: the command line is wrong, and why
};

ParsedOptions ParseOptions(int argc, const char* const* argv);

// The --help text.
std::string UsageText(const char* program);

}  // namespace ztq::host
