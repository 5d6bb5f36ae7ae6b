// Turns the text that lm-sensors' `sensors` prints into the hwmon sysfs tree
// (Documentation/hwmon/sysfs-interface) that would have made it: one
// sys/class/hwmon/hwmonN per chip, each input in the interface's units
// (millidegrees C, millivolts, RPM, milliamperes, microwatts) with its label,
// its limits and its alarm and fault flags, and the chassis-intrusion flags.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ztq::test {

// One input as the text shows it.
struct ShownSensor {
  std::string chip;              // the chip's name ("nct6779"), as hwmonN/name holds it
  std::string device;            // "hwmon2"
  std::string label;             // the text before the colon
  std::string channel;           // the channel it was written as ("in3")
  std::optional<int64_t> value;  // in the interface's units; none for FAULT and N/A
  bool alarm = false;            // the line is marked ALARM
  bool fault = false;            // the line reads FAULT
};

struct ShownMachine {
  std::vector<ShownSensor> sensors;
  int intrusionAlarms = 0;             // intrusionN lines that read ALARM
  int intrusionFlags = 0;              // every intrusionN line
  std::vector<std::string> unhandled;  // lines that were neither an input nor known to be none
};

// Writes the tree below `root` (root/sys/class/hwmon/...) and answers what
// the text shows.
ShownMachine WriteHwmonTree(const std::string& sensorsText, const std::string& root);

}  // namespace ztq::test
