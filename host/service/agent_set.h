// The extension agents the service runs: those registered with the SNMP
// service in the registry, then those given with --agent. A library given
// with --agent replaces the registered library of the same agent (the same
// file, or a file of the same name: "libztqagent.so" stands for the
// registered "C:\...\ztqagent.dll"), so that an administrator can serve
// another build without editing the registry; the log says so.
//
// An agent whose start-up (SnmpExtensionInit) returns FALSE has not set up
// its events, but still answers queries: its view is learnt from its
// end-of-view answer and served, and its start-up is called again every
// kRetrySeconds until its events are set up (a second start-up is one the
// agents support; it keeps the service's time-zero reference).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/agents/agent_library.h"
#include "host/agents/agent_registry.h"

namespace ztq::host {

// One library to load; `registration` is the registry key that named it
// (empty for --agent), `replaces` the registered library it stands in for.
struct AgentChoice {
  std::string path;
  std::string registration;
  std::string replaces;
};

// The libraries to load, in order, each agent once. `notes` gets a log line
// for each registration that cannot be used and each replacement.
std::vector<AgentChoice> ChooseAgentLibraries(const std::vector<RegisteredAgent>& registered,
                                              const std::vector<std::string>& given,
                                              std::vector<std::string>& notes);

// "libztqagent.so.1" and "C:\WINDOWS\System32\ztqagent.dll": "ztqagent".
std::string LibraryName(const std::string& path);

class AgentSet {
 public:
  static constexpr unsigned kRetrySeconds = 5;

  AgentSet() = default;
  ~AgentSet();
  AgentSet(const AgentSet&) = delete;
  AgentSet& operator=(const AgentSet&) = delete;

  // Loads and starts the agents and registers their views with net-snmp;
  // says in the log what happened to each.
  void Start(const std::vector<std::string>& given, std::uint32_t timeZero);
  // Calls the start-up again of each agent whose events are not set up.
  void RetryStartUps();

  const std::vector<std::unique_ptr<AgentLibrary>>& agents() const { return agents_; }

 private:
  void StartOne(const AgentChoice& choice);

  std::vector<std::unique_ptr<AgentLibrary>> agents_;
  std::uint32_t timeZero_ = 0;
  unsigned int retryAlarm_ = 0;
};

}  // namespace ztq::host
