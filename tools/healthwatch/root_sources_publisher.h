// Publishes what the watcher, as root, read of the root-only sources (the
// SMBIOS table, smartctl's reports, ipmitool's answers) for the unprivileged
// SNMP service: PREFIX/live/root-sources.json (maker/live/rootsources/).
//
// The folder PREFIX/live is made this account's own, mode 0750, in the
// prefix's group (the service's group), whoever made it first; the file is
// written to a new name in it (never through a link), given mode 0640 and
// the prefix's group, and renamed over the old one: a reader sees the old
// copy or the new one, never a part.
#pragma once

#include <string>

namespace ztq::healthwatch {

// Writes `text` as the published copy in `prefix`. False with `error` set when
// it cannot.
bool PublishRootSources(const std::string& prefix, const std::string& text, std::string* error);

}  // namespace ztq::healthwatch
