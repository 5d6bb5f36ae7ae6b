#include "host/daemon/options.h"

#include <cstring>
#include <functional>
#include <optional>

namespace ztq::host {

namespace {

bool IsPriority(char c) { return c != '\0' && std::strchr("0!1aA2cC3eE4wW5nN6iI7dD", c) != nullptr; }
bool IsFacility(char c) { return c != '\0' && std::strchr("dDuU01234567", c) != nullptr; }

// The length of a priority ("3", "w", or a range "1-4") at the start of
// `text`, 0 when there is none.
size_t PriorityLength(const std::string& text) {
  if (text.empty() || !IsPriority(text[0])) return 0;
  if (text.size() >= 3 && text[1] == '-' && IsPriority(text[2])) return 3;
  return 1;
}

// One -L option as snmpd takes it: -Le -Lo -Ln, -LE PRI, -LO PRI, -LN PRI,
// -Lf FILE, -LF PRI FILE, -Ls FACILITY, -LS PRI FACILITY; a value may be
// attached or the next word. `next` hands out the next word. The option is
// stored with its values attached ("F3/var/log/z.log"), the form net-snmp's
// parser reads without a command line.
bool ParseLogOption(std::string rest, const std::function<std::optional<std::string>()>& next,
                    std::vector<std::string>& logOptions, std::string& why) {
  if (rest.empty()) rest = "e";  // plain -L is -Le
  char letter = rest[0];
  std::string value = rest.substr(1);
  if (!value.empty() && value[0] == '=') value.erase(0, 1);
  auto take = [&](std::string& into) {
    if (!into.empty()) return true;
    std::optional<std::string> word = next();
    if (!word || word->empty()) return false;
    into = *word;
    return true;
  };
  std::string option(1, letter);
  switch (letter) {
    case 'e':
    case 'o':
    case 'n':
      if (!value.empty()) break;
      logOptions.push_back(option);
      return true;
    case 'E':
    case 'O':
    case 'N':
      if (!take(value) || PriorityLength(value) != value.size()) break;
      logOptions.push_back(option + value);
      return true;
    case 'f':
      if (!take(value)) break;
      logOptions.push_back(option + value);
      return true;
    case 's':
      if (!take(value) || value.size() != 1 || !IsFacility(value[0])) break;
      logOptions.push_back(option + value);
      return true;
    case 'F':
    case 'S': {
      if (!take(value)) break;
      size_t priority = PriorityLength(value);
      if (priority == 0) break;
      std::string target = value.substr(priority);
      if (!take(target)) break;
      if (letter == 'S' && (target.size() != 1 || !IsFacility(target[0]))) break;
      logOptions.push_back(option + value.substr(0, priority) + target);
      return true;
    }
    default:
      break;
  }
  why = "-L" + rest + " is not a logging option (see --help)";
  return false;
}

}  // namespace

bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& why) {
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
    auto nextWord = [&]() -> std::optional<std::string> {
      if (i + 1 < argc) return std::string(argv[++i]);
      return std::nullopt;
    };
    // The value of an option that needs one: inline, or the next word.
    auto require = [&](std::vector<std::string>* list, std::optional<std::string>* single) {
      std::optional<std::string> v = inlineValue ? inlineValue : nextWord();
      if (!v || v->empty()) {
        why = word + " needs a value";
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
    } else if (word == "--version") {
      options.version = true;
    } else if (word == "--live") {
      options.live = true;
    } else if (word == "--prefix") {
      if (!require(nullptr, &options.prefix)) return false;
    } else if (word == "--listen") {
      if (!require(&options.listen, nullptr)) return false;
    } else if (word == "--config" || word == "-c") {
      if (!require(nullptr, &options.config)) return false;
    } else if (word == "--trapsink") {
      if (!require(&options.trapSinks, nullptr)) return false;
    } else if (word == "--trap2sink") {
      if (!require(&options.trap2Sinks, nullptr)) return false;
    } else if (word == "--producer-group") {
      if (!require(nullptr, &options.producerGroup)) return false;
    } else if (word == "--create-v3-user") {
      if (!require(nullptr, &options.createV3User)) return false;
    } else if (word == "-a") {
      if (!require(nullptr, &options.authProtocol)) return false;
    } else if (word == "-x") {
      if (!require(nullptr, &options.privProtocol)) return false;
    } else if (word == "--agent") {
      if (!require(&options.agents, nullptr)) return false;
    } else if (word == "--user" || word == "-u") {
      if (!require(nullptr, &options.user)) return false;
    } else if (word == "--group" || word == "-g") {
      if (!require(nullptr, &options.group)) return false;
    } else if (word == "--pidfile" || word == "-p") {
      if (!require(nullptr, &options.pidFile)) return false;
    } else if (word.rfind("-L", 0) == 0) {
      if (!ParseLogOption(word.substr(2), nextWord, options.logOptions, why)) return false;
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
      why = "unknown option " + word;
      return false;
    }
  }
  if ((options.authProtocol || options.privProtocol) && !options.createV3User) {
    why = "-a and -x go with --create-v3-user";
    return false;
  }
  return true;
}

