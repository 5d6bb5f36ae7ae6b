// Hardware errors and the management controller: the memory controllers'
// error counts of EDAC (/sys/devices/system/edac/mc) and the IPMI BMC
// (ipmitool's `mc info` and `sel elist`), for the event records (42) and the
// management-controller record (34).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "maker/live/probe_support.h"

namespace ztq::maker::live {

// One source of errors, or one entry of the BMC's event log, as an event
// record shows it.
struct ErrorEntry {
  std::string description;  // "2 corrected, 0 uncorrected memory errors"
  std::string source;       // "EDAC mc0 (skx_edac)", "BMC event log #12"
  std::string category;     // "Memory", "Processor", "Management controller"
  std::string state;        // "Logged", "Asserted", "Deasserted"
  uint32_t count = 0;       // errors it stands for
  uint32_t kind = 0;        // 1 memory, 2 processor, 3 management controller's log
  uint8_t severity = 2;     // 2 none, 3 corrected or a warning, 4 uncorrected or critical
  std::optional<std::string> when;  // the BMC's "MM/DD/YYYY hh:mm:ss"
};

// The memory controllers with errors, in the order of their numbers.
std::vector<ErrorEntry> ReadEdacErrors(Probe& probe);

// The error counts of one memory module as EDAC labels it
// (mcN/dimmM/dimm_label, dimm_ce_count, dimm_ue_count).
struct EdacModule {
  std::string label;  // "CPU_SrcID#0_Ha#0_Chan#0_DIMM#0", or the firmware's locator
  uint64_t corrected = 0, uncorrected = 0;
};
std::vector<EdacModule> ReadEdacModules(Probe& probe);
// The module of `modules` that a memory device of the SMBIOS table is, by its
// locator and bank locator: a label that ends with the locator (letter case
// aside), or holds both. Nothing when none or more than one does.
const EdacModule* ModuleOfLocator(const std::vector<EdacModule>& modules, const std::string& locator,
                                  const std::string& bank);

struct BmcReading {
  std::optional<std::string> firmware, manufacturer, product, deviceId;
  std::vector<ErrorEntry> log;  // newest first
};

// `ipmitool mc info`'s text, and `ipmitool sel elist`'s.
BmcReading ParseMcInfo(const std::string& text);
std::vector<ErrorEntry> ParseSelList(const std::string& text);

// The BMC through ipmitool ($ZTQ_IPMITOOL, else /usr/bin/ipmitool or
// /usr/sbin/ipmitool), when /dev/ipmi0 (or /dev/ipmi/0, /dev/ipmidev/0) is
// there; as for smartctl, a root other than / is asked only of a program
// ZTQ_IPMITOOL names.
std::optional<BmcReading> ReadBmc(Probe& probe);

}  // namespace ztq::maker::live
