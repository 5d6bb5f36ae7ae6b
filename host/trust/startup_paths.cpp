#include "host/trust/startup_paths.h"

#include <unistd.h>

#include <cstdlib>

#include "host/agents/agent_registry.h"
#include "host/trust/trusted_path.h"

namespace ztq::host {

namespace {

constexpr const char* kLiveHardware = "live";

bool Check(const char* what, const std::string& path, PathKind kind, const TrustedOwners& owners, std::string& why) {
  std::string reason;
  if (IsTrustedPath(path, kind, owners, reason)) return true;
  why = std::string(what) + " " + path + " is not safe to use: " + reason + " (everything on the way must belong to " +
        (owners.service == 0 ? std::string("root") : "root or " + OwnerText(owners.service)) +
        " and be writable by no other account)";
  return false;
}

std::string HardwareProfile(const std::string& prefix) {
  const char* named = std::getenv("ZTQ_HARDWARE");
  if (named == nullptr || *named == '\0') return prefix + "/hardware.json";
  return std::string(named) == kLiveHardware ? std::string() : std::string(named);
}

// A library the loader is given by path; a bare name it searches for.
bool NamedByPath(const std::string& library) { return library.find('/') != std::string::npos; }

}  // namespace

bool CheckStartupPaths(const StartupPaths& paths, std::string& why) {
  TrustedOwners owners{geteuid()};
  // The prefix first: nothing in it is opened before it is known to be safe.
  if (!Check("the prefix", paths.prefix, PathKind::kDirectory, owners, why) ||
      !Check("the registry", paths.prefix + "/registry.db", PathKind::kFile, owners, why))
    return false;
  std::string profile = HardwareProfile(paths.prefix);
  if (!profile.empty() && !Check("the hardware profile", profile, PathKind::kFile, owners, why)) return false;
  if (!paths.configFile.empty() && !Check("the configuration", paths.configFile, PathKind::kFile, owners, why))
    return false;
  for (const std::string& agent : paths.agents)
    if (NamedByPath(agent) && !Check("the extension agent library", agent, PathKind::kFile, owners, why)) return false;
  // The registered agents; a list that cannot be read is the agent set's to
  // report when it starts them.
  std::vector<RegisteredAgent> registered;
  std::string unread;
  ListRegisteredAgents(registered, unread);
  for (const RegisteredAgent& agent : registered)
    if (NamedByPath(agent.path) &&
        !Check(("the extension agent library of " + agent.key).c_str(), agent.path, PathKind::kFile, owners, why))
      return false;
  return true;
}

}  // namespace ztq::host
