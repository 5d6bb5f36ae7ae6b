// The inventory of the SMBIOS table: memory devices (type 17) into the
// memory-module record 5, processor sockets (4) into the processor-slot
// record 3, system slots (9) into the expansion-slot record 9, port
// connectors (8) into the port record 15, and the chassis (3) into the
// chassis record 16. The tables of the MIB hold 4 modules, 4 processor
// slots, 3 expansion slots and 4 ports; the others are left out and said so.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "maker/hci_records.h"
#include "maker/live/probe_parts.h"
#include "maker/live/errors/hardware_errors.h"
#include "maker/live/rootsources/root_sources.h"
#include "maker/live/smbios/smbios_names.h"
#include "maker/live/smbios/smbios_table.h"

namespace ztq::maker::live {
namespace {

const char* const kDmiTable = "/sys/firmware/dmi/tables/DMI";

constexpr uint8_t kChassisType = 3;
constexpr uint8_t kProcessorType = 4;
constexpr uint8_t kPortType = 8;
constexpr uint8_t kSlotType = 9;
constexpr uint8_t kMemoryDeviceType = 17;

std::vector<const SmbiosStructure*> OfType(const SmbiosTable& table, uint8_t type) {
  std::vector<const SmbiosStructure*> found;
  for (const SmbiosStructure& s : table.structures)
    if (s.type() == type) found.push_back(&s);
  return found;
}

// Keeps the first `bound` and says how many were left out.
void Bound(Probe& probe, std::vector<const SmbiosStructure*>& found, size_t bound, const std::string& what) {
  if (found.size() <= bound) return;
  probe.Note(std::string(kDmiTable) + ": " + std::to_string(found.size()) + " " + what + "; the table holds " +
             std::to_string(bound) + ", the others left out");
  found.resize(bound);
}

// A memory device's size in MB: 0 when no module is fitted, nothing when
// unknown (DSP0134 7.18.5: bit 15 set counts in KB; 0x7FFF defers to the
// extended size).
std::optional<uint32_t> ModuleMegabytes(const SmbiosStructure& device) {
  std::optional<uint16_t> size = device.Word(0x0C);
  if (!size || *size == 0xFFFF) return std::nullopt;
  if (*size == 0x7FFF) {
    std::optional<uint32_t> extended = device.Dword(0x1C);
    if (!extended) return std::nullopt;
    return *extended & 0x7FFFFFFF;
  }
  if (*size & 0x8000) return (*size & 0x7FFF) / 1024;
  return *size;
}

// MT/s: the speed, or its extended form (SMBIOS 3.3) when it says so.
std::optional<uint32_t> ModuleSpeed(const SmbiosStructure& device) {
  std::optional<uint16_t> speed = device.Word(0x15);
  if (!speed || *speed == 0) return std::nullopt;
  if (*speed == 0xFFFF) {
    std::optional<uint32_t> extended = device.Dword(0x54);
    if (!extended || *extended == 0) return std::nullopt;
    return *extended & 0x7FFFFFFF;
  }
  return *speed;
}

// The condition figure of record 5 (byte 29) from EDAC's counts of the
// module: 2 ok, 3 with corrected errors, 4 with uncorrected ones.
uint32_t ModuleCondition(const std::vector<EdacModule>& edac, const SmbiosStructure& device) {
  const EdacModule* module = ModuleOfLocator(edac, device.String(0x10).value_or(""), device.String(0x11).value_or(""));
  if (module == nullptr) return 2;
  if (module->uncorrected > 0) return 4;
  return module->corrected > 0 ? 3 : 2;
}

void WriteMemoryModules(Probe& probe, const SmbiosTable& table, Json& records) {
  std::vector<EdacModule> edac = ReadEdacModules(probe);
  std::vector<const SmbiosStructure*> fitted;
  for (const SmbiosStructure* device : OfType(table, kMemoryDeviceType)) {
    std::optional<uint32_t> size = ModuleMegabytes(*device);
    if (!size || *size != 0) fitted.push_back(device);
  }
  Bound(probe, fitted, 4, "memory modules");
  if (fitted.empty()) return;
  Json instances = Json::array();
  for (size_t key = 0; key < fitted.size(); ++key) {
    const SmbiosStructure& device = *fitted[key];
    std::optional<uint32_t> size = ModuleMegabytes(device);
    std::optional<uint32_t> speed = ModuleSpeed(device);
    std::optional<uint16_t> width = device.Word(0x0A);
    std::optional<uint8_t> type = device.Byte(0x12);
    std::string locator = device.String(0x10).value_or("Module " + std::to_string(key));
    std::string description = locator + ":";
    if (size) description += " " + std::to_string(*size) + " MB";
    if (type && MemoryTypeName(*type)) description += std::string(" ") + MemoryTypeName(*type);
    if (speed) description += " " + std::to_string(*speed) + " MT/s";
    Fields fields;
    fields.U32(0, 1)
        .U8If(4, type)
        .U32If(5, size)
        .U32If(9, speed)
        .U32If(13, width && *width != 0xFFFF && *width != 0 ? std::optional<uint64_t>(*width) : std::nullopt)
        // Fitted, in the condition EDAC's counts of it give (ok without them).
        .U32(25, 1)
        .U32(29, ModuleCondition(edac, device))
        .Text(36, 21, device.String(0x1A))
        .Text(57, 9, locator)
        .Text(66, 41, description)
        // A bank of the main memory: listed in both module tables.
        .U8(115, 0)
        .U8(116, 1)
        .U8(117, 2);
    instances.push_back(Instance(key, fields));
  }
  records[RecordMember(kMemoryModuleRecord)] =
      Json{{"note", "memory modules, from the SMBIOS memory devices (type 17)"}, {"instances", std::move(instances)}};
}

void WriteProcessorSlots(Probe& probe, const SmbiosTable& table, Json& records) {
  std::vector<const SmbiosStructure*> populated;
  for (const SmbiosStructure* socket : OfType(table, kProcessorType))
    if (socket->Byte(0x18).value_or(0) & 0x40) populated.push_back(socket);
  Bound(probe, populated, 4, "populated processor sockets");
  if (populated.empty()) return;
  Json instances = Json::array();
  for (size_t key = 0; key < populated.size(); ++key) {
    Fields fields;
    fields.Text(0, 48, populated[key]->String(0x04)).U32If(48, populated[key]->Byte(0x19));
    instances.push_back(Instance(key, fields));
  }
  records[RecordMember(kSlotRecord)] = Json{
      {"note", "processor slots, from the populated SMBIOS processor sockets (type 4)"}, {"instances", instances}};
}

void WriteExpansionSlots(Probe& probe, const SmbiosTable& table, Json& records) {
  std::vector<const SmbiosStructure*> slots = OfType(table, kSlotType);
  Bound(probe, slots, 3, "system slots");
  if (slots.empty()) return;
  Json instances = Json::array();
  for (size_t key = 0; key < slots.size(); ++key) {
    const SmbiosStructure& slot = *slots[key];
    std::string name = slot.String(0x04).value_or("Slot " + std::to_string(key));
    std::optional<uint8_t> type = slot.Byte(0x05);
    if (type && SlotTypeName(*type)) name += std::string(": ") + SlotTypeName(*type);
    std::optional<uint8_t> usage = slot.Byte(0x07);
    if (usage == 3) name += ", available";
    if (usage == 4) name += ", in use";
    Fields fields;
    fields.U32(0, 1).U16If(6, slot.Word(0x09)).Text(125, 128, name);
    instances.push_back(Instance(key, fields));
  }
  records[RecordMember(kExpansionSlotRecord)] =
      Json{{"note", "expansion slots, from the SMBIOS system slots (type 9)"}, {"instances", std::move(instances)}};
}

void WritePorts(Probe& probe, const SmbiosTable& table, Json& records) {
  std::vector<const SmbiosStructure*> ports = OfType(table, kPortType);
  Bound(probe, ports, 4, "port connectors");
  if (ports.empty()) return;
  Json instances = Json::array();
  for (size_t key = 0; key < ports.size(); ++key) {
    const SmbiosStructure& port = *ports[key];
    std::string name =
        port.String(0x06).value_or(port.String(0x04).value_or("Port " + std::to_string(key)));
    std::optional<uint8_t> type = port.Byte(0x08);
    if (type && PortTypeName(*type)) name += std::string(" (") + PortTypeName(*type) + ")";
    Fields fields;
    fields.U32(0, 1).Text(125, 128, name);
    instances.push_back(Instance(key, fields));
  }
  records[RecordMember(kPortRecord)] =
      Json{{"note", "ports, from the SMBIOS port connectors (type 8)"}, {"instances", std::move(instances)}};
}

// The chassis record of the identity probe gains the chassis's thermal
// state; without one, the chassis type comes from here.
void WriteChassis(const SmbiosTable& table, Json& records) {
  std::vector<const SmbiosStructure*> chassis = OfType(table, kChassisType);
  if (chassis.empty()) return;
  std::string member = RecordMember(kChassisRecord);
  Fields fields;
  if (!records.contains(member)) {
    std::optional<uint8_t> type = chassis[0]->Byte(0x05);
    if (!type || !ChassisTypeName(*type & 0x7F)) return;
    fields.U8(0, *type & 0x7F).Text(17, 128, ChassisTypeName(*type & 0x7F));
    records[member] = Json{{"note", "chassis, from the SMBIOS chassis (type 3)"}, {"fields", Json::array()}};
  }
  fields.U16If(1, chassis[0]->Byte(0x0B));
  Json& written = records[member]["fields"];
  for (const Json& field : fields.json()) written.push_back(field);
}

}  // namespace

void ProbeInventory(Probe& probe, Json& records) {
  std::filesystem::path file = probe.Below(kDmiTable);
  std::error_code failure;
  if (!std::filesystem::exists(file, failure)) {
    probe.Note(std::string(kDmiTable) + ": not present; records 3, 5, 9 and 15 (processor slots, memory modules, "
               "expansion slots, ports) left out");
    return;
  }
  std::optional<std::string> bytes = probe.ReadFile(file);
  RootSourceAccess* rootSources = probe.rootSources();
  if (bytes && rootSources) rootSources->KeepSmbios(*bytes);
  if (!bytes && rootSources) {
    if (const std::string* published = rootSources->Smbios(probe)) {
      probe.Note(std::string(kDmiTable) + ": readable by root only; read from " + rootSources->Origin());
      bytes = *published;
    }
  }
  if (!bytes) {
    probe.Note(std::string(kDmiTable) + ": cannot be read (readable by root only); records 3, 5, 9 and 15 "
               "(processor slots, memory modules, expansion slots, ports) left out");
    return;
  }
  SmbiosTable table = ParseSmbios(*bytes);
  if (table.fault) probe.Note(std::string(kDmiTable) + ": " + *table.fault + "; the structures after it left out");
  WriteMemoryModules(probe, table, records);
  WriteProcessorSlots(probe, table, records);
  WriteExpansionSlots(probe, table, records);
  WritePorts(probe, table, records);
  WriteChassis(table, records);
}

}  // namespace ztq::maker::live
