#include "host/service/producer_group.h"

#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/snmp/netsnmp.h"
#include "platform/sharing/host.h"
#include "platform/core/win32_api.h"

namespace ztq::host {
namespace {

std::optional<std::string> configured;

void ParseProducerGroupLine(const char*, char* line) {
  char* save = nullptr;
  const char* group = strtok_r(line, " \t\n", &save);
  if (group == nullptr || strtok_r(nullptr, " \t\n", &save) != nullptr) {
    config_perror("producergroup takes one group name or number");
    return;
  }
  configured = group;
}

}  // namespace

void InstallProducerGroupDirective() {
  unregister_app_config_handler("producergroup");
  register_app_config_handler("producergroup", ParseProducerGroupLine, nullptr, "group");
}

std::optional<gid_t> ResolveGroup(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::vector<char> buffer(16384);
  group entry {};
  group* found = nullptr;
  if (getgrnam_r(text.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return found->gr_gid;
  char* end = nullptr;
  errno = 0;
  unsigned long number = std::strtoul(text.c_str(), &end, 10);
  if (errno == 0 && *end == '\0' && text[0] != '-' && number < static_cast<unsigned long>(static_cast<gid_t>(-1)))
    return static_cast<gid_t>(number);
  return std::nullopt;
}

bool ShareObjectsWithProducers(const std::optional<std::string>& option, std::string& why) {
  if (option && configured && *option != *configured)
    snmp_log(LOG_INFO, "producergroup %s of the configuration overridden by --producer-group %s\n",
             configured->c_str(), option->c_str());
  std::optional<std::string> named = option ? option : configured;
  gid_t group = getegid();
  if (named) {
    std::optional<gid_t> resolved = ResolveGroup(*named);
    if (!resolved) {
      why = "producergroup: no group " + *named + " on this system";
      return false;
    }
    group = *resolved;
  }
  if (!ZtqSetProducerGroup(group)) {
    why = "cannot give the machine's event objects to group " + std::to_string(group) + ": " +
          (GetLastError() == ERROR_ACCESS_DENIED
               ? "not allowed (the service must own the prefix's objects directory and belong to that group, or run "
                 "as root)"
               : "the prefix's objects directory is not usable");
    return false;
  }
  snmp_log(LOG_INFO, "event producers: the service's account and group %u\n", static_cast<unsigned>(group));
  return true;
}

}  // namespace ztq::host
