#include "host/service/agent_set.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "host/snmp/netsnmp.h"
#include "host/snmp/query_bridge.h"

namespace ztq::host {

namespace {

std::string CanonicalPath(const std::string& path) {
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  return error ? path : canonical.string();
}

bool SameAgent(const std::string& a, const std::string& b) {
  return CanonicalPath(a) == CanonicalPath(b) || LibraryName(a) == LibraryName(b);
}

std::string TrapsText(const AgentLibrary& agent) {
  if (agent.startPending()) return "events not set up yet";
  if (!agent.hasTrapEvent()) return "no trap event";
  return agent.trapDescriptor() >= 0 ? "trap event watched" : "trap event looked at every 200 ms";
}

void RetryAlarm(unsigned int, void* agents) { static_cast<AgentSet*>(agents)->RetryStartUps(); }

}  // namespace

std::string LibraryName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  name = name.substr(0, name.find('.'));
  if (name.size() > 3 && name.rfind("lib", 0) == 0) name.erase(0, 3);
  return name;
}

std::vector<AgentChoice> ChooseAgentLibraries(const std::vector<RegisteredAgent>& registered,
                                              const std::vector<std::string>& given,
                                              std::vector<std::string>& notes) {
  std::vector<AgentChoice> choices;
  auto known = [&](const std::string& path) {
    std::string canonical = CanonicalPath(path);
    return std::find_if(choices.begin(), choices.end(),
                        [&](const AgentChoice& choice) { return CanonicalPath(choice.path) == canonical; });
  };
  for (const RegisteredAgent& agent : registered) {
    if (agent.path.empty()) {
      notes.push_back("registered extension agent " + agent.key + " not loaded: " + agent.why);
    } else if (known(agent.path) == choices.end()) {
      choices.push_back({agent.path, agent.key, ""});
    }
  }
  for (const std::string& path : given) {
    auto earlier = known(path);
    if (earlier != choices.end() && (earlier->registration.empty() || !earlier->replaces.empty())) continue;
    auto same = std::find_if(choices.begin(), choices.end(), [&](const AgentChoice& choice) {
      return !choice.registration.empty() && choice.replaces.empty() && SameAgent(choice.path, path);
    });
    if (same == choices.end()) {
      choices.push_back({path, "", ""});
      continue;
    }
    same->replaces = same->path;
    same->path = path;
    notes.push_back("extension agent " + path + " (given with --agent) replaces the registered " + same->replaces +
                    " (" + same->registration + ")");
  }
  return choices;
}

AgentSet::~AgentSet() {
  if (retryAlarm_ != 0) snmp_alarm_unregister(retryAlarm_);
}

void AgentSet::Start(const std::vector<std::string>& given, std::uint32_t timeZero) {
  timeZero_ = timeZero;
  std::vector<RegisteredAgent> registered;
  std::string why;
  if (!ListRegisteredAgents(registered, why))
    snmp_log(LOG_WARNING, "cannot read all the registered extension agents: %s\n", why.c_str());
  std::vector<std::string> notes;
  for (const AgentChoice& choice : ChooseAgentLibraries(registered, given, notes)) {
    for (const std::string& note : notes) snmp_log(LOG_NOTICE, "%s\n", note.c_str());
    notes.clear();
    StartOne(choice);
  }
  for (const std::string& note : notes) snmp_log(LOG_NOTICE, "%s\n", note.c_str());
  if (agents_.empty()) snmp_log(LOG_WARNING, "no extension agent is loaded: nothing is served\n");
  bool pending = std::any_of(agents_.begin(), agents_.end(), [](const auto& agent) { return agent->startPending(); });
  if (pending) retryAlarm_ = snmp_alarm_register(kRetrySeconds, SA_REPEAT, RetryAlarm, this);
}

void AgentSet::StartOne(const AgentChoice& choice) {
  const std::string& path = choice.path;
  std::string why;
  std::unique_ptr<AgentLibrary> agent = AgentLibrary::Load(path, why);
  if (!agent) {
    snmp_log(LOG_ERR, "extension agent %s not loaded: %s\n", path.c_str(), why.c_str());
    return;
  }
  if (!agent->Start(timeZero_, why)) {
    std::string unlearnt;
    if (!agent->startPending() || !agent->LearnViewFromEndOfView(unlearnt)) {
      if (agent->startPending()) why += " and " + unlearnt;
      snmp_log(LOG_ERR, "extension agent %s not loaded: %s\n", path.c_str(), why.c_str());
      return;
    }
    snmp_log(LOG_WARNING,
             "extension agent %s: %s, so its events are not set up; its view is served, and its start-up is "
             "called again every %u s\n",
             path.c_str(), why.c_str(), kRetrySeconds);
  }
  if (!RegisterAgentView(*agent, why)) {
    snmp_log(LOG_ERR, "extension agent %s not loaded: %s\n", path.c_str(), why.c_str());
    return;
  }
  snmp_log(LOG_INFO, "loaded extension agent %s: view %s, %s\n", path.c_str(), OidText(agent->view()).c_str(),
           TrapsText(*agent).c_str());
  agents_.push_back(std::move(agent));
}

void AgentSet::RetryStartUps() {
  bool pending = false;
  for (const auto& agent : agents_) {
    if (!agent->startPending()) continue;
    std::string why;
    if (agent->Start(timeZero_, why)) {
      snmp_log(LOG_NOTICE, "extension agent %s: its start-up succeeded on another call; %s\n", agent->path().c_str(),
               TrapsText(*agent).c_str());
    } else if (agent->startPending()) {
      pending = true;
    } else {
      snmp_log(LOG_ERR, "extension agent %s: %s; its events stay off\n", agent->path().c_str(), why.c_str());
    }
  }
  if (!pending && retryAlarm_ != 0) {
    snmp_alarm_unregister(retryAlarm_);
    retryAlarm_ = 0;
  }
}

}  // namespace ztq::host
