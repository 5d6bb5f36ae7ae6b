// The names the SMBIOS standard (DMTF DSP0134) gives the numbers of its
// structures: nothing for a number without a name here.
#pragma once

#include <cstdint>

namespace ztq::maker::live {

const char* ChassisTypeName(uint64_t type);    // type 3, byte 05h ("Desktop", "Mini Tower")
const char* MemoryTypeName(uint8_t type);      // type 17, byte 12h ("DDR4")
const char* SlotTypeName(uint8_t type);        // type 9, byte 05h ("PCI Express Gen 3 x16")
const char* PortTypeName(uint8_t type);        // type 8, byte 08h ("USB", "Serial Port 16550A Compatible")

}  // namespace ztq::maker::live
