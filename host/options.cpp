#include "host/options.h"

#include <cstring>

namespace ztq::host {

ParsedOptions ParseOptions(int argc, const char* const* argv) {
  ParsedOptions parsed;
  Options& options = parsed.options;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    std::optional<std::string> inlineValue;  // --name=value
    if (word.rfind("--", 0) == 0) {
      size_t equals = word.find('=');
      if (equals != std::string::npos) {
        inlineValue = word.substr(equals + 1);
        word.resize(equals);
      }
    }
    // The value of an option that needs one: inline, or the next word.
    auto value = [&]() -> std::optional<std::string> {
      if (inlineValue) return inlineValue;
      if (i + 1 < argc) return std::string(argv[++i]);
      return std::nullopt;
    };
    auto require = [&](std::vector<std::string>* list, std::optional<std::string>* single) {
      std::optional<std::string> v = value();
      if (!v || v->empty()) {
        parsed.error = word + " needs a value";
        return false;
      }
      if (list != nullptr) list->push_back(*v);
      if (single != nullptr) *single = *v;
      return true;
    };

    if (word == "-f" || word == "--foreground") {
      options.foreground = true;
    } else if (word == "-h" || word == "--help") {
      options.help = true;
    } else if (word == "--live") {
      options.live = true;
    } else if (word == "--prefix") {
      if (!require(nullptr, &options.prefix)) return parsed;
    } else if (word == "--listen") {
      if (!require(&options.listen, nullptr)) return parsed;
    } else if (word == "--config") {
      if (!require(nullptr, &options.config)) return parsed;
    } else if (word == "--trapsink") {
      if (!require(&options.trapSinks, nullptr)) return parsed;
    } else if (word == "--trap2sink") {
      if (!require(&options.trap2Sinks, nullptr)) return parsed;
    } else if (word == "--producer-group") {
      if (!require(nullptr, &options.producerGroup)) return parsed;
    } else if (word == "--agent") {
      if (!require(&options.agents, nullptr)) return parsed;
    } else if (word == "--agentx") {
      options.agentx = true;
      // The socket is optional: taken when given inline or when the next word
      // is not another option.
      if (inlineValue) {
        options.agentxSocket = *inlineValue;
      } else if (i + 1 < argc && argv[i + 1][0] != '-') {
        options.agentxSocket = argv[++i];
      }
    } else {
      parsed.error = "unknown option " + word;
      return parsed;
    }
  }
  return parsed;
}

std::string UsageText(const char* program) {
  std::string name = program != nullptr ? program : "ztq-snmpd";
  return "Usage: " + name + R"( [OPTION]...
The SNMP service for Linux: loads SNMP extension agents and serves them over
SNMP (v1, v2c, v3) with net-snmp's agent library.

  --prefix DIR          the emulated machine (sets ZTQ_PREFIX before agents load)
  --live                the hardware is this computer's, probed from /proc and
                        /sys (sets ZTQ_HARDWARE=live before agents load)
  --listen ADDRESS      listen on a net-snmp transport address, e.g.
                        udp:127.0.0.1:1161 (repeatable; default udp:127.0.0.1:1161)
  --config FILE         net-snmp configuration directives: agentaddress,
                        rocommunity, rouser, createUser, trapsink, trap2sink,
                        agentxsocket, ... (no other file is read)
  --trapsink HOST[:PORT]   send SNMPv1 traps there (repeatable)
  --trap2sink HOST[:PORT]  send SNMPv2c traps there (repeatable)
  --agent LIBRARY       load this extension agent library too (repeatable)
  --producer-group GROUP   the group whose members may raise events besides the
                        service's account ("producergroup" in the configuration;
                        default: the group the service runs as)
  --agentx [SOCKET]     run as an AgentX subagent of the machine's snmpd
                        (default socket: net-snmp's, /var/agentx/master)
  -f, --foreground      stay in the foreground and log to standard error
  -h, --help            show this text

Extension agents registered under HKLM\SYSTEM\CurrentControlSet\Services\SNMP\
Parameters\ExtensionAgents are loaded first, then those given with --agent.
Without --config the service answers the read-only community "public" on
loopback only.
)";
}

}  // namespace ztq::host
