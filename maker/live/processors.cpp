// Record 0, the processors, from /proc/cpuinfo: one instance per physical
// processor (package), the first four of them in the order the file lists
// them. Each logical processor of /proc/cpuinfo belongs to the package its
// "physical id" names; one without a "physical id" is a package of its own.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "maker/live/probe_parts.h"

namespace ztq::maker::live {
namespace {

constexpr size_t kProcessorInstances = 4;

using CpuEntry = std::map<std::string, std::string>;

// The blocks of /proc/cpuinfo, one per logical processor, as "key: value".
std::vector<CpuEntry> CpuEntries(const std::string& text) {
  std::vector<CpuEntry> entries(1);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (Trim(line).empty()) {
      if (!entries.back().empty()) entries.emplace_back();
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = Trim(line.substr(0, colon));
    if (key == "processor" && entries.back().count("processor") != 0) entries.emplace_back();
    entries.back()[key] = Trim(line.substr(colon + 1));
  }
  if (entries.back().empty()) entries.pop_back();
  return entries;
}

std::optional<std::string> Value(const CpuEntry& entry, const char* key) {
  auto found = entry.find(key);
  if (found == entry.end() || found->second.empty()) return std::nullopt;
  return found->second;
}

std::optional<uint64_t> Number(const CpuEntry& entry, const char* key) {
  std::optional<std::string> value = Value(entry, key);
  return value ? ParseNumber(*value) : std::nullopt;
}

// The processor's rated speed in MHz: cpufreq's highest frequency where the
// kernel has cpufreq (steady while the clock scales), else "cpu MHz".
std::optional<uint64_t> SpeedMhz(Probe& probe, const CpuEntry& entry) {
  if (std::optional<std::string> cpu = Value(entry, "processor")) {
    if (std::optional<uint64_t> khz =
            probe.ReadNumber(probe.Below("/sys/devices/system/cpu/cpu" + *cpu + "/cpufreq/cpuinfo_max_freq")))
      return (*khz + 500) / 1000;
  }
  std::optional<std::string> mhz = Value(entry, "cpu MHz");
  if (!mhz) return std::nullopt;
  char* end = nullptr;
  double value = std::strtod(mhz->c_str(), &end);
  if (end == mhz->c_str() || !std::isfinite(value) || value < 0 || value > 4.0e9) return std::nullopt;
  return static_cast<uint64_t>(std::llround(value));
}

}  // namespace

void ProbeProcessors(Probe& probe, Json& records) {
  std::optional<std::string> text = probe.ReadFile(probe.Below("/proc/cpuinfo"));
  if (!text) {
    probe.Note("/proc/cpuinfo: cannot be read; record 0 (processors) left out");
    return;
  }
  // The first logical processor of each package, in the file's order.
  std::vector<CpuEntry> packages;
  std::vector<std::string> seen;
  for (const CpuEntry& entry : CpuEntries(*text)) {
    std::optional<std::string> package = Value(entry, "physical id");
    if (package) {
      if (std::find(seen.begin(), seen.end(), *package) != seen.end()) continue;
      seen.push_back(*package);
    }
    packages.push_back(entry);
  }
  if (packages.empty()) {
    probe.Note("/proc/cpuinfo: lists no processor; record 0 (processors) left out");
    return;
  }
  if (packages.size() > kProcessorInstances)
    probe.Note("/proc/cpuinfo: " + std::to_string(packages.size()) + " processors; record 0 holds the first " +
               std::to_string(kProcessorInstances));
  Json instances = Json::array();
  for (size_t n = 0; n < packages.size() && n < kProcessorInstances; ++n) {
    const CpuEntry& cpu = packages[n];
    Fields fields;
    fields.U32If(0, Number(cpu, "cpu family"))
        .U8If(4, Number(cpu, "stepping"))
        .U8(5, n)
        .U32If(6, SpeedMhz(probe, cpu))
        .Text(10, 128, Value(cpu, "model name"))
        .Text(140, 81, Value(cpu, "vendor_id"));
    instances.push_back(Instance(n, fields));
  }
  records["0"] = Json{{"note", "processors, from /proc/cpuinfo"}, {"instances", instances}};
}

}  // namespace ztq::maker::live
