#include "tests/support/hardware/smbios_builder.h"

namespace ztq::test {

SmbiosStructureBuilder::SmbiosStructureBuilder(uint8_t type, uint8_t length, uint16_t handle)
    : formatted_(length < 4 ? 4 : length, 0) {
  formatted_[0] = type;
  formatted_[1] = length;
  formatted_[2] = static_cast<uint8_t>(handle);
  formatted_[3] = static_cast<uint8_t>(handle >> 8);
}

SmbiosStructureBuilder& SmbiosStructureBuilder::Byte(size_t at, uint8_t value) {
  // A field past the end makes the structure longer (a later version of it).
  if (at >= formatted_.size()) {
    formatted_.resize(at + 1, 0);
    formatted_[1] = static_cast<uint8_t>(formatted_.size());
  }
  formatted_[at] = value;
  return *this;
}

SmbiosStructureBuilder& SmbiosStructureBuilder::Word(size_t at, uint16_t value) {
  return Byte(at, static_cast<uint8_t>(value)).Byte(at + 1, static_cast<uint8_t>(value >> 8));
}

SmbiosStructureBuilder& SmbiosStructureBuilder::Dword(size_t at, uint32_t value) {
  return Word(at, static_cast<uint16_t>(value)).Word(at + 2, static_cast<uint16_t>(value >> 16));
}

SmbiosStructureBuilder& SmbiosStructureBuilder::String(size_t at, const std::string& text) {
  // An empty string would end the set: the structure names none (index 0).
  if (text.empty()) return Byte(at, 0);
  strings_.push_back(text);
  return Byte(at, static_cast<uint8_t>(strings_.size()));
}

std::string SmbiosStructureBuilder::Bytes() const {
  std::string bytes(formatted_.begin(), formatted_.end());
  for (const std::string& text : strings_) bytes += text + '\0';
  bytes += '\0';
  if (strings_.empty()) bytes += '\0';
  return bytes;
}

SmbiosStructureBuilder& SmbiosBuilder::Add(uint8_t type, uint8_t length) {
  structures_.emplace_back(type, length, static_cast<uint16_t>(structures_.size()));
  return structures_.back();
}

SmbiosStructureBuilder& SmbiosBuilder::MemoryDevice(const std::string& locator, uint32_t megabytes,
                                                    uint8_t memoryType, uint16_t speed,
                                                    const std::string& partNumber) {
  SmbiosStructureBuilder& device = Add(17, 0x5C);
  device.Word(0x08, 72).Word(0x0A, 64).Byte(0x0E, 0x09).String(0x10, locator).String(0x11, "BANK 0");
  if (megabytes >= 0x7FFF)
    device.Word(0x0C, 0x7FFF).Dword(0x1C, megabytes);
  else
    device.Word(0x0C, static_cast<uint16_t>(megabytes));
  device.Byte(0x12, memoryType).Word(0x15, speed).String(0x17, "Zentiq Memory").String(0x1A, partNumber);
  return device;
}

SmbiosStructureBuilder& SmbiosBuilder::ProcessorSocket(const std::string& socket, bool populated, uint8_t upgrade) {
  return Add(4, 0x2A).String(0x04, socket).Byte(0x05, 3).Byte(0x18, populated ? 0x41 : 0x00).Byte(0x19, upgrade);
}

SmbiosStructureBuilder& SmbiosBuilder::SystemSlot(const std::string& designation, uint8_t slotType, uint8_t usage,
                                                  uint16_t id) {
  return Add(9, 0x11).String(0x04, designation).Byte(0x05, slotType).Byte(0x06, 0x0D).Byte(0x07, usage).Word(0x09, id);
}

SmbiosStructureBuilder& SmbiosBuilder::PortConnector(const std::string& internal, const std::string& external,
                                                     uint8_t portType) {
  SmbiosStructureBuilder& port = Add(8, 0x09);
  if (!internal.empty()) port.String(0x04, internal);
  if (!external.empty()) port.String(0x06, external);
  return port.Byte(0x08, portType);
}

SmbiosStructureBuilder& SmbiosBuilder::Chassis(uint8_t chassisType, uint8_t thermalState) {
  return Add(3, 0x16).String(0x04, "Zentiq").Byte(0x05, chassisType).Byte(0x09, 3).Byte(0x0A, 3).Byte(0x0B, thermalState);
}

std::string SmbiosBuilder::Bytes() const {
  std::string bytes;
  for (const SmbiosStructureBuilder& structure : structures_) bytes += structure.Bytes();
  bytes += SmbiosStructureBuilder(127, 4, 0xFEFF).Bytes();
  return bytes;
}

std::string DesktopSmbiosTable() {
  SmbiosBuilder table;
  table.Chassis(6, 3);
  table.ProcessorSocket("LGA1151 CPU 1", true, 0x3F);
  table.ProcessorSocket("AM4 CPU 2", true, 0x31);
  table.ProcessorSocket("Spare socket", false, 0x3F);
  table.MemoryDevice("DIMM_A1", 8192, 0x1A, 2666, "ZM4-2666-8G");
  table.MemoryDevice("DIMM_A2", 0, 0x02, 0, "");
  table.MemoryDevice("DIMM_B1", 32768, 0x1A, 3200, "ZM4-3200-32G");
  table.SystemSlot("PCIEX16_1", 0xB6, 4, 1);
  table.SystemSlot("PCIEX1_1", 0xB2, 3, 2);
  table.SystemSlot("M2_1", 0x17, 4, 3);
  table.PortConnector("COM1", "", 0x09);
  table.PortConnector("", "USB3_1", 0x10);
  table.PortConnector("J1", "LAN", 0x1F);
  return table.Bytes();
}

}  // namespace ztq::test
