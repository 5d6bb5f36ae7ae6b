// Record 35, the drive bays of the MIB's drive-bay table (E.2.2.10.2.1),
// keyed 0 to 3: the disks of /sys/block in name order that smartctl reports
// on, ATA, SCSI and NVMe alike.
#include "maker/hci_records.h"
#include "maker/live/drives/drive_health.h"

namespace ztq::maker::live {
namespace {

constexpr size_t kBays = 4;

}  // namespace

void ProbeDriveBays(Probe& probe, Json& records) {
  std::vector<std::string> disks;
  for (const std::string& name : probe.List(probe.Below("/sys/block")))
    if (IsDiskName(name)) disks.push_back(name);
  Json instances = Json::array();
  size_t reported = 0;
  std::time_t now = TimeNow();
  for (const std::string& name : disks) {
    std::optional<DriveHealth> health = ReadDriveHealth(probe, name);
    if (!health) continue;
    if (++reported > kBays) continue;
    std::optional<uint64_t> megabytes;
    if (health->capacityBytes) megabytes = *health->capacityBytes / (1024 * 1024);
    Fields fields;
    fields.Text(20, 20, "/dev/" + name)
        // Since when the drive has been in its condition.
        .Hex(40, TimeStamp(StateSince(probe.Below("/").string() + " drive " + name, health->condition, now)))
        .Text(47, 16, health->serial)
        .U8(83, static_cast<uint8_t>(health->protocol))
        .U32If(84, megabytes)
        .Text(92, 10, health->firmware)
        .U32If(102, health->reallocated)
        .U32If(106, health->pending)
        .Text(127, 16, health->model)
        .U8If(143, NonNegative(health->temperature))
        .U8(144, health->condition)
        .U8If(145, health->spare)
        .U8If(146, health->criticalWarning);
    instances.push_back(Instance(instances.size(), fields));
  }
  if (reported > kBays)
    probe.Note("/sys/block: " + std::to_string(reported) + " drives report their health; the drive-bay table holds " +
               std::to_string(kBays) + ", the others left out");
  if (instances.empty()) return;
  records[RecordMember(kDriveBayRecord)] =
      Json{{"note", "drive bays, from smartctl --json -a of the disks of /sys/block"}, {"instances", std::move(instances)}};
}

}  // namespace ztq::maker::live
