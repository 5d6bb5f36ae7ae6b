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
  std::optional<uint64_t> sectors;    // 512-byte sectors
  std::optional<uint64_t> removable;  // 1 removable medium, 0 fixed
  std::optional<uint64_t> blockSize;  // logical block size in bytes
};

std::optional<BlockDevice> UnitBlockDevice(Probe& probe, const fs::path& unit) {
  std::vector<std::string> names = probe.List(unit / "block");
  if (names.empty()) return std::nullopt;
  fs::path block = unit / "block" / names.front();
  return BlockDevice{probe.ReadNumber(block / "size"), probe.ReadNumber(block / "removable"),
                     probe.ReadNumber(block / "queue" / "logical_block_size")};
}

Json Key(std::initializer_list<uint64_t> bytes) {
  Json key = Json::array();
  for (uint64_t b : bytes) key.push_back(b);
  return key;
}

}  // namespace

void ProbeScsi(Probe& probe, Json& records) {
  fs::path busDevices = probe.Below(kBusDevices);
  if (!probe.IsDirectory(busDevices)) {
    probe.Note(std::string(kBusDevices) + ": not present; records 21, 22, 29, 30 and 31 (SCSI) left out");
    return;
  }
  // Hosts by number, and the units of each.
  std::map<uint64_t, std::vector<std::pair<Address, fs::path>>> hosts;
  for (const std::string& name : probe.List(busDevices)) {
    if (name.rfind("host", 0) != 0) continue;
    std::optional<uint64_t> number = ParseNumber(name.substr(4));
    if (number && name.find('x') == std::string::npos) hosts[*number];
  }
  if (hosts.empty()) {
    probe.Note(std::string(kBusDevices) + ": no SCSI host; records 21, 22, 29, 30 and 31 (SCSI) left out");
    return;
  }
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

  Json hostRecords = Json::array(), busRecords = Json::array(), targetRecords = Json::array();
  Json unitRecords = Json::array(), statisticRecords = Json::array();
  uint64_t hostKey = 0;
  for (const auto& [number, hostUnits] : hosts) {
    if (hostKey > 253) break;
    std::string hostName = "host" + std::to_string(number);
    fs::path host = busDevices / hostName;
    fs::path attributes = host / "scsi_host" / hostName;
    Fields hostFields;
    std::optional<std::string> state = probe.ReadValue(attributes / "state");
    if (state) hostFields.U8(0, *state == "running" ? 2 : 3);
    std::set<uint64_t> channels{0};
    for (const auto& unit : hostUnits) channels.insert(unit.first.channel);
    hostFields.U8(1, 1)
        .Text(15, 81, probe.ReadValue(attributes / "proc_name"))
        .U32(104, std::min<uint64_t>(channels.size(), 254))
        .Text(125, 20, HostLocation(host));
    hostRecords.push_back(Instance(Key({hostKey}), hostFields));

    std::map<uint64_t, uint64_t> busKey;
    for (uint64_t channel : channels) {
      if (busKey.size() > 253) break;
      uint64_t key = busKey.size();
      busKey[channel] = key;
      busRecords.push_back(Instance(Key({hostKey, key}), Fields().U8(1, 1)));
    }
    std::set<std::pair<uint64_t, uint64_t>> targets;
    std::set<std::tuple<uint64_t, uint64_t, uint64_t>> unitsSeen;
    for (const auto& [address, unit] : hostUnits) {
      if (busKey.count(address.channel) == 0) continue;
      uint64_t bus = busKey[address.channel];
      if (!unitsSeen.insert({bus, address.target, address.lun}).second) continue;
      if (targets.insert({bus, address.target}).second)
        targetRecords.push_back(Instance(Key({hostKey, bus, address.target}), Fields().U8(0, 1)));

      std::optional<uint64_t> type = probe.ReadNumber(unit / "type");
      std::optional<BlockDevice> block = UnitBlockDevice(probe, unit);
      std::optional<uint64_t> removable = block ? block->removable : std::nullopt;
      std::optional<uint64_t> kind = type;
      if (type && *type == kDirectAccess && removable && *removable == 1) kind = kRemovableDirectAccess;

      std::optional<std::string> vendor = Raw(probe, unit / "vendor");
      std::optional<std::string> model = Raw(probe, unit / "model");
      std::optional<std::string> product;
      if (vendor || model) {
        std::string v = Trim(vendor.value_or(""));
        if (v.size() < 8) v.resize(8, ' ');
        product = Trim(v + Trim(model.value_or("")));
      }
      std::optional<std::string> description;
      if (kind) {
        description = kind == kRemovableDirectAccess ? "removable" : TypeName(*kind);
        if (block && block->sectors && *block->sectors > 0) {
          char size[32];
          std::snprintf(size, sizeof size, "%.1f GB ", static_cast<double>(*block->sectors) * 512.0 / 1e9);
          description = size + *description;
        }
      }
      Json unitKey = Key({hostKey, bus, address.target, address.lun});
      Fields unitFields;
      unitFields.U8(0, 1)
          .U8If(2, kind)
          .Text(3, 41, product)
          .Text(44, 5, probe.ReadValue(unit / "rev"))
          .Text(49, 9, UnitSerial(probe, unit))
          .Text(58, 21, description)
          .U32If(111, removable);
      unitRecords.push_back(Instance(unitKey, unitFields));
      if (block) {
        std::optional<uint64_t> megabytes;
        if (block->sectors) megabytes = *block->sectors / 2048;
        statisticRecords.push_back(
            Instance(unitKey, Fields().U8(0, 1).U32If(1, megabytes).U32If(49, block->blockSize)));
      }
    }
    ++hostKey;
  }
  std::string source = std::string("from ") + kBusDevices + " and " + kUnits;
  records["21"] = Json{{"note", "SCSI hosts, " + source}, {"instances", hostRecords}};
  records["22"] = Json{{"note", "SCSI buses (channels)"}, {"instances", busRecords}};
  if (!targetRecords.empty()) records["29"] = Json{{"note", "SCSI targets"}, {"instances", targetRecords}};
  if (!unitRecords.empty()) records["30"] = Json{{"note", "SCSI units: byte 2 the peripheral type"}, {"instances", unitRecords}};
  if (!statisticRecords.empty())
    records["31"] = Json{{"note", "SCSI units with a block device: capacity in MB, block size"}, {"instances", statisticRecords}};
}

}  // namespace ztq::maker::live
