// ztq-snmpd: the SNMP service for Linux. Loads the extension agents (those
// registered with the SNMP service in the registry, then those named with
// --agent), serves their views over SNMP with net-snmp's agent library, either
// as the agent itself or as an AgentX subagent, and sends their traps.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/agent_library.h"
#include "host/agent_registry.h"
#include "host/event_loop.h"
#include "host/netsnmp.h"
#include "host/options.h"
#include "host/producer_group.h"
#include "host/query_bridge.h"
#include "host/trap_forwarder.h"
#include "platform/prefix.h"

// Part of net-snmp's agent library without a public header: the directives
// of access control (rocommunity, rouser, com2sec, ...).
extern "C" void init_vacm_conf(void);

namespace {

using ztq::host::AgentLibrary;

constexpr const char* kServiceName = "ztq-snmpd";
constexpr const char* kDefaultAddress = "udp:127.0.0.1:1161";
constexpr int kAgentxRetrySeconds = 15;

std::string Joined(const std::vector<std::string>& words, const char* separator) {
  std::string text;
  for (const std::string& word : words) {
    if (!text.empty()) text += separator;
    text += word;
  }
  return text;
}

// The libraries to load, registered ones first, each once.
std::vector<std::string> AgentLibraryPaths(const ztq::host::Options& options) {
  std::vector<std::string> paths;
  std::set<std::string> seen;
  auto add = [&](const std::string& path) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    std::string key = error ? path : canonical.string();
    if (seen.insert(key).second) paths.push_back(path);
  };
  ztq::host::AgentRegistryListing listing = ztq::host::ListRegisteredAgents();
  if (!listing.problem.empty())
    snmp_log(LOG_WARNING, "cannot read the registered extension agents: %s\n", listing.problem.c_str());
  for (const ztq::host::RegisteredAgent& agent : listing.agents) {
    if (agent.path.empty())
      snmp_log(LOG_ERR, "registered extension agent %s not loaded: %s\n", agent.key.c_str(), agent.problem.c_str());
    else
      add(agent.path);
  }
  for (const std::string& path : options.agents) add(path);
  return paths;
}

std::vector<std::unique_ptr<AgentLibrary>> StartAgents(const std::vector<std::string>& paths,
                                                       std::uint32_t timeZero) {
  std::vector<std::unique_ptr<AgentLibrary>> agents;
  for (const std::string& path : paths) {
    std::string error;
    std::unique_ptr<AgentLibrary> agent = AgentLibrary::Load(path, error);
    if (agent && agent->Start(timeZero, error) && ztq::host::RegisterAgentView(*agent, error)) {
      const char* traps = !agent->hasTrapEvent()            ? "no trap event"
                          : agent->trapDescriptor() >= 0    ? "trap event watched"
                                                            : "trap event looked at every 200 ms";
      snmp_log(LOG_INFO, "loaded extension agent %s: view %s, %s\n", path.c_str(),
               ztq::host::OidText(agent->view()).c_str(), traps);
      agents.push_back(std::move(agent));
    } else {
      snmp_log(LOG_ERR, "extension agent %s not loaded: %s\n", path.c_str(), error.c_str());
    }
  }
  if (agents.empty()) snmp_log(LOG_WARNING, "no extension agent is loaded: nothing is served\n");
  return agents;
}

void SetUpPrefix(const ztq::host::Options& options) {
  if (options.prefix) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(*options.prefix, error);
    setenv("ZTQ_PREFIX", error ? options.prefix->c_str() : absolute.c_str(), 1);
  }
  // The hardware stand-ins read ZTQ_HARDWARE when the agent first asks them.
  if (options.live) setenv("ZTQ_HARDWARE", "live", 1);
}

}  // namespace