std::string UsageText(const char* program) {
  std::string name = program != nullptr ? program : "ztq-snmpd";
  return "Usage: " + name + R"( [OPTION]...
The SNMP service for Linux: loads SNMP extension agents and serves them over
SNMP (v1, v2c, v3) with net-snmp's agent library.

  --prefix DIR          the emulated machine (sets ZTQ_PREFIX before agents load);
                        the service's SNMP state (engine ID, boots, users) is
                        kept in DIR/snmp
  --live                the hardware is this computer's, probed from /proc and
                        /sys (sets ZTQ_HARDWARE=live before agents load)
  --listen ADDRESS      listen on a net-snmp transport address, e.g.
                        udp:127.0.0.1:1161 (repeatable; default
                        udp:127.0.0.1:1161 and udp6:[::1]:1161)
  -c, --config FILE     net-snmp configuration directives: agentaddress,
                        rocommunity, rouser, createUser, trapsink, trap2sink,
                        agentxsocket, agentuser, agentgroup, pidfile, sysname,
                        syslocation, syscontact, ... (no other file is read)
  --trapsink HOST[:PORT]   send SNMPv1 traps there (repeatable)
  --trap2sink HOST[:PORT]  send SNMPv2c traps there (repeatable)
  --agent LIBRARY       load this extension agent library too (repeatable); it
                        replaces a registered library of the same name
  --producer-group GROUP   the group whose members may raise events besides the
                        service's account (overrides "producergroup"; default
                        the group the service runs as)
  --agentx [SOCKET]     run as an AgentX subagent of the machine's snmpd
                        (default socket: net-snmp's, /var/agentx/master)
  -u, --user USER       after opening its addresses, run as this account
                        (name or number; overrides "agentuser")
  -g, --group GROUP     ... and this group (overrides "agentgroup"; default
                        the account's own group)
  -p, --pidfile FILE    write the process id to FILE (overrides "pidfile")
  -L OPTION             log as net-snmp's snmpd does: -Le standard error,
                        -Lo standard output, -Lf FILE, -Ls FACILITY (syslog),
                        -Ln nothing; -LE PRI, -LO PRI, -LF PRI FILE,
                        -LS PRI FACILITY for priority PRI (0-7) and above
                        (repeatable; default: standard error with -f, syslog
                        facility daemon otherwise)
  -f, --foreground      stay in the foreground and log to standard error
  --create-v3-user NAME   add an SNMPv3 user to the prefix's SNMP state
                        (DIR/snmp/ztq-snmpd.conf) and stop: the pass phrases
                        are read from standard input (authentication, then
                        privacy; one line serves for both) and become
                        localized keys at the service's next start or
                        reload; with --config, "rouser NAME priv" is added
                        there
  -a PROTOCOL           ... its authentication: MD5, SHA (default), SHA-224,
                        SHA-256, SHA-384, SHA-512
  -x PROTOCOL           ... its privacy: DES, AES (default)
  -h, --help            show this text
  --version             show the version

Extension agents registered under HKLM\SYSTEM\CurrentControlSet\Services\SNMP\
Parameters\ExtensionAgents are loaded first, then those given with --agent.
Without --config the service answers the read-only community "public" on
loopback only. SIGHUP reads the configuration again (a file with errors is not
taken); SIGTERM stops the service. A service that cannot start says why before
it leaves the foreground and exits with status 78 when the configuration, an
account or the prefix is wrong, 1 when another cause may pass (an address in
use), 2 for a wrong command line.
)";
}

}  // namespace ztq::host
