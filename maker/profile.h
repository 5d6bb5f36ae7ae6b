// The hardware profile: the JSON file that says what hardware the stand-ins
// present (format: docs/hardware-profile.md), and the one machine of the
// process that both stand-ins answer from.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "maker/machine.h"

namespace ztq::maker {

// Reads a profile's text. On success answers the machine; on failure answers
// null and sets `error` to "<name>: <place>: <what is wrong>", the place being
// a line and column for text that is no JSON, else the JSON pointer of the
// value at fault ("/records/0/instances/1/key").
std::unique_ptr<Machine> ReadProfile(std::string_view text, const std::string& name, std::string* error);

// The value of $ZTQ_HARDWARE that makes the stand-ins describe the live
// machine rather than a profile file (see CurrentMachine).
constexpr const char* kLiveHardware = "live";

// The profile's file: $ZTQ_HARDWARE when set, else DefaultProfilePath().
// Empty when neither is available, and in live mode.
std::string ProfilePath();
// Where the profile is when ZTQ_HARDWARE names none, empty when nowhere:
// hardware.json in the prefix on Linux (default_profile.cpp); on Windows
// (windows/default_profile.cpp) in %ZTQ_PREFIX% when that is set, else
// beside the stand-ins' DLLs.
std::string DefaultProfilePath();

// The machine of the process, read from ProfilePath() at first use; in live
// mode ($ZTQ_HARDWARE is "live") probed from /proc and /sys below
// $ZTQ_HARDWARE_ROOT ("/" by default) at first use and again at the first use
// 60 seconds or more after the last probe. A missing
// file makes an empty machine; a file that cannot be read or is malformed is
// reported once on standard error and also makes an empty machine. Never
// null. The machine and everything it hands out stay valid until the process
// ends, also after ForgetMachine.
const Machine& CurrentMachine();

// The next CurrentMachine() reads the profile again.
void ForgetMachine();

}  // namespace ztq::maker
