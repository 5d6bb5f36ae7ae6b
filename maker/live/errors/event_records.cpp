// Record 42, the event records of the MIB's event-log table (E.1.2.14.1.1),
// keyed 0 to 3: the memory controllers with errors, then the newest entries
// of the BMC's event log; and record 34, the management controller.
#include <cstdio>

#include "maker/hci_records.h"
#include "maker/live/errors/hardware_errors.h"
#include "maker/live/probe_parts.h"

namespace ztq::maker::live {
namespace {

constexpr size_t kEventRecords = 4;

// "MM/DD/YYYY hh:mm:ss" of a time stamp.
std::string TimeText(const std::vector<uint8_t>& stamp) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u/%02u/%04u %02u:%02u:%02u", stamp[2], stamp[3], stamp[0] | stamp[1] << 8,
                stamp[4], stamp[5], stamp[6]);
  return text;
}

}  // namespace

void ProbeHardwareErrors(Probe& probe, Json& records) {
  std::vector<ErrorEntry> entries = ReadEdacErrors(probe);
  if (!probe.IsDirectory(probe.Below("/sys/devices/system/edac/mc")))
    probe.Note("/sys/devices/system/edac/mc: not present; no memory error counts for record 42 (event records)");
  std::optional<BmcReading> bmc = ReadBmc(probe);
  if (bmc) {
    Fields controller;
    std::string name = bmc->manufacturer.value_or("");
    if (bmc->product) name += (name.empty() ? "" : " ") + *bmc->product;
    controller.U8(0, 2).Text(1, 16, bmc->firmware).Text(17, 16, bmc->deviceId).Text(33, 128, name);
    records[RecordMember(kManagementControllerRecord)] =
        Json{{"note", "management controller, from ipmitool mc info"}, {"fields", controller.json()}};
    entries.insert(entries.end(), bmc->log.begin(), bmc->log.end());
  }
  if (entries.empty()) return;
  std::time_t now = TimeNow();
  Json instances = Json::array();
  for (size_t key = 0; key < entries.size() && key < kEventRecords; ++key) {
    const ErrorEntry& entry = entries[key];
    // The BMC's own time of an entry; else since when the source has had its count.
    std::vector<uint8_t> stamp = TimeStamp(StateSince(probe.Below("/").string() + " errors " + entry.source,
                                                      static_cast<int>(entry.count), now));
    Fields fields;
    fields.Text(0, 80, entry.description)
        .Text(80, 80, entry.source)
        .Text(160, 80, entry.category)
        .Text(240, 80, entry.state)
        .Text(320, 40, entry.when.value_or(TimeText(stamp)))
        .U32(360, entry.count)
        .U16(364, stamp[0] | stamp[1] << 8)
        .U16(366, stamp[2])
        .U32(368, entry.kind)
        .U8(374, entry.severity);
    instances.push_back(Instance(key, fields));
  }
  if (entries.size() > kEventRecords)
    probe.Note("hardware errors: " + std::to_string(entries.size()) + " sources and log entries; the event records "
               "hold " + std::to_string(kEventRecords) + ", the newest kept");
  records[RecordMember(kEventRecord)] =
      Json{{"note", "event records: EDAC memory errors and the BMC's event log"}, {"instances", std::move(instances)}};
}

}  // namespace ztq::maker::live
