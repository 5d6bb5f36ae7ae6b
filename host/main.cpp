// ztq-snmpd: the SNMP service for Linux. Loads the extension agents (those
// registered with the SNMP service in the registry, then those named with
// --agent), serves their views over SNMP with net-snmp's agent library, either
// as the agent itself or as an AgentX subagent, and sends their traps.
//
// Start-up, in this order, as snmpd does it: the configuration is read and
// the addresses opened with the rights the service started with; then the
// service takes on its account (agentuser/agentgroup, -u/-g), checks that
// nothing it loads or reads is another account's and that its prefix is
// usable, stores its SNMP state, leaves the foreground, and only
// then starts the agents, so that everything they make in the prefix is the
// account's. Whatever fails before it leaves the foreground ends the start
// with the reason on standard error and a status that says whether trying
// again can help (see the exit statuses below).
//
// Once it serves: SIGHUP reads the configuration again (host/control/
// configuration.h), SIGTERM and SIGINT stop it. Under systemd it reports
// READY when every address is open (host/systemd/service_notify.h).
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/version.h"
#include "host/control/configuration.h"
#include "host/control/own_notifications.h"
#include "host/state/persistent_files.h"
#include "host/state/v3_user.h"
#include "host/systemd/service_notify.h"
#include "host/network/address_text.h"
#include "host/service/agent_set.h"
#include "host/snmp/answer_sender.h"
#include "host/snmp/direct_path.h"
#include "host/service/event_loop.h"
#include "host/daemon/log_rate_limit.h"
#include "host/daemon/logging.h"
#include "host/snmp/netsnmp.h"
#include "host/daemon/options.h"
#include "host/daemon/pid_file.h"
#include "host/daemon/prefix_setup.h"
#include "host/daemon/privileges.h"
#include "host/fairness/getbulk_bound.h"
#include "host/service/producer_group.h"
#include "host/service/standard_mibs.h"
#include "host/network/tcp_guard.h"
#include "host/network/trap_forwarder.h"
#include "host/network/udp_listeners.h"
#include "host/trust/startup_paths.h"

namespace {

using namespace ztq::host;

constexpr const char* kServiceName = "ztq-snmpd";
// Both loopback addresses, as Debian's snmpd listens; the IPv4 one alone
// where the machine has no IPv6 loopback.
constexpr const char* kDefaultAddress = "udp:127.0.0.1:1161,udp6:[::1]:1161";
constexpr const char* kDefaultIpv4Address = "udp:127.0.0.1:1161";
constexpr int kAgentxRetrySeconds = 15;

// Exit statuses. 1: a failure that may pass (an address in use, a resource
// short), worth a restart; 2: a wrong command line; 78 (EX_CONFIG of
// sysexits.h): the configuration, an account or the prefix is wrong, which
// a restart does not mend (the unit's RestartPreventExitStatus).
constexpr int kStartFailed = 1;
constexpr int kUsageError = 2;
constexpr int kConfigurationError = 78;

std::string Joined(const std::vector<std::string>& words, const char* separator) {
  std::string text;
  for (const std::string& word : words) {
    if (!text.empty()) text += separator;
    text += word;
  }
  return text;
}

// Everything start-up sets up that the service keeps until it stops.
struct Service {
  Options options;
  std::string configFile;
  ServicePrefix prefix;
  Account account;
  PidFile pidFile;
  TrapForwarder traps;
  AgentSet agents;
  std::unique_ptr<Configuration> configuration;
  std::string listening;  // the addresses, for the status line
  bool startupStderr = false;
  bool netSnmpStarted = false;  // init_snmp ran: its state is the prefix's
};

// A step that failed: the reason goes to the log (and, before the service
// detaches, to standard error); the status to exit with.
int Failed(int status, const std::string& why) {
  snmp_log(LOG_ERR, "%s: %s\n", kServiceName, why.c_str());
  return status;
}

// Paths the service is given are taken from where it was started: it leaves
// that directory when it detaches. A bare library name is left to the
// loader's search.
bool ResolvePaths(Service& service, std::string& why) {
  Options& options = service.options;
  std::error_code error;
  if (options.config) {
    service.configFile = std::filesystem::absolute(*options.config, error).string();
    if (access(service.configFile.c_str(), R_OK) != 0) {
      why = "cannot read the configuration " + service.configFile;
      return false;
    }
  }
  if (options.prefix) {
    std::filesystem::path absolute = std::filesystem::absolute(*options.prefix, error);
    setenv("ZTQ_PREFIX", error ? options.prefix->c_str() : absolute.c_str(), 1);
  }
  // The hardware stand-ins read ZTQ_HARDWARE when the agent first asks them.
  if (options.live) setenv("ZTQ_HARDWARE", "live", 1);
  for (std::string& agent : options.agents)
    if (agent.find('/') != std::string::npos) agent = std::filesystem::absolute(agent, error).string();
  return true;
}

// Each TCP peer holds a descriptor: the service may use as many as the
// system lets it (the TCP guard keeps peers well below that).
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// net-snmp's settings before its library starts: only the given
// configuration is read; the service's state (engine ID and boots, users)
// is read from and kept in the prefix.
void ConfigureNetSnmp(const Service& service) {
  unsetenv("SNMPCONFPATH");
  unsetenv("SNMP_PERSISTENT_FILE");
  std::string noConfigurations = service.prefix.stateDir + "/no-such-directory";
  netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_CONFIGURATION_DIR, noConfigurations.c_str());
  netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_PERSISTENT_DIR, service.prefix.stateDir.c_str());
  if (!service.configFile.empty())
    netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_OPTIONALCONFIG, service.configFile.c_str());
  // The agents' names are answered as numbers; no MIB files are needed.
  setenv("MIBS", "", 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_LOAD_HOST_FILES, 1);
  // One log line per request is too many for a service; the configuration
  // can turn them on again ("dontLogTCPWrappersConnects no").
  netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_DONT_LOG_TCPWRAPPERS_CONNECTS, 1);
  if (service.options.agentx) {
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
    if (const std::optional<std::string>& socket = service.options.agentxSocket)
      netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET, socket->c_str());
    // A master that is not there yet (or restarts) is tried again this often;
    // "agentxPingInterval" in the configuration says otherwise.
    netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_PING_INTERVAL, kAgentxRetrySeconds);
  }
}

