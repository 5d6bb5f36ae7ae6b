// The hwmon sensors as the MIB's sensor table reads them: tree 3 (one
// top-level node, key 0, whose children are the sensors keyed 0, 1, 2, ...),
// record 6 of the same key (presence and condition), and the chassis
// intrusion flags as the hood record, 27.
#include "maker/hci_records.h"
#include "maker/live/probe_parts.h"
#include "maker/live/sensors/hwmon.h"

namespace ztq::maker::live {
namespace {

// The sensor table's keys are one byte, and 254 and 255 end a key.
constexpr size_t kMaxSensors = 254;

void WriteSensors(Probe& probe, const HwmonReading& reading, std::time_t now, Json& records, Json& trees) {
  if (reading.sensors.empty()) return;
  Json nodes = Json::array();
  Json instances = Json::array();
  for (size_t key = 0; key < reading.sensors.size() && key < kMaxSensors; ++key) {
    const HwmonSensor& sensor = reading.sensors[key];
    Fields fields;
    int64_t value = sensor.value.value_or(0);
    if (value < INT32_MIN || value > INT32_MAX) value = 0;
    fields.I32(12, value)
        .U8(16, sensor.condition)
        .U8(17, static_cast<uint8_t>(sensor.kind))
        .U8(18, sensor.enabled ? 2 : 1)
        // Since when the sensor has been in its condition.
        .Hex(31, TimeStamp(StateSince(probe.Below("/").string() + " sensor " + sensor.device + "/" + sensor.channel,
                                      sensor.condition, now)));
    Json node = Node(static_cast<uint8_t>(key), fields);
    node["texts"] = Json{{"19", Printable(sensor.label)},
                         {"23", Printable(sensor.chip + " (" + sensor.device + ")")},
                         {"27", SensorUnits(sensor.kind)}};
    nodes.push_back(std::move(node));
    Fields record;
    record.U8(0, 1).U8(4, sensor.condition);
    instances.push_back(Instance(key, record));
  }
  if (reading.sensors.size() > kMaxSensors)
    probe.Note("/sys/class/hwmon: " + std::to_string(reading.sensors.size()) + " sensors; the sensor table holds " +
               std::to_string(kMaxSensors) + ", the others left out");
  trees["3"] = Json::array({Json{{"key", 0}, {"children", std::move(nodes)}}});
  records[RecordMember(kSensorRecord)] =
      Json{{"note", "sensors, from /sys/class/hwmon: byte 0 present, byte 4 condition"}, {"instances", std::move(instances)}};
}

void WriteHood(Probe& probe, const HwmonReading& reading, std::time_t now, Json& records) {
  if (reading.intrusions.empty()) return;
  bool removed = false;
  std::time_t since = now;
  for (const HwmonIntrusion& intrusion : reading.intrusions) {
    std::time_t first = StateSince(probe.Below("/").string() + " " + intrusion.where, intrusion.alarm, now);
    if (intrusion.alarm && (!removed || first < since)) since = first;
    removed = removed || intrusion.alarm;
  }
  Fields fields;
  fields.U8(7, removed ? 1 : 0).U8(45, removed ? 1 : 2);
  if (removed) fields.Hex(0, TimeStamp(since));
  records[RecordMember(kHoodRecord)] =
      Json{{"note", "hood, from the intrusion flags of /sys/class/hwmon"}, {"fields", fields.json()}};
}

}  // namespace

void ProbeSensors(Probe& probe, Json& records, Json& trees) {
  HwmonReading reading = ReadHwmon(probe);
  if (!reading.present) {
    probe.Note("/sys/class/hwmon: not present; tree 3 and records 6 and 27 (sensors and hood) left out");
    return;
  }
  if (reading.sensors.empty() && reading.intrusions.empty()) {
    probe.Note("/sys/class/hwmon: no sensor inputs; tree 3 and records 6 and 27 (sensors and hood) left out");
    return;
  }
  std::time_t now = TimeNow();
  WriteSensors(probe, reading, now, records, trees);
  WriteHood(probe, reading, now, records);
}

}  // namespace ztq::maker::live
