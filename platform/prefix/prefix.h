// platform/prefix/: the prefix, the directory that is the emulated machine,
// and $ZTQ_PREFIX; what the other subsystems keep there they find through it.
//
// The prefix: the one directory that holds the machine the layer presents
// (registry database, drive C:, named objects, shared sections, hardware
// profile). Two prefixes are two machines.
#pragma once

#include <string>

namespace ztq::platform {

// The installed system's machine, where the service and its producers meet.
constexpr const char kSystemPrefix[] = "/var/lib/ztqagent";

// The prefix directory's path, made of nothing but the environment:
// $ZTQ_PREFIX when set; otherwise the system prefix (/var/lib/ztqagent) for
// root and whenever that directory exists, so that every account of an
// installed machine reaches the service's machine; otherwise the user's own,
// $XDG_STATE_HOME/ztqagent or ~/.local/state/ztqagent. Read afresh on every
// call, so a test that moves ZTQ_PREFIX moves the machine. Nothing is created.
std::string PrefixPath();
// The same into `path`, whose storage is reused.
void PrefixPathInto(std::string* path);

// PrefixPath(), created when missing (once per process and path: a prefix
// removed while the process runs is not made again); when it cannot be
// created the answer is empty and one message per directory says why on
// standard error.
std::string PrefixDirectory();

// A directory below the prefix (created when missing), or empty on failure.
std::string PrefixSubdirectory(const char* name);

// Creates `path` and its missing parents with the given mode. True when the
// directory exists afterwards.
bool MakeDirectories(const std::string& path, unsigned mode = 0755);

}  // namespace ztq::platform
