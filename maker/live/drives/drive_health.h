// Drive health from smartctl: asked once a probe period for each disk, for
// the drive bays (record 35) and the SCSI physical drives (record 31).
//
// The program is $ZTQ_SMARTCTL when set, else smartctl in /usr/sbin, /sbin
// or /usr/local/sbin, run as `smartctl --json -a -n standby /dev/NAME` (a
// sleeping disk is not woken, and reports nothing then) with a fixed
// argument vector for the disks /sys/block names (sdX, nvmeNnM), killed after
// $ZTQ_SMARTCTL_TIMEOUT seconds (default 10). A probe below another root
// than / asks only the program $ZTQ_SMARTCTL names: this machine's smartctl
// would answer for this machine's disks, not the root's.
#pragma once

#include <optional>
#include <string>

#include "maker/live/drives/smart_report.h"
#include "maker/live/probe_support.h"

namespace ztq::maker::live {

// How long an answer of smartctl stands (the probe period of live mode).
constexpr int kDriveHealthSeconds = 60;

// A disk's name as /sys/block and /dev name it, of the kinds smartctl is
// asked about: sda, nvme0n1. Nothing else goes on its command line.
bool IsDiskName(const std::string& name);

// The health of /dev/NAME; nothing when it cannot be told (no smartctl, a
// name that is no disk's, a drive smartctl cannot read, a time-out), which
// the probe notes.
std::optional<DriveHealth> ReadDriveHealth(Probe& probe, const std::string& name);

// The SCSI statistics record's health fields: rotation rate, hours,
// temperature and its limit.
void AddDriveStatistics(const DriveHealth& health, Fields& fields);

// Forgets the kept answers, so that the next probe asks again (tests).
void ForgetDriveHealth();

}  // namespace ztq::maker::live