// The command line's sinks, added after every read of the configuration
// (a read drops the sinks of the one before).
void AddCommandLineSinks(Service& service) {
  for (const std::string& sink : service.options.trapSinks) service.traps.AddV1Sink(sink, "public");
  for (const std::string& sink : service.options.trap2Sinks) TrapForwarder::AddV2Sink(sink, "public");
}

// What the service sets before each read of the configuration, which the
// file may override.
void ReadDefaults(const Service& service) {
  if (!service.options.agentx) ApplyIdentityDefaults(ServiceIdentity());
  if (service.configFile.empty() && !service.options.agentx) {
    // No configuration: read-only "public", and from this machine only.
    char line4[] = "rocommunity public 127.0.0.1";
    char line6[] = "rocommunity6 public ::1";
    netsnmp_config_remember(line4);
    netsnmp_config_remember(line6);
  }
}

// After a reload: the command line's sinks again, the SNMPv3 groups if
// users came, the producers' group as the new file names it.
void AfterReload(Service& service) {
  if (!service.netSnmpStarted) return;
  BoundGetbulkWork();
  AddCommandLineSinks(service);
  // The addresses are opened once, with the rights the service started with.
  const char* ports = netsnmp_ds_get_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_PORTS);
  if (!service.options.agentx && service.options.listen.empty() && ports != nullptr && *ports != '\0' &&
      service.listening != ports) {
    snmp_log(LOG_NOTICE, "agentaddress %s takes effect at the next start: still listening on %s\n", ports,
             service.listening.c_str());
    netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_PORTS, service.listening.c_str());
  }
  if (!service.options.agentx && InitVersion3MibsWhenConfigured())
    snmp_log(LOG_INFO, "SNMPv3 users are configured: the USM and VACM groups are served\n");
  std::string why;
  if (!ShareObjectsWithProducers(service.options.producerGroup, why))
    snmp_log(LOG_ERR, "the producers' group is unchanged: %s\n", why.c_str());
}

// net-snmp's agent library with the service's modules and directives, then
// the configuration read. SMUX, which no one can configure a peer for, is
// left out, and with it its listener.
bool StartNetSnmp(Service& service, std::string& why) {
  char noSmux[] = "-smux";
  add_to_init_list(noSmux);
  init_agent(kServiceName);
  if (!service.options.agentx) InitStandardMibs(ServiceIdentity());
  service.traps.InstallConfigHandlers();
  PidFile::InstallConfigHandler();
  TcpGuard::InstallConfigHandlers();
  DirectPath::InstallConfigHandler();
  InstallProducerGroupDirective();
  if (service.configFile.empty() && !service.options.agentx)
    snmp_log(LOG_NOTICE, "no configuration given: answering the read-only community \"public\" from loopback only\n");
  else if (!service.configFile.empty())
    snmp_log(LOG_INFO, "configuration %s\n", service.configFile.c_str());
  Configuration::Hooks hooks;
  hooks.beforeRead = [&service] { ReadDefaults(service); };
  hooks.afterReload = [&service] { AfterReload(service); };
  service.configuration = std::make_unique<Configuration>(service.configFile, service.prefix.stateDir, hooks);
  bool read = service.configuration->ReadAtStart(kServiceName, why);
  service.netSnmpStarted = true;
  if (!read) return false;
  BoundGetbulkWork();
  if (!service.options.agentx && InitVersion3MibsWhenConfigured())
    snmp_log(LOG_INFO, "SNMPv3 users are configured: the USM and VACM groups are served\n");
  return true;
}

