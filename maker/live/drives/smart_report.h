// A drive's health as smartmontools' `smartctl --json -a` reports it, for
// ATA, SCSI and NVMe drives alike, and the condition it makes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ztq::maker::live {

enum class DriveProtocol : uint8_t { kUnknown = 0, kAta = 1, kScsi = 2, kNvme = 3 };

struct DriveHealth {
  DriveProtocol protocol = DriveProtocol::kUnknown;
  std::optional<std::string> model, serial, firmware;
  std::optional<uint64_t> capacityBytes;
  std::optional<bool> passed;            // the overall self-assessment
  std::optional<uint64_t> reallocated;   // ATA attribute 5, or SCSI grown defects
  std::optional<uint64_t> pending;       // ATA attribute 197
  std::optional<int64_t> temperature;    // degrees C
  std::optional<int64_t> temperatureLimit;
  std::optional<uint64_t> hours;
  std::optional<uint64_t> rpm;           // 0 for a solid-state drive
  std::optional<uint64_t> criticalWarning;  // NVMe
  std::optional<uint64_t> spare, spareThreshold;  // NVMe, percent
  uint8_t condition = 1;                 // 1 other, 2 ok, 3 degraded, 4 failed
};

// A figure that a record's unsigned field can hold: nothing for a negative one.
inline std::optional<uint64_t> NonNegative(std::optional<int64_t> value) {
  if (!value || *value < 0) return std::nullopt;
  return static_cast<uint64_t>(*value);
}

// The report of one drive; nothing, with `error` set, for output that is not
// a report smartctl could make of a drive.
std::optional<DriveHealth> ParseSmartReport(const std::string& json, std::string* error);

// The condition: failed when the drive's self-assessment fails or an NVMe
// critical warning other than spare and temperature is set; degraded with
// reallocated, pending or grown-defect sectors, spare below its threshold or
// a temperature warning; ok when the self-assessment passes; else other.
uint8_t DriveCondition(const DriveHealth& health);

}  // namespace ztq::maker::live
