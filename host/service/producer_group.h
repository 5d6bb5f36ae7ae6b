// The producers' group: the accounts, beside the service's own, whose
// programs may raise events through the agents (ztq-notify, anything that
// loads an agent library and calls SnmpExtensionNotify). Everybody else is
// refused by the machine's objects.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace ztq::host {

// Registers the configuration directive "producergroup GROUP" (a group name
// or number).
void InstallProducerGroupDirective();

// A group name or number as the system knows it; nullopt when unknown.
std::optional<gid_t> ResolveGroup(const std::string& text);

// Gives the machine's objects to the producers' group: the --producer-group
// option, else the directive, else the group the service runs as. Call once
// the configuration is read and the service runs as its own account, before
// the agents start. False when it could not, with `why`.
bool ShareObjectsWithProducers(const std::optional<std::string>& option, std::string& why);

}  // namespace ztq::host