// The agent addresses (--listen, else "agentaddress", else the default), or
// the AgentX master's socket.
bool OpenAddresses(Service& service, std::string& why) {
  if (service.options.agentx) {
    const char* socket = netsnmp_ds_get_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET);
    service.listening = std::string("AgentX master ") + (socket != nullptr ? socket : AGENTX_SOCKET);
    snmp_log(LOG_INFO, "serving as an AgentX subagent of the master at %s\n",
             socket != nullptr ? socket : "the default socket");
    return true;
  }
  std::string addresses;
  bool byDefault = false;
  if (!service.options.listen.empty()) {
    addresses = Joined(service.options.listen, ",");
  } else {
    const char* configured = netsnmp_ds_get_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_PORTS);
    byDefault = configured == nullptr || *configured == '\0';
    addresses = byDefault ? kDefaultAddress : configured;
  }
  netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_PORTS, addresses.c_str());
  int opened = init_master_agent();
  if (opened != 0 && byDefault) {
    snmp_log(LOG_WARNING, "cannot listen on %s: trying the IPv4 loopback alone\n", addresses.c_str());
    addresses = kDefaultIpv4Address;
    netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_PORTS, addresses.c_str());
    opened = init_master_agent();
  }
  if (opened != 0) {
    why = "cannot listen on " + addresses;
    return false;
  }
  snmp_log(LOG_INFO, "listening on %s\n", addresses.c_str());
  service.listening = addresses;
  KeepAddressTexts();
  KeepUdpListenerAddresses();
  BuildFittingAnswersOnAgentSessions();
  if (netsnmp_ds_get_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_MASTER)) {
    const char* socket = netsnmp_ds_get_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET);
    TcpGuard::Configured().LeaveAgentxAlone(socket != nullptr ? socket : AGENTX_SOCKET);
  }
  return true;
}

// The pid file, opened with the rights the service started with.
bool OpenPidFile(Service& service, std::string& why) {
  std::string path = service.options.pidFile.value_or(PidFile::Configured());
  return path.empty() || service.pidFile.Open(path, why);
}

// Gives up root for the configured account (already resolved), with what it
// made in the prefix.
bool TakeOnServiceAccount(Service& service, std::string& why) {
  if (!HandOverPrefix(service.prefix, service.account, why) || !TakeOnAccount(service.account, why)) return false;
  if (service.account.changes()) snmp_log(LOG_INFO, "running as %s\n", AccountText(service.account).c_str());
  return true;
}

bool CheckPrefix(const Service& service, std::string& why) {
  if (!CheckStartupPaths({service.prefix.path, service.configFile, service.options.agents}, why) ||
      !CheckPrefixUsable(service.prefix, why))
    return false;
  for (const std::string& entry : EntriesNotWritable(service.prefix))
    snmp_log(LOG_WARNING, "%s in the prefix cannot be written by uid %d: give it to the service's account\n",
             entry.c_str(), static_cast<int>(geteuid()));
  // Stored now, so that the boots count holds even if the service dies.
  snmp_store(kServiceName);
  return true;
}

// Leaves the foreground (unless -f): from here on nothing fails the start.
bool Detach(Service& service, std::string& why) {
  if (!service.options.foreground && netsnmp_daemonize(1, LogsToStderr() && !service.startupStderr) != 0) {
    why = "cannot leave the foreground";
    return false;
  }
  if (service.startupStderr) StopStartupStderr();
  if (!service.pidFile.WriteProcessId(why)) snmp_log(LOG_WARNING, "%s\n", why.c_str());
  if (!InstallStopSignals()) {
    why = "cannot set up the stop signals";
    return false;
  }
  return true;
}

void StartAgentsAndSinks(Service& service) {
  service.agents.Start(service.options.agents, AgentLibrary::Ticks());
  if (!service.options.agentx) DirectPath::Start(service.agents.agents());
  AddCommandLineSinks(service);
}

