// EDAC's memory controllers: /sys/devices/system/edac/mc/mcN with the
// counts of corrected (ce_count) and uncorrected (ue_count) errors.
#include <algorithm>
#include <cctype>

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

namespace {

std::string Lower(const std::string& text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::vector<EdacModule> ReadEdacModules(Probe& probe) {
  std::vector<EdacModule> modules;
  std::filesystem::path edac = probe.Below("/sys/devices/system/edac/mc");
  for (const std::string& mc : probe.List(edac)) {
    if (mc.rfind("mc", 0) != 0) continue;
    for (const std::string& dimm : probe.List(edac / mc)) {
      if (dimm.rfind("dimm", 0) != 0 && dimm.rfind("rank", 0) != 0) continue;
      std::filesystem::path dir = edac / mc / dimm;
      std::optional<std::string> label = probe.ReadValue(dir / "dimm_label");
      if (!label) continue;
      modules.push_back({*label, probe.ReadNumber(dir / "dimm_ce_count").value_or(0),
                         probe.ReadNumber(dir / "dimm_ue_count").value_or(0)});
    }
  }
  return modules;
}

const EdacModule* ModuleOfLocator(const std::vector<EdacModule>& modules, const std::string& locator,
                                  const std::string& bank) {
  const EdacModule* found = nullptr;
  std::string device = Lower(locator), group = Lower(bank);
  if (device.empty()) return nullptr;
  for (const EdacModule& module : modules) {
    std::string label = Lower(module.label);
    bool same = EndsWith(label, device) ||
                (!group.empty() && label.find(device) != std::string::npos && label.find(group) != std::string::npos);
    if (!same) continue;
    if (found != nullptr) return nullptr;  // two would be a guess
    found = &module;
  }
  return found;
}

}  // namespace ztq::maker::live
