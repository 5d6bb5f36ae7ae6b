// Builds SMBIOS tables as /sys/firmware/dmi/tables/DMI holds them (DMTF
// DSP0134): structures of a type, a formatted area and strings, and the
// end-of-table structure; also broken ones, to show what a malformed table
// does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ztq::test {

class SmbiosStructureBuilder {
 public:
  SmbiosStructureBuilder(uint8_t type, uint8_t length, uint16_t handle);
  SmbiosStructureBuilder& Byte(size_t at, uint8_t value);
  SmbiosStructureBuilder& Word(size_t at, uint16_t value);
  SmbiosStructureBuilder& Dword(size_t at, uint32_t value);
  // A string: the byte at `at` names it by its number in the set.
  SmbiosStructureBuilder& String(size_t at, const std::string& text);
  // The bytes: header, formatted area, strings and the set's end.
  std::string Bytes() const;

 private:
  std::vector<uint8_t> formatted_;
  std::vector<std::string> strings_;
};

class SmbiosBuilder {
 public:
  SmbiosStructureBuilder& Add(uint8_t type, uint8_t length);
  // A memory device (type 17, of SMBIOS 3.3's length): `megabytes` 0 for an empty socket.
  SmbiosStructureBuilder& MemoryDevice(const std::string& locator, uint32_t megabytes, uint8_t memoryType,
                                       uint16_t speed, const std::string& partNumber);
  // A processor socket (type 4), populated or not.
  SmbiosStructureBuilder& ProcessorSocket(const std::string& socket, bool populated, uint8_t upgrade);
  // A system slot (type 9).
  SmbiosStructureBuilder& SystemSlot(const std::string& designation, uint8_t slotType, uint8_t usage, uint16_t id);
  // A port connector (type 8).
  SmbiosStructureBuilder& PortConnector(const std::string& internal, const std::string& external, uint8_t portType);
  // A chassis (type 3).
  SmbiosStructureBuilder& Chassis(uint8_t chassisType, uint8_t thermalState);
  // Every structure, then the end of the table (type 127).
  std::string Bytes() const;

 private:
  std::vector<SmbiosStructureBuilder> structures_;
};

// The table of the desktop fixture machine (tests/maker/live/fixtures/desktop).
std::string DesktopSmbiosTable();

}  // namespace ztq::test