std::string ServingStatus(const Service& service) {
  size_t agents = service.agents.agents().size();
  return "serving " + std::to_string(agents) + (agents == 1 ? " extension agent" : " extension agents") + " on " +
         service.listening;
}

// Everything up to serving; 0, or the status to exit with.
int StartUp(Service& service) {
  std::string why;
  // A SIGHUP before the service serves finds it reading the configuration
  // anyway: it must not end the start.
  signal(SIGHUP, SIG_IGN);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_APPEND_LOGFILES, 1);
  if (!SetUpLogging(service.options, kServiceName, why)) return Failed(kConfigurationError, why);
  if (!service.options.foreground) service.startupStderr = AddStartupStderr();
  if (!ResolvePaths(service, why)) return Failed(kConfigurationError, why);
  RaiseDescriptorLimit();
  if (!PreparePrefix(service.prefix, why)) return Failed(kConfigurationError, why);
  ConfigureNetSnmp(service);
  if (!StartNetSnmp(service, why)) return Failed(kConfigurationError, why);
  if (!OpenAddresses(service, why) || !OpenPidFile(service, why)) return Failed(kStartFailed, why);
  if (!ResolveAccount(service.options, service.account, why)) return Failed(kConfigurationError, why);
  // Root with no account to change to, in a prefix of another account's
  // (the installed system's is the service account's): the service runs as
  // that account, so that nothing it makes there is root's.
  if (!service.account.changes() && geteuid() == 0) {
    service.account = PrefixOwner(service.prefix);
    if (service.account.changes())
      snmp_log(LOG_NOTICE, "started as root with no account to run as: running as the prefix's owner\n");
  }
  if (!TakeOnServiceAccount(service, why)) return Failed(kStartFailed, why);
  if (!CheckPrefix(service, why) || !ShareObjectsWithProducers(service.options.producerGroup, why))
    return Failed(kConfigurationError, why);
  if (!Detach(service, why)) return Failed(kStartFailed, why);
  LimitLogRate();
  StartAgentsAndSinks(service);
  OwnNotifications::Attach(&service.traps, ServiceIdentity().objectId);
  return 0;
}

// SIGHUP: the configuration read again, as snmpd does; warmStart once the
// new one is in force.
void Reload(Service& service) {
  snmp_log(LOG_INFO, "SIGHUP: reading the configuration again\n");
  NotifyReloading("reloading the configuration");
  bool taken = service.configuration->Reload();
  if (taken) OwnNotifications::WarmStart();
  NotifyReady(ServingStatus(service) + (taken ? "" : "; the last reload failed, see the log"));
}

// The sinks' sessions are closed before net-snmp closes every session it
// still knows; the agents are unloaded last, once nothing can call them.
void ShutDown(Service& service) {
  OwnNotifications::Shutdown();
  OwnNotifications::Detach();
  service.traps.CloseSinks();
  snmp_shutdown(kServiceName);
  if (FailedStores() > 0) snmp_log(LOG_WARNING, "the SNMP state could not be stored %d times\n", FailedStores());
  service.pidFile.Remove();
}

// --help, --version and wrong command lines: the status to exit with, or
// nothing to go on.
std::optional<int> AnswerCommandLine(int argc, char** argv, Options& options) {
  std::string why;
  if (!ParseOptions(argc, argv, options, why)) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kServiceName, why.c_str(), argv[0]);
    return kUsageError;
  }
  if (options.help) {
    std::fputs(UsageText(argv[0]).c_str(), stdout);
    return 0;
  }
  if (options.createV3User) return CreateVersion3User(options);
  if (options.version) {
    std::printf("%s\nnet-snmp %s\n", ztq::VersionLine(kServiceName).c_str(), netsnmp_get_version());
    return 0;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  Service service;
  if (std::optional<int> status = AnswerCommandLine(argc, argv, service.options)) return *status;
  if (int status = StartUp(service); status != 0) {
    // A pid file opened before the failing step names no process. net-snmp
    // stores its state at its shutdown: only once it has read it from the
    // prefix, never into its own default folder.
    service.pidFile.Remove();
    if (service.netSnmpStarted) snmp_shutdown(kServiceName);
    return status;
  }
  snmp_log(LOG_INFO, "%s started\n", kServiceName);
  OwnNotifications::ColdStart();
  NotifyReady(ServingStatus(service));
  EventLoop loop(service.agents, service.traps, TcpGuard::Configured());
  loop.OnReload([&service] { Reload(service); });
  loop.Run();
  snmp_log(LOG_INFO, "%s stopping\n", kServiceName);
  NotifyStopping("stopping");
  DirectPath::LogCounts();
  ShutDown(service);
  return 0;
}
