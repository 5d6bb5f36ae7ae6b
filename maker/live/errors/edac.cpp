// EDAC's memory controllers: /sys/devices/system/edac/mc/mcN with the
// counts of corrected (ce_count) and uncorrected (ue_count) errors.
#include <algorithm>

#include "maker/live/errors/hardware_errors.h"

namespace ztq::maker::live {

std::vector<ErrorEntry> ReadEdacErrors(Probe& probe) {
  std::vector<ErrorEntry> entries;
  std::filesystem::path edac = probe.Below("/sys/devices/system/edac/mc");
  if (!probe.IsDirectory(edac)) return entries;
  std::vector<std::pair<long, std::string>> controllers;
  for (const std::string& name : probe.List(edac)) {
    std::optional<uint64_t> number = name.size() > 2 && name.rfind("mc", 0) == 0 ? ParseNumber(name.substr(2)) : std::nullopt;
    if (number && *number < 1000 && name.substr(2).find_first_not_of("0123456789") == std::string::npos)
      controllers.emplace_back(static_cast<long>(*number), name);
  }
  std::sort(controllers.begin(), controllers.end());
  for (const auto& [number, name] : controllers) {
    std::filesystem::path mc = edac / name;
    uint64_t corrected = probe.ReadNumber(mc / "ce_count").value_or(0);
    uint64_t uncorrected = probe.ReadNumber(mc / "ue_count").value_or(0);
    if (corrected + uncorrected == 0) continue;
    ErrorEntry entry;
    entry.description = std::to_string(corrected) + " corrected, " + std::to_string(uncorrected) +
                        " uncorrected memory errors";
    entry.source = "EDAC " + name;
    if (std::optional<std::string> driver = probe.ReadValue(mc / "mc_name")) entry.source += " (" + *driver + ")";
    entry.category = "Memory";
    entry.state = "Logged";
    entry.count = static_cast<uint32_t>(std::min<uint64_t>(corrected + uncorrected, UINT32_MAX));
    entry.kind = 1;
    entry.severity = uncorrected > 0 ? 4 : 3;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace ztq::maker::live
