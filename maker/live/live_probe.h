// The live machine: a hardware profile (docs/hardware-profile.md) read from
// the Linux computer the stand-ins run on, from /proc and /sys below a root
// directory. ztq-hwprobe prints it; the stand-ins answer from it when
// ZTQ_HARDWARE is "live". Every mapping of a machine fact to a record field is
// listed in docs/hardware-profile.md ("The live machine").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ztq::maker {

struct LiveProbe {
  std::string profile;             // the profile's JSON text, always a valid profile
  std::vector<std::string> notes;  // one line per source that could not be read, and what was left out
  // The root-only sources the probe read itself, in the published file's
  // form (maker/live/rootsources/root_sources.h); empty unless asked for.
  std::string rootSources;
};

// How the probe treats the root-only sources: the SMBIOS table, smartctl and
// ipmitool, which only root may read.
struct ProbeOptions {
  // ztq-healthwatch's published copy of them, read where the probe cannot
  // read one itself; empty: none.
  std::string publishedFile;
  // The account that must own that copy: root (tests name their own).
  uint32_t publisherUid = 0;
  // Keep what the probe read of them in LiveProbe::rootSources (the watcher,
  // which publishes it; its probe never reads a copy).
  bool keepRootSources = false;
  // The watcher's probe period, written into the copy.
  int period = 60;
};

// Reads the machine below `root` ("/" for the real one; tests point it at a
// fixture tree). Never fails: a source that cannot be read leaves its records
// out and says so in `notes`. Without options, as the SNMP service does it:
// the published copy is the prefix's (PublishedSourcesPath()).
LiveProbe ProbeLiveMachine(const std::string& root);
LiveProbe ProbeLiveMachine(const std::string& root, const ProbeOptions& options);

// PREFIX/live/root-sources.json of the prefix in use; empty where nothing is
// published (the Windows build).
std::string PublishedSourcesPath();

}  // namespace ztq::maker
