// What the watcher compares from one look at the machine to the next: each
// sensor's condition, the hood, each drive bay's condition and each source
// of hardware errors' count, read from the probe's hardware profile (the
// records and tree 3 as the agent serves them); and the events a change
// raises.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ztq::healthwatch {

struct SensorState {
  uint8_t key = 0;         // the sensor table's key (group 0)
  uint8_t condition = 1;   // 1 other, 2 ok, 3 degraded, 4 failed
  std::string reading;     // "45000 millidegrees C"
};

struct DriveState {
  uint32_t key = 0;        // the drive-bay record's key (bay key + 1 in the table)
  uint8_t condition = 1;
};

struct ScsiDriveState {
  uint8_t controller = 0, bus = 0, target = 0;  // the physical drive table's instance (bus from 1)
  uint8_t status = 1;                           // its status: the drive's condition
};

struct ModuleState {
  uint32_t key = 0;        // the memory-module record's key (the module tables' index)
  uint32_t condition = 2;  // its condition figure: 2 ok, 3 corrected errors, 4 uncorrected
};

struct ErrorSource {
  uint32_t key = 0;        // the event record's key
  uint32_t count = 0;
};

struct HealthState {
  std::map<std::string, SensorState> sensors;  // by "LABEL" (LOCATION)
  std::optional<bool> hoodOpen;
  std::map<std::string, DriveState> drives;    // by device ("/dev/sda")
  std::map<std::string, ScsiDriveState> scsiDrives;  // by "controller.bus.target")
  std::map<std::string, ModuleState> modules;  // by socket ("DIMM_A1")
  std::map<std::string, ErrorSource> errors;   // by source text
};

// The state a hardware profile (JSON text) describes.
HealthState StateOfProfile(const std::string& profile);

// One event to raise: a type of the agent's event table, its parameter, and
// for the text event its text.
struct HealthEvent {
  int type = 0;
  uint32_t parameter = 0;
  std::string text;      // event 12's text; also what the log says
  std::string item;      // the item whose change it reports (for keeping state)
};

// The events of the changes from `before` to `after`; an item that appears
// or disappears raises nothing, nor a change to or from condition 1.
std::vector<HealthEvent> Transitions(const HealthState& before, const HealthState& after);

// The state as kept between runs (JSON), and read back; nothing for a text
// that is not one.
std::string SaveState(const HealthState& state);
std::optional<HealthState> LoadState(const std::string& text);

// `after`, with the items whose events were not delivered as in `before`, so
// that the next look raises them again.
HealthState KeepUndelivered(const HealthState& before, const HealthState& after,
                            const std::vector<std::string>& undeliveredItems);

}  // namespace ztq::healthwatch
