// host/daemon/: the process: its command line, where it logs, the account it
// runs as, its prefix and its pid file.
//
// ztq-snmpd's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ztq::host {

struct Options {
  std::optional<std::string> prefix;     // --prefix DIR
  std::vector<std::string> listen;       // --listen ADDRESS, repeatable
  std::optional<std::string> config;     // --config FILE, -c FILE
  std::vector<std::string> trapSinks;    // --trapsink HOST[:PORT]
  std::vector<std::string> trap2Sinks;   // --trap2sink HOST[:PORT]
  std::vector<std::string> agents;       // --agent LIBRARY, repeatable
  bool agentx = false;                   // --agentx [SOCKET]
  std::optional<std::string> agentxSocket;
  std::optional<std::string> user;       // -u, --user USER (name or number)
  std::optional<std::string> group;      // -g, --group GROUP (name or number)
  std::optional<std::string> pidFile;    // -p, --pidfile FILE
  // -L options as net-snmp's parser takes them, the letter first and the
  // value attached: "e", "f/var/log/x.log", "S4d", ... in the order given.
  std::vector<std::string> logOptions;
  std::optional<std::string> producerGroup;  // --producer-group GROUP
  std::optional<std::string> createV3User;   // --create-v3-user NAME
  std::optional<std::string> authProtocol;   // -a PROTOCOL (with --create-v3-user)
  std::optional<std::string> privProtocol;   // -x PROTOCOL (with --create-v3-user)
  bool live = false;                     // --live: the hardware stand-ins describe this computer
  bool foreground = false;               // -f
  bool help = false;                     // --help
  bool version = false;                  // --version
};

// Reads the command line into `options`. False when it is wrong, with `why`
// saying what is wrong.
bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& why);

// The --help text.
std::string UsageText(const char* program);

}  // namespace ztq::host
