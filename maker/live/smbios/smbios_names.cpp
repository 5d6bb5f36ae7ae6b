#include "maker/live/smbios/smbios_names.h"

#include <iterator>

namespace ztq::maker::live {
namespace {

const char* const kChassisTypes[] = {
    nullptr,           "Other",          "Unknown",           "Desktop",
    "Low Profile Desktop", "Pizza Box",  "Mini Tower",        "Tower",
    "Portable",        "Laptop",         "Notebook",          "Hand Held",
    "Docking Station", "All in One",     "Sub Notebook",      "Space-saving",
    "Lunch Box",       "Main Server Chassis", "Expansion Chassis", "SubChassis",
    "Bus Expansion Chassis", "Peripheral Chassis", "RAID Chassis", "Rack Mount Chassis",
    "Sealed-case PC",  "Multi-system chassis", "Compact PCI",  "Advanced TCA",
    "Blade",           "Blade Enclosure", "Tablet",           "Convertible",
    "Detachable",      "IoT Gateway",    "Embedded PC",       "Mini PC",
    "Stick PC",
};

const char* const kMemoryTypes[] = {
    nullptr, "Other", "Unknown", "DRAM", "EDRAM", "VRAM", "SRAM", "RAM", "ROM", "FLASH", "EEPROM", "FEPROM",
    "EPROM", "CDRAM", "3DRAM", "SDRAM", "SGRAM", "RDRAM", "DDR", "DDR2", "DDR2 FB-DIMM", nullptr, nullptr,
    nullptr, "DDR3", "FBD2", "DDR4", "LPDDR", "LPDDR2", "LPDDR3", "LPDDR4", "Logical non-volatile device",
    "HBM", "HBM2", "DDR5", "LPDDR5", "HBM3",
};

const char* const kPortTypes[] = {
    nullptr, "Parallel Port XT/AT Compatible", "Parallel Port PS/2", "Parallel Port ECP", "Parallel Port EPP",
    "Parallel Port ECP/EPP", "Serial Port XT/AT Compatible", "Serial Port 16450 Compatible",
    "Serial Port 16550 Compatible", "Serial Port 16550A Compatible", "SCSI Port", "MIDI Port", "Joy Stick Port",
    "Keyboard Port", "Mouse Port", "SSA SCSI", "USB", "FireWire (IEEE P1394)", "PCMCIA Type I", "PCMCIA Type II",
    "PCMCIA Type III", "Cardbus", "Access Bus Port", "SCSI II", "SCSI Wide", nullptr, nullptr, nullptr,
    "Video Port", "Audio Port", "Modem Port", "Network Port", "SATA", "SAS", "MFDP", "Thunderbolt",
};

template <size_t N>
const char* Lookup(const char* const (&names)[N], uint64_t number) {
  return number < N ? names[number] : nullptr;
}

}  // namespace

const char* ChassisTypeName(uint64_t type) { return Lookup(kChassisTypes, type); }
const char* MemoryTypeName(uint8_t type) { return Lookup(kMemoryTypes, type); }

const char* PortTypeName(uint8_t type) {
  if (type == 0xFF) return "Other";
  return Lookup(kPortTypes, type);
}

const char* SlotTypeName(uint8_t type) {
  static const char* const kLow[] = {
      nullptr, "Other", "Unknown", "ISA", "MCA", "EISA", "PCI", "PC Card (PCMCIA)", "VL-VESA", "Proprietary",
      "Processor Card Slot", "Proprietary Memory Card Slot", "I/O Riser Card Slot", "NuBus", "PCI - 66MHz Capable",
      "AGP", "AGP 2X", "AGP 4X", "PCI-X", "AGP 8X", "M.2 Socket 1-DP (Mechanical Key A)",
      "M.2 Socket 1-SD (Mechanical Key E)", "M.2 Socket 2 (Mechanical Key B)", "M.2 Socket 3 (Mechanical Key M)",
      "MXM Type I", "MXM Type II", "MXM Type III (standard connector)", "MXM Type III (HE connector)",
      "MXM Type IV", "MXM 3.0 Type A", "MXM 3.0 Type B", "PCI Express Gen 2 SFF-8639 (U.2)",
      "PCI Express Gen 3 SFF-8639 (U.2)", "PCI Express Mini 52-pin with bottom-side keep-outs",
      "PCI Express Mini 52-pin without bottom-side keep-outs", "PCI Express Mini 76-pin",
      "PCI Express Gen 4 SFF-8639 (U.2)", "PCI Express Gen 5 SFF-8639 (U.2)", "OCP NIC 3.0 Small Form Factor (SFF)",
      "OCP NIC 3.0 Large Form Factor (LFF)", "OCP NIC Prior to 3.0"};
  if (type < std::size(kLow)) return kLow[type];
  // 0xA5 on: PCI Express by generation and width.
  static const char* const kExpress[] = {
      "PCI Express", "PCI Express x1", "PCI Express x2", "PCI Express x4", "PCI Express x8", "PCI Express x16",
      "PCI Express Gen 2", "PCI Express Gen 2 x1", "PCI Express Gen 2 x2", "PCI Express Gen 2 x4",
      "PCI Express Gen 2 x8", "PCI Express Gen 2 x16", "PCI Express Gen 3", "PCI Express Gen 3 x1",
      "PCI Express Gen 3 x2", "PCI Express Gen 3 x4", "PCI Express Gen 3 x8", "PCI Express Gen 3 x16", nullptr,
      "PCI Express Gen 4", "PCI Express Gen 4 x1", "PCI Express Gen 4 x2", "PCI Express Gen 4 x4",
      "PCI Express Gen 4 x8", "PCI Express Gen 4 x16", "PCI Express Gen 5", "PCI Express Gen 5 x1",
      "PCI Express Gen 5 x2", "PCI Express Gen 5 x4", "PCI Express Gen 5 x8", "PCI Express Gen 5 x16"};
  if (type >= 0xA5 && type - 0xA5 < static_cast<int>(std::size(kExpress))) return kExpress[type - 0xA5];
  return nullptr;
}

}  // namespace ztq::maker::live
