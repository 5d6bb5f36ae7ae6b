// The SCSI records from /sys/bus/scsi/devices and /sys/class/scsi_device:
// record 21 per host, 22 per bus (channel) of a host, 29 per target, 30 and
// 31 per unit (logical unit). Keys, as the SCSI tables walk them:
//   host   the host's position among the hosts, in the order of their
//          numbers (0, 1, 2, ... without gaps, whatever numbers the kernel gave);
//   bus    the channel's position among the host's channels; every host has
//          channel 0, so every host has bus 0;
//   target the SCSI target id itself, 0 to 15 (others are left out);
//   unit   the logical unit number itself, 0 to 7 (others are left out).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "maker/hci_records.h"
#include "maker/live/drives/drive_health.h"
#include "maker/live/probe_parts.h"

namespace ztq::maker::live {
namespace {

namespace fs = std::filesystem;

const char* const kBusDevices = "/sys/bus/scsi/devices";
const char* const kUnits = "/sys/class/scsi_device";
constexpr uint64_t kMaxTarget = 15;
constexpr uint64_t kMaxLun = 7;

// Peripheral type of a direct-access device, and the kind record 30 gives one
// whose medium is removable (a USB stick, a card reader): the type of a
// simplified direct-access device, so that only fixed disks pass the
// physical-drive filter (kind 0).
constexpr uint64_t kDirectAccess = 0;
constexpr uint64_t kRemovableDirectAccess = 14;

struct Address {
  uint64_t host = 0, channel = 0, target = 0, lun = 0;
};

std::optional<Address> ParseAddress(const std::string& name) {
  Address a;
  uint64_t* parts[4] = {&a.host, &a.channel, &a.target, &a.lun};
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    size_t end = i < 3 ? name.find(':', at) : name.size();
    if (end == std::string::npos) return std::nullopt;
    std::optional<uint64_t> number = ParseNumber(name.substr(at, end - at));
    if (!number || name.substr(at, end - at).find('x') != std::string::npos) return std::nullopt;
    *parts[i] = *number;
    at = end + 1;
  }
  return a;
}

// The PCI function a host sits below: the last PCI address on the path its
// sysfs link leads to.
std::optional<std::string> HostLocation(const fs::path& hostLink) {
  std::error_code failure;
  fs::path real = fs::canonical(hostLink, failure);
  if (failure) return std::nullopt;
  std::optional<std::string> location;
  for (const fs::path& part : real)
    if (IsPciAddress(part.string())) location = "PCI " + part.string();
  return location;
}

// A fixed-width INQUIRY text as sysfs shows it, without its line end.
// The unit serial number of the device's inquiry page 0x80 (sysfs
// vpd_pg80: the page as the device sent it).
std::optional<std::string> UnitSerial(Probe& probe, const fs::path& unit) {
  std::optional<std::string> page = probe.ReadFile(unit / "vpd_pg80");
  if (!page || page->size() < 4 || static_cast<unsigned char>((*page)[1]) != 0x80) return std::nullopt;
  size_t length = static_cast<size_t>(static_cast<unsigned char>((*page)[2])) << 8 |
                  static_cast<unsigned char>((*page)[3]);
  std::string serial = Trim(page->substr(4, length));
  serial = serial.substr(0, serial.find('\0'));
  if (serial.empty()) return std::nullopt;
  return serial;
}

std::optional<std::string> Raw(Probe& probe, const fs::path& file) {
  std::optional<std::string> text = probe.ReadFile(file);
  if (!text) return std::nullopt;
  while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
  return text;
}

const char* TypeName(uint64_t type) {
  switch (type) {
    case 0: return "disk";
    case 1: return "tape";
    case 2: return "printer";
    case 3: return "processor";
    case 4: return "WORM drive";
    case 5: return "CD/DVD drive";
    case 6: return "scanner";
    case 7: return "optical disk";
    case 8: return "medium changer";
    case 9: return "communications";
    case 12: return "storage array";
    case 13: return "enclosure";
    case 14: return "simplified disk";
    case 17: return "object storage";
    case 20: return "zoned disk";
    default: return "device";
  }
}

struct BlockDevice {
  std::string name;                   // sda
  std::optional<uint64_t> sectors;    // 512-byte sectors
  std::optional<uint64_t> removable;  // 1 removable medium, 0 fixed
  std::optional<uint64_t> blockSize;  // logical block size in bytes
};

std::optional<BlockDevice> UnitBlockDevice(Probe& probe, const fs::path& unit) {
  std::vector<std::string> names = probe.List(unit / "block");
  if (names.empty()) return std::nullopt;
  fs::path block = unit / "block" / names.front();
  return BlockDevice{names.front(), probe.ReadNumber(block / "size"), probe.ReadNumber(block / "removable"),
                     probe.ReadNumber(block / "queue" / "logical_block_size")};
}

Json Key(std::initializer_list<uint64_t> bytes) {
  Json key = Json::array();
  for (uint64_t b : bytes) key.push_back(b);
  return key;
}

// Where the probe writes each field (offset, and width of a text).
constexpr int kHostCondition = 0;        // u8: 2 running, 3 any other state
constexpr int kHostPresence = 1;         // u8: 1
constexpr int kHostDriver = 15;          // text
constexpr int kHostDriverWidth = 81;
constexpr int kHostBusCount = 104;       // u32
constexpr int kHostLocation = 125;       // text
constexpr int kHostLocationWidth = 20;
constexpr int kBusPresence = 1;          // u8: 1
constexpr int kTargetPresence = 0;       // u8: 1
constexpr int kUnitPresence = 0;         // u8: 1
constexpr int kUnitKind = 2;             // u8: the peripheral type
constexpr int kUnitProduct = 3;          // text
constexpr int kUnitProductWidth = 41;
constexpr int kUnitRevision = 44;        // text
constexpr int kUnitRevisionWidth = 5;
constexpr int kUnitSerial = 49;          // text
constexpr int kUnitSerialWidth = 9;
constexpr int kUnitDescription = 58;     // text
constexpr int kUnitDescriptionWidth = 21;
constexpr int kUnitRemovable = 111;      // u32
constexpr int kStatisticsPresence = 0;   // u8: 1
constexpr int kStatisticsMegabytes = 1;  // u32
constexpr int kStatisticsBlockSize = 49; // u32

// Key positions the SCSI tables can name: 0 to 253 (254 marks an empty one).
constexpr uint64_t kLastKeyPosition = 253;

// Hosts by number, and the units of each with their sysfs device directory.
using HostUnits = std::vector<std::pair<Address, fs::path>>;
using Hosts = std::map<uint64_t, HostUnits>;

// The five records as they are built, one list of instances each.
struct ScsiRecords {
  Json hosts = Json::array(), buses = Json::array(), targets = Json::array();
  Json units = Json::array(), statistics = Json::array();
};

Hosts FindHosts(Probe& probe, const fs::path& busDevices) {
  Hosts hosts;
  for (const std::string& name : probe.List(busDevices)) {
    if (name.rfind("host", 0) != 0) continue;
    std::optional<uint64_t> number = ParseNumber(name.substr(4));
    if (number && name.find('x') == std::string::npos) hosts[*number];
  }
  return hosts;
}

// Every unit of a known host that the tables can name.
void FindUnits(Probe& probe, Hosts& hosts) {
  fs::path units = probe.Below(kUnits);
  if (!probe.IsDirectory(units)) probe.Note(std::string(kUnits) + ": not present; SCSI units left out");
  for (const std::string& name : probe.List(units)) {
    std::optional<Address> address = ParseAddress(name);
    if (!address || hosts.count(address->host) == 0) continue;
    if (address->target > kMaxTarget || address->lun > kMaxLun) {
      probe.Note(std::string(kUnits) + "/" + name + ": target above " + std::to_string(kMaxTarget) +
                 " or unit above " + std::to_string(kMaxLun) + ", which the SCSI tables cannot name; left out");
      continue;
    }
    hosts[address->host].push_back({*address, units / name / "device"});
  }
}

// The host's channels: channel 0 always, and every channel a unit names.
std::set<uint64_t> HostChannels(const HostUnits& units) {
  std::set<uint64_t> channels{0};
  for (const auto& unit : units) channels.insert(unit.first.channel);
  return channels;
}

Fields HostFields(Probe& probe, const fs::path& host, const std::string& hostName, size_t busCount) {
  fs::path attributes = host / "scsi_host" / hostName;
  Fields fields;
  std::optional<std::string> state = probe.ReadValue(attributes / "state");
  if (state) fields.U8(kHostCondition, *state == "running" ? 2 : 3);
  fields.U8(kHostPresence, 1)
      .Text(kHostDriver, kHostDriverWidth, probe.ReadValue(attributes / "proc_name"))
      .U32(kHostBusCount, std::min<uint64_t>(busCount, kLastKeyPosition + 1))
      .Text(kHostLocation, kHostLocationWidth, HostLocation(host));
  return fields;
}

// One bus record per channel, keyed by the channel's position: the bus key of
// each channel.
std::map<uint64_t, uint64_t> AddBuses(uint64_t hostKey, const std::set<uint64_t>& channels, ScsiRecords& records) {
  std::map<uint64_t, uint64_t> busKey;
  for (uint64_t channel : channels) {
    if (busKey.size() > kLastKeyPosition) break;
    uint64_t key = busKey.size();
    busKey[channel] = key;
    records.buses.push_back(Instance(Key({hostKey, key}), Fields().U8(kBusPresence, 1)));
  }
  return busKey;
}

// "ATA     Samsung SSD 860": the vendor padded to its 8 characters, then the model.
std::optional<std::string> ProductText(Probe& probe, const fs::path& unit) {
  std::optional<std::string> vendor = Raw(probe, unit / "vendor");
  std::optional<std::string> model = Raw(probe, unit / "model");
  if (!vendor && !model) return std::nullopt;
  std::string v = Trim(vendor.value_or(""));
  if (v.size() < 8) v.resize(8, ' ');
  return Trim(v + Trim(model.value_or("")));
}

// "500.1 GB disk": the size where the block device tells one, and the kind's name.
std::optional<std::string> UnitDescription(std::optional<uint64_t> kind, const std::optional<BlockDevice>& block) {
  if (!kind) return std::nullopt;
  std::string description = kind == kRemovableDirectAccess ? "removable" : TypeName(*kind);
  if (block && block->sectors && *block->sectors > 0) {
    char size[32];
    std::snprintf(size, sizeof size, "%.1f GB ", static_cast<double>(*block->sectors) * 512.0 / 1e9);
    description = size + description;
  }
  return description;
}

// The unit record of one unit and, when it has a block device, its statistics.
void AddUnit(Probe& probe, const Json& unitKey, const fs::path& unit, ScsiRecords& records) {
  std::optional<uint64_t> type = probe.ReadNumber(unit / "type");
  std::optional<BlockDevice> block = UnitBlockDevice(probe, unit);
  std::optional<uint64_t> removable = block ? block->removable : std::nullopt;
  std::optional<uint64_t> kind = type;
  if (type && *type == kDirectAccess && removable && *removable == 1) kind = kRemovableDirectAccess;

  Fields fields;
  fields.U8(kUnitPresence, 1)
      .U8If(kUnitKind, kind)
      .Text(kUnitProduct, kUnitProductWidth, ProductText(probe, unit))
      .Text(kUnitRevision, kUnitRevisionWidth, probe.ReadValue(unit / "rev"))
      .Text(kUnitSerial, kUnitSerialWidth, UnitSerial(probe, unit))
      .Text(kUnitDescription, kUnitDescriptionWidth, UnitDescription(kind, block))
      .U32If(kUnitRemovable, removable);
  records.units.push_back(Instance(unitKey, fields));
  if (!block) return;
  std::optional<uint64_t> megabytes;
  if (block->sectors) megabytes = *block->sectors / 2048;
  Fields statistics;
  statistics.U8(kStatisticsPresence, 1)
      .U32If(kStatisticsMegabytes, megabytes)
      .U32If(kStatisticsBlockSize, block->blockSize);
  // A fixed disk's health, where smartctl tells it; its condition is the
  // drive's status (byte 0, nonzero all the same: the unit is present).
  if (kind == kDirectAccess)
    if (std::optional<DriveHealth> health = ReadDriveHealth(probe, block->name)) {
      AddDriveStatistics(*health, statistics);
      statistics.U8(kStatisticsPresence, health->condition);
    }
  records.statistics.push_back(Instance(unitKey, statistics));
}

// The records of one host: its own, its buses', and those of its targets and units.
void AddHost(Probe& probe, const fs::path& busDevices, uint64_t number, uint64_t hostKey, const HostUnits& units,
             ScsiRecords& records) {
  std::string hostName = "host" + std::to_string(number);
  std::set<uint64_t> channels = HostChannels(units);
  records.hosts.push_back(Instance(Key({hostKey}), HostFields(probe, busDevices / hostName, hostName, channels.size())));
  std::map<uint64_t, uint64_t> busKey = AddBuses(hostKey, channels, records);
  std::set<std::pair<uint64_t, uint64_t>> targets;
  std::set<std::tuple<uint64_t, uint64_t, uint64_t>> unitsSeen;
  for (const auto& [address, unit] : units) {
    if (busKey.count(address.channel) == 0) continue;
    uint64_t bus = busKey[address.channel];
    if (!unitsSeen.insert({bus, address.target, address.lun}).second) continue;
    if (targets.insert({bus, address.target}).second)
      records.targets.push_back(Instance(Key({hostKey, bus, address.target}), Fields().U8(kTargetPresence, 1)));
    AddUnit(probe, Key({hostKey, bus, address.target, address.lun}), unit, records);
  }
}

void WriteRecords(const ScsiRecords& built, Json& records) {
  std::string source = std::string("from ") + kBusDevices + " and " + kUnits;
  records[RecordMember(kScsiControllerRecord)] = Json{{"note", "SCSI hosts, " + source}, {"instances", built.hosts}};
  records[RecordMember(kScsiBusRecord)] = Json{{"note", "SCSI buses (channels)"}, {"instances", built.buses}};
  if (!built.targets.empty())
    records[RecordMember(kScsiTargetRecord)] = Json{{"note", "SCSI targets"}, {"instances", built.targets}};
  if (!built.units.empty())
    records[RecordMember(kScsiUnitRecord)] =
        Json{{"note", "SCSI units: byte 2 the peripheral type"}, {"instances", built.units}};
  if (!built.statistics.empty())
    records[RecordMember(kScsiUnitStatisticsRecord)] =
        Json{{"note", "SCSI units with a block device: capacity in MB, block size"}, {"instances", built.statistics}};
}

}  // namespace

void ProbeScsi(Probe& probe, Json& records) {
  fs::path busDevices = probe.Below(kBusDevices);
  if (!probe.IsDirectory(busDevices)) {
    probe.Note(std::string(kBusDevices) + ": not present; records 21, 22, 29, 30 and 31 (SCSI) left out");
    return;
  }
  Hosts hosts = FindHosts(probe, busDevices);
  if (hosts.empty()) {
    probe.Note(std::string(kBusDevices) + ": no SCSI host; records 21, 22, 29, 30 and 31 (SCSI) left out");
    return;
  }
  FindUnits(probe, hosts);
  ScsiRecords built;
  uint64_t hostKey = 0;
  for (const auto& [number, units] : hosts) {
    if (hostKey > kLastKeyPosition) break;
    AddHost(probe, busDevices, number, hostKey++, units, built);
  }
  WriteRecords(built, records);
}

}  // namespace ztq::maker::live
