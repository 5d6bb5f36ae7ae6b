// The parts of the live probe, one source each. Each adds its records (or
// trees) to the profile and notes the sources it could not read.
#pragma once

#include "maker/live/probe_support.h"

namespace ztq::maker::live {

// Record 0 from /proc/cpuinfo (and cpufreq).
void ProbeProcessors(Probe& probe, Json& records);
// Record 17 from /proc/meminfo.
void ProbeMemory(Probe& probe, Json& records);
// Records 4, 14, 16 and 18 from /sys/class/dmi/id.
void ProbeIdentity(Probe& probe, Json& records);
// Records 3, 5, 9 and 15, and record 16's thermal state, from the SMBIOS
// table (/sys/firmware/dmi/tables/DMI).
void ProbeInventory(Probe& probe, Json& records);
// Records 21, 22, 29, 30 and 31 from /sys/bus/scsi and /sys/class/scsi_device.
void ProbeScsi(Probe& probe, Json& records);
// Tree 3 and records 6 and 27 from /sys/class/hwmon (sensors and hood).
void ProbeSensors(Probe& probe, Json& records, Json& trees);
// Record 35 (drive bays) from smartctl, for the disks of /sys/block.
void ProbeDriveBays(Probe& probe, Json& records);
// Records 42 (event records) and 34 (management controller) from EDAC and
// the IPMI BMC.
void ProbeHardwareErrors(Probe& probe, Json& records);
// Tree 1 from /sys/bus/pci/devices.
void ProbePci(Probe& probe, Json& trees);

}  // namespace ztq::maker::live
