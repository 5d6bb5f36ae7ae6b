#include "maker/live/drives/smart_report.h"

#include <nlohmann/json.hpp>

namespace ztq::maker::live {
namespace {

using nlohmann::json;

// The value at a JSON pointer when it is of the kind asked for.
const json* At(const json& report, const char* pointer) {
  try {
    json::json_pointer path(pointer);
    if (!report.contains(path)) return nullptr;
    return &report.at(path);
  } catch (const json::exception&) {
    return nullptr;
  }
}

std::optional<uint64_t> Unsigned(const json& report, const char* pointer) {
  const json* value = At(report, pointer);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<uint64_t>();
  if (value->is_number_integer() && value->get<int64_t>() >= 0) return static_cast<uint64_t>(value->get<int64_t>());
  return std::nullopt;
}

std::optional<int64_t> Signed(const json& report, const char* pointer) {
  const json* value = At(report, pointer);
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned() && value->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  return value->get<int64_t>();
}

std::optional<std::string> Text(const json& report, const char* pointer) {
  const json* value = At(report, pointer);
  if (value == nullptr || !value->is_string() || value->get<std::string>().empty()) return std::nullopt;
  return value->get<std::string>();
}

// The raw value of an ATA attribute of the table, by its id.
std::optional<uint64_t> AtaAttribute(const json& report, uint64_t id) {
  const json* table = At(report, "/ata_smart_attributes/table");
  if (table == nullptr || !table->is_array()) return std::nullopt;
  for (const json& attribute : *table) {
    if (!attribute.is_object() || Unsigned(attribute, "/id") != id) continue;
    return Unsigned(attribute, "/raw/value");
  }
  return std::nullopt;
}

}  // namespace

uint8_t DriveCondition(const DriveHealth& health) {
  constexpr uint64_t kSpareBelowThreshold = 0x01, kTemperature = 0x02;
  uint64_t warning = health.criticalWarning.value_or(0);
  if (health.passed == false || (warning & ~(kSpareBelowThreshold | kTemperature)) != 0) return 4;
  bool spareLow = health.spare && health.spareThreshold && *health.spare < *health.spareThreshold;
  if (health.reallocated.value_or(0) > 0 || health.pending.value_or(0) > 0 || warning != 0 || spareLow) return 3;
  if (health.passed == true) return 2;
  return 1;
}

std::optional<DriveHealth> ParseSmartReport(const std::string& text, std::string* error) {
  json report = json::parse(text, nullptr, false);
  if (report.is_discarded() || !report.is_object()) {
    if (error) *error = "not a JSON report";
    return std::nullopt;
  }
  const json* device = At(report, "/device");
  if (device == nullptr || !device->is_object()) {
    // smartctl's own message says why (a device it cannot open, ...).
    std::string message = "no drive in the report";
    if (const json* messages = At(report, "/smartctl/messages"); messages && messages->is_array())
      for (const json& m : *messages)
        if (m.is_object() && m.contains("string") && m["string"].is_string()) {
          message = m["string"].get<std::string>();
          break;
        }
    if (error) *error = message;
    return std::nullopt;
  }
  DriveHealth health;
  std::optional<std::string> protocol = Text(report, "/device/protocol");
  if (protocol == "ATA") health.protocol = DriveProtocol::kAta;
  if (protocol == "SCSI") health.protocol = DriveProtocol::kScsi;
  if (protocol == "NVMe") health.protocol = DriveProtocol::kNvme;
  health.model = Text(report, "/model_name");
  if (!health.model) health.model = Text(report, "/scsi_model_name");
  health.serial = Text(report, "/serial_number");
  health.firmware = Text(report, "/firmware_version");
  if (!health.firmware) health.firmware = Text(report, "/scsi_revision");
  health.capacityBytes = Unsigned(report, "/user_capacity/bytes");
  if (const json* passed = At(report, "/smart_status/passed"); passed && passed->is_boolean())
    health.passed = passed->get<bool>();
  health.reallocated = AtaAttribute(report, 5);
  if (!health.reallocated) health.reallocated = Unsigned(report, "/scsi_grown_defect_list");
  health.pending = AtaAttribute(report, 197);
  health.temperature = Signed(report, "/temperature/current");
  health.temperatureLimit = Signed(report, "/temperature/drive_trip");
  if (!health.temperatureLimit) health.temperatureLimit = Signed(report, "/temperature/op_limit_max");
  health.hours = Unsigned(report, "/power_on_time/hours");
  health.rpm = Unsigned(report, "/rotation_rate");
  health.criticalWarning = Unsigned(report, "/nvme_smart_health_information_log/critical_warning");
  health.spare = Unsigned(report, "/nvme_smart_health_information_log/available_spare");
  health.spareThreshold = Unsigned(report, "/nvme_smart_health_information_log/available_spare_threshold");
  health.condition = DriveCondition(health);
  return health;
}

}  // namespace ztq::maker::live