int main(int argc, char** argv) {
  ztq::host::ParsedOptions parsed = ztq::host::ParseOptions(argc, argv);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kServiceName, parsed.error.c_str(), argv[0]);
    return 2;
  }
  ztq::host::Options& options = parsed.options;
  if (options.help) {
    std::fputs(ztq::host::UsageText(argv[0]).c_str(), stdout);
    return 0;
  }
  std::string configFile;
  if (options.config) {
    std::error_code error;
    configFile = std::filesystem::absolute(*options.config, error).string();
    if (access(configFile.c_str(), R_OK) != 0) {
      std::fprintf(stderr, "%s: cannot read the configuration %s\n", kServiceName, configFile.c_str());
      return 1;
    }
  }
  SetUpPrefix(options);
  // A daemon leaves the working directory; a library named by a relative path
  // is found from where the service was started. A bare name is left to the
  // loader's search.
  for (std::string& agent : options.agents) {
    std::error_code error;
    if (agent.find('/') != std::string::npos) agent = std::filesystem::absolute(agent, error).string();
  }

  if (options.foreground) {
    snmp_enable_stderrlog();
  } else {
    snmp_enable_syslog_ident(kServiceName, LOG_DAEMON);
    if (netsnmp_daemonize(1, 0) != 0) return 1;
  }
  if (!ztq::host::InstallStopSignals()) {
    snmp_log(LOG_ERR, "cannot set up the stop signals\n");
    return 1;
  }

  // The service's own state (engine id and boots, v3 users) lives in the
  // emulated machine; only the configuration it is given is read.
  std::string stateDir = ztq::platform::PrefixSubdirectory("snmp");
  if (!stateDir.empty()) netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_PERSISTENT_DIR, stateDir.c_str());
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
  if (!configFile.empty())
    netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_OPTIONALCONFIG, configFile.c_str());
  // The agents' names are answered as numbers; no MIB files are needed.
  setenv("MIBS", "", 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_LOAD_HOST_FILES, 1);
  // One log line per request is too many for a service; the configuration
  // can turn them on again ("dontLogTCPWrappersConnects no").
  netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_DONT_LOG_TCPWRAPPERS_CONNECTS, 1);

  if (options.agentx) {
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
    if (options.agentxSocket)
      netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET, options.agentxSocket->c_str());
    // A master that is not there yet (or restarts) is tried again this often;
    // "agentxPingInterval" in the configuration says otherwise.
    netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_PING_INTERVAL, kAgentxRetrySeconds);
  }
  init_agent(kServiceName);
  init_vacm_conf();
  ztq::host::TrapForwarder traps;
  traps.InstallConfigHandlers();
  ztq::host::InstallProducerGroupDirective();
  if (configFile.empty() && !options.agentx) {
    // No configuration: read-only "public", and from this machine only.
    char line4[] = "rocommunity public 127.0.0.1";
    char line6[] = "rocommunity6 public ::1";
    netsnmp_config_remember(line4);
    netsnmp_config_remember(line6);
    snmp_log(LOG_NOTICE, "no configuration given: answering the read-only community \"public\" from loopback only\n");
  } else if (!configFile.empty()) {
    snmp_log(LOG_INFO, "configuration %s\n", configFile.c_str());
  }

  std::uint32_t timeZero = AgentLibrary::Ticks();
  std::vector<std::unique_ptr<AgentLibrary>> agents = StartAgents(AgentLibraryPaths(options), timeZero);

  init_snmp(kServiceName);
  for (const std::string& sink : options.trapSinks) traps.AddV1Sink(sink, "public");
  for (const std::string& sink : options.trap2Sinks) ztq::host::TrapForwarder::AddV2Sink(sink, "public");

  // After the configuration is read, as the service's own account.
  int status = ztq::host::ShareObjectsWithProducers(options.producerGroup) ? 0 : 1;
  if (status == 0 && options.agentx) {
    const char* socket = netsnmp_ds_get_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET);
    snmp_log(LOG_INFO, "serving as an AgentX subagent of the master at %s\n",
             socket != nullptr ? socket : "the default socket");
  } else if (status == 0) {
    std::string addresses;
    if (!options.listen.empty()) {
      addresses = Joined(options.listen, ",");
    } else {
      const char* configured = netsnmp_ds_get_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_PORTS);
      addresses = configured != nullptr && *configured != '\0' ? configured : kDefaultAddress;
    }
    netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_PORTS, addresses.c_str());
    if (init_master_agent() != 0) {
      snmp_log(LOG_ERR, "cannot listen on %s\n", addresses.c_str());
      status = 1;
    } else {
      snmp_log(LOG_INFO, "listening on %s\n", addresses.c_str());
    }
  }

  if (status == 0) {
    snmp_log(LOG_INFO, "%s started\n", kServiceName);
    ztq::host::RunEventLoop(agents, traps);
    snmp_log(LOG_INFO, "%s stopping\n", kServiceName);
  }
  // The sinks' sessions are closed before net-snmp closes every session it
  // still knows; the agents are unloaded last, once nothing can call them.
  traps.CloseSinks();
  snmp_shutdown(kServiceName);
  agents.clear();
  return status;
}
