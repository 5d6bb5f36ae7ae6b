#include "tools/healthwatch/health_state.h"

#include <nlohmann/json.hpp>

#include "agent/event_types.h"

namespace ztq::healthwatch {
namespace {

using nlohmann::json;

// The events, from the agent's event table: a sensor's or the hood's change
// as a text event (trap 2007); a drive bay failing (18, trap 2012), degraded
// (24, trap 2013) or ok again (20, trap 2011), its parameter the bay's key; a
// new hardware error (22, trap 1002), its parameter the event record's key.
// A SCSI physical drive's status changing: event 6 (trap 5006), its
// parameter the new status and the drive's instance, a byte each.
constexpr int kScsiDriveStatus = 6;
constexpr int kDriveFailed = 18;
// A memory module with corrected errors (1, trap 14001), uncorrected ones
// (0, trap 14002), or ok again (16, trap 14003); the parameter is the
// module's number shifted left by 26 bits, as the memory traps take it.
constexpr int kModuleCorrected = 1;
constexpr int kModuleUncorrected = 0;
constexpr int kModuleOk = 16;
constexpr int kDriveOk = 20;
constexpr int kDriveDegraded = 24;
constexpr int kNewHardwareError = 22;

const char* ConditionName(uint8_t condition) {
  switch (condition) {
    case 2: return "ok";
    case 3: return "degraded";
    case 4: return "failed";
    default: return "of unknown condition";
  }
}

// The value of the field at `at` of a body's "fields", of the member `kind`.
const json* Field(const json& body, int at, const char* kind) {
  const json* found = nullptr;
  if (!body.is_object() || !body.contains("fields") || !body["fields"].is_array()) return nullptr;
  for (const json& field : body["fields"])
    if (field.is_object() && field.value("at", -1) == at && field.contains(kind)) found = &field[kind];
  return found;  // the last one wins, as in the profile
}

template <typename T>
std::optional<T> Number(const json& body, int at, const char* kind) {
  const json* value = Field(body, at, kind);
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  return value->get<T>();
}

std::string Text(const json& body, int at) {
  const json* value = Field(body, at, "text");
  return value != nullptr && value->is_string() ? value->get<std::string>() : "";
}

std::string NodeText(const json& node, const char* slot) {
  if (!node.contains("texts") || !node["texts"].is_object()) return "";
  const json& texts = node["texts"];
  return texts.contains(slot) && texts[slot].is_string() ? texts[slot].get<std::string>() : "";
}

const json* Instances(const json& profile, const char* record) {
  if (!profile.contains("records") || !profile["records"].contains(record)) return nullptr;
  const json& r = profile["records"][record];
  return r.contains("instances") && r["instances"].is_array() ? &r["instances"] : nullptr;
}

}  // namespace

HealthState StateOfProfile(const std::string& text) {
  HealthState state;
  json profile = json::parse(text, nullptr, false, true);
  if (!profile.is_object()) return state;
  if (profile.contains("trees") && profile["trees"].contains("3") && profile["trees"]["3"].is_array())
    for (const json& group : profile["trees"]["3"]) {
      if (!group.is_object() || group.value("key", -1) != 0 || !group.contains("children")) continue;
      for (const json& node : group["children"]) {
        if (!node.is_object() || !node.contains("key") || !node["key"].is_number_unsigned()) continue;
        SensorState sensor;
        sensor.key = node["key"].get<uint8_t>();
        sensor.condition = Number<uint8_t>(node, 16, "u8").value_or(1);
        sensor.reading = std::to_string(Number<int64_t>(node, 12, "i32").value_or(0)) + " " + NodeText(node, "27");
        state.sensors["\"" + NodeText(node, "19") + "\" (" + NodeText(node, "23") + ")"] = sensor;
      }
    }
  if (profile.contains("records") && profile["records"].contains("27"))
    if (std::optional<uint8_t> removed = Number<uint8_t>(profile["records"]["27"], 7, "u8")) state.hoodOpen = *removed != 0;
  if (const json* bays = Instances(profile, "35"))
    for (const json& bay : *bays) {
      if (!bay.is_object() || !bay.contains("key") || !bay["key"].is_number_unsigned()) continue;
      state.drives[Text(bay, 20)] = {bay["key"].get<uint32_t>(), Number<uint8_t>(bay, 144, "u8").value_or(1)};
    }
  if (const json* modules = Instances(profile, "5"))
    for (const json& module : *modules) {
      if (!module.is_object() || !module.contains("key") || !module["key"].is_number_unsigned()) continue;
      state.modules[Text(module, 57)] = {module["key"].get<uint32_t>(), Number<uint32_t>(module, 29, "u32").value_or(2)};
    }
  if (const json* units = Instances(profile, "31"))
    for (const json& unit : *units) {
      if (!unit.is_object() || !unit.contains("key") || !unit["key"].is_array() || unit["key"].size() != 4) continue;
      std::optional<uint8_t> status = Number<uint8_t>(unit, 0, "u8");
      if (!status) continue;
      ScsiDriveState drive;
      drive.controller = unit["key"][0].get<uint8_t>();
      drive.bus = static_cast<uint8_t>(unit["key"][1].get<uint8_t>() + 1);
      drive.target = unit["key"][2].get<uint8_t>();
      drive.status = *status;
      std::string name = std::to_string(drive.controller) + "." + std::to_string(drive.bus) + "." + std::to_string(drive.target);
      // The first unit of a target is the drive, as the table shows it.
      state.scsiDrives.emplace(name, drive);
    }
  if (const json* events = Instances(profile, "42"))
    for (const json& event : *events) {
      if (!event.is_object() || !event.contains("key") || !event["key"].is_number_unsigned()) continue;
      state.errors[Text(event, 80)] = {event["key"].get<uint32_t>(), Number<uint32_t>(event, 360, "u32").value_or(0)};
    }
  return state;
}

std::vector<HealthEvent> Transitions(const HealthState& before, const HealthState& after) {
  std::vector<HealthEvent> events;
  auto known = [](uint8_t condition) { return condition >= 2 && condition <= 4; };
  for (const auto& [name, sensor] : after.sensors) {
    auto was = before.sensors.find(name);
    if (was == before.sensors.end() || was->second.condition == sensor.condition) continue;
    if (!known(was->second.condition) || !known(sensor.condition)) continue;
    std::string text = "Sensor " + name + " is " + ConditionName(sensor.condition) +
                       (sensor.condition == 2 ? " again" : "") + ": " + sensor.reading;
    events.push_back({kEventTypeText, 0, text, "sensor " + name});
  }
  if (before.hoodOpen && after.hoodOpen && *before.hoodOpen != *after.hoodOpen)
    events.push_back({kEventTypeText, 0,
                      *after.hoodOpen ? "Chassis intrusion: the hood was opened" : "Chassis intrusion cleared: the hood is closed",
                      "hood"});
  for (const auto& [name, drive] : after.drives) {
    auto was = before.drives.find(name);
    if (was == before.drives.end() || was->second.condition == drive.condition) continue;
    if (!known(was->second.condition) || !known(drive.condition)) continue;
    int type = drive.condition == 4 ? kDriveFailed : drive.condition == 3 ? kDriveDegraded : kDriveOk;
    events.push_back({type, drive.key, "Drive " + name + " is " + ConditionName(drive.condition), "drive " + name});
  }
  for (const auto& [name, module] : after.modules) {
    auto was = before.modules.find(name);
    if (was == before.modules.end() || was->second.condition == module.condition) continue;
    if (!known(static_cast<uint8_t>(was->second.condition)) || !known(static_cast<uint8_t>(module.condition))) continue;
    int type = module.condition == 4 ? kModuleUncorrected : module.condition == 3 ? kModuleCorrected : kModuleOk;
    const char* what = module.condition == 4 ? "has uncorrected errors" : module.condition == 3 ? "has corrected errors" : "is ok again";
    events.push_back({type, module.key << 26, "Memory module " + name + " " + what, "module " + name});
  }
  for (const auto& [name, drive] : after.scsiDrives) {
    auto was = before.scsiDrives.find(name);
    if (was == before.scsiDrives.end() || was->second.status == drive.status) continue;
    if (!known(was->second.status) || !known(drive.status)) continue;
    uint32_t parameter = drive.status | drive.controller << 8 | drive.bus << 16 | static_cast<uint32_t>(drive.target) << 24;
    events.push_back({kScsiDriveStatus, parameter,
                      "SCSI drive " + name + " is " + ConditionName(drive.status), "scsi " + name});
  }
  for (const auto& [source, error] : after.errors) {
    auto was = before.errors.find(source);
    uint32_t earlier = was == before.errors.end() ? 0 : was->second.count;
    if (error.count <= earlier) continue;
    events.push_back({kNewHardwareError, error.key,
                      "New hardware errors of " + source + ": " + std::to_string(error.count - earlier) + " (" +
                          std::to_string(error.count) + " in all)",
                      "errors " + source});
  }
  return events;
}

std::string SaveState(const HealthState& state) {
  json saved = json::object();
  saved["sensors"] = json::object();
  for (const auto& [name, sensor] : state.sensors)
    saved["sensors"][name] = {{"key", sensor.key}, {"condition", sensor.condition}, {"reading", sensor.reading}};
  if (state.hoodOpen) saved["hoodOpen"] = *state.hoodOpen;
  saved["drives"] = json::object();
  for (const auto& [name, drive] : state.drives) saved["drives"][name] = {{"key", drive.key}, {"condition", drive.condition}};
  saved["modules"] = json::object();
  for (const auto& [name, m] : state.modules) saved["modules"][name] = {{"key", m.key}, {"condition", m.condition}};
  saved["scsiDrives"] = json::object();
  for (const auto& [name, d] : state.scsiDrives)
    saved["scsiDrives"][name] = {{"controller", d.controller}, {"bus", d.bus}, {"target", d.target}, {"status", d.status}};
  saved["errors"] = json::object();
  for (const auto& [name, error] : state.errors) saved["errors"][name] = {{"key", error.key}, {"count", error.count}};
  return saved.dump(2) + "\n";
}

std::optional<HealthState> LoadState(const std::string& text) {
  json saved = json::parse(text, nullptr, false);
  if (!saved.is_object()) return std::nullopt;
  HealthState state;
  try {
    const json sensors = saved.value("sensors", json::object()), drives = saved.value("drives", json::object()),
               errors = saved.value("errors", json::object()),
               scsiDrives = saved.value("scsiDrives", json::object()),
               modules = saved.value("modules", json::object());
    for (const auto& [name, s] : sensors.items())
      state.sensors[name] = {s.at("key").get<uint8_t>(), s.at("condition").get<uint8_t>(), s.value("reading", "")};
    if (saved.contains("hoodOpen")) state.hoodOpen = saved["hoodOpen"].get<bool>();
    for (const auto& [name, d] : drives.items())
      state.drives[name] = {d.at("key").get<uint32_t>(), d.at("condition").get<uint8_t>()};
    for (const auto& [name, m] : modules.items())
      state.modules[name] = {m.at("key").get<uint32_t>(), m.at("condition").get<uint32_t>()};
    for (const auto& [name, d] : scsiDrives.items())
      state.scsiDrives[name] = {d.at("controller").get<uint8_t>(), d.at("bus").get<uint8_t>(), d.at("target").get<uint8_t>(),
                                d.at("status").get<uint8_t>()};
    for (const auto& [name, e] : errors.items())
      state.errors[name] = {e.at("key").get<uint32_t>(), e.at("count").get<uint32_t>()};
  } catch (const json::exception&) {
    return std::nullopt;
  }
  return state;
}

HealthState KeepUndelivered(const HealthState& before, const HealthState& after,
                            const std::vector<std::string>& undelivered) {
  HealthState kept = after;
  for (const std::string& item : undelivered) {
    auto restore = [&](auto& into, const auto& from, const std::string& name) {
      auto was = from.find(name);
      if (was != from.end())
        into[name] = was->second;
      else
        into.erase(name);
    };
    if (item == "hood") kept.hoodOpen = before.hoodOpen;
    if (item.rfind("sensor ", 0) == 0) restore(kept.sensors, before.sensors, item.substr(7));
    if (item.rfind("drive ", 0) == 0) restore(kept.drives, before.drives, item.substr(6));
    if (item.rfind("errors ", 0) == 0) restore(kept.errors, before.errors, item.substr(7));
    if (item.rfind("scsi ", 0) == 0) restore(kept.scsiDrives, before.scsiDrives, item.substr(5));
    if (item.rfind("module ", 0) == 0) restore(kept.modules, before.modules, item.substr(7));
  }
  return kept;
}

}  // namespace ztq::healthwatch
