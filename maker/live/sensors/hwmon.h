// The sensors of Linux's hwmon sysfs interface (the kernel's
// Documentation/hwmon/sysfs-interface): every temperature, fan, voltage,
// current and power input of every chip under /sys/class/hwmon, with its
// label, limits and alarm flags, and the chassis-intrusion flags.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "maker/live/probe_support.h"

namespace ztq::maker::live {

// The kinds of input, with the number the sensor table's type column
// answers for each (3 is the chassis hood's, which the hood record carries).
enum class SensorKind : uint8_t { kTemperature = 1, kFan = 2, kVoltage = 4, kCurrent = 5, kPower = 6 };

// Conditions as the MIB's condition columns answer them.
constexpr uint8_t kConditionOther = 1;     // no reading to judge
constexpr uint8_t kConditionOk = 2;
constexpr uint8_t kConditionDegraded = 3;  // past a warning limit, or a warning alarm
constexpr uint8_t kConditionFailed = 4;    // past a critical limit, a critical alarm, or a fault

struct HwmonSensor {
  SensorKind kind = SensorKind::kTemperature;
  std::string channel;           // "temp1", "in0", "fan2": the files' prefix
  std::string label;             // the channel's label, else its channel name
  std::string chip;              // the chip's name ("coretemp", "nct6775")
  std::string device;            // the hwmon device ("hwmon2")
  std::optional<int64_t> value;  // the input in the interface's units; none when it cannot be read
  bool enabled = true;           // false when the channel's `enable` is 0
  uint8_t condition = kConditionOther;
};

struct HwmonIntrusion {
  std::string where;  // "hwmon2/intrusion0"
  bool alarm = false;
};

struct HwmonReading {
  bool present = false;  // /sys/class/hwmon could be listed
  std::vector<HwmonSensor> sensors;
  std::vector<HwmonIntrusion> intrusions;
};

// Reads every chip of /sys/class/hwmon below the probe's root.
HwmonReading ReadHwmon(Probe& probe);

// The units the sensor's value is given in ("millidegrees C", "RPM", ...).
const char* SensorUnits(SensorKind kind);

// The condition of one input from its value, limits and flags (`Read` gives
// a channel file's number, none when absent): failed on a fault, a critical
// alarm or a reading past a critical limit; degraded on any other alarm or a
// reading past a warning limit; other without a reading; else ok. A limit
// that reads 0 is taken as not set: drivers report an unprogrammed limit so.
template <typename Read>
uint8_t SensorCondition(std::optional<int64_t> value, Read read) {
  auto flag = [&](const char* name) { return read(name).value_or(0) != 0; };
  auto limit = [&](const char* name) -> std::optional<int64_t> {
    std::optional<int64_t> v = read(name);
    if (v && *v == 0) return std::nullopt;
    return v;
  };
  if (flag("fault") || flag("crit_alarm") || flag("lcrit_alarm") || flag("emergency_alarm")) return kConditionFailed;
  if (value) {
    auto above = [&](const char* name) { std::optional<int64_t> l = limit(name); return l && *value > *l; };
    auto below = [&](const char* name) { std::optional<int64_t> l = limit(name); return l && *value < *l; };
    if (above("crit") || above("emergency") || below("lcrit")) return kConditionFailed;
    if (flag("alarm") || flag("max_alarm") || flag("min_alarm") || flag("cap_alarm")) return kConditionDegraded;
    if (above("max") || above("cap") || below("min")) return kConditionDegraded;
    return kConditionOk;
  }
  if (flag("alarm") || flag("max_alarm") || flag("min_alarm") || flag("cap_alarm")) return kConditionDegraded;
  return kConditionOther;
}

}  // namespace ztq::maker::live
