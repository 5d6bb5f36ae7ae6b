// The live machine: a hardware profile (docs/hardware-profile.md) read from
// the Linux computer the stand-ins run on, from /proc and /sys below a root
// directory. ztq-hwprobe prints it; the stand-ins answer from it when
// ZTQ_HARDWARE is "live". Every mapping of a machine fact to a record field is
// listed in docs/hardware-profile.md ("The live machine").
#pragma once

#include <string>
#include <vector>

namespace ztq::maker {

struct LiveProbe {
  std::string profile;             // the profile's JSON text, always a valid profile
  std::vector<std::string> notes;  // one line per source that could not be read, and what was left out
};

// Reads the machine below `root` ("/" for the real one; tests point it at a
// fixture tree). Never fails: a source that cannot be read leaves its records
// out and says so in `notes`.
LiveProbe ProbeLiveMachine(const std::string& root);

}  // namespace ztq::maker
