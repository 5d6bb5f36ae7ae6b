// Record 0, the processors, from /proc/cpuinfo: one instance per physical
// processor (package), the first four of them in the order the file lists
// them. Each logical processor of /proc/cpuinfo belongs to the package its
// "physical id" names; one without a "physical id" is a package of its own.
// Record 1, the caches of each, keyed (processor, level - 1), from the cache
// directories of the package's first processor.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "maker/hci_records.h"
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
  std::optional<std::string> cpu = Value(entry, "processor");
  bool decimal = cpu && !cpu->empty() && cpu->find_first_not_of("0123456789") == std::string::npos;
  if (decimal) {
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

// The caches the processor N sees, by level 1 to 3: their sizes in KB added
// up (a level-1 data and instruction cache make one level 1).
std::map<uint64_t, uint64_t> CacheSizes(Probe& probe, const std::string& cpu) {
  std::map<uint64_t, uint64_t> sizes;
  std::filesystem::path caches = probe.Below("/sys/devices/system/cpu/cpu" + cpu + "/cache");
  for (const std::string& name : probe.List(caches)) {
    if (name.rfind("index", 0) != 0) continue;
    std::optional<uint64_t> level = probe.ReadNumber(caches / name / "level");
    std::optional<std::string> size = probe.ReadValue(caches / name / "size");
    if (!level || *level < 1 || *level > 3 || !size || size->size() < 2 || size->back() != 'K') continue;
    std::optional<uint64_t> kilobytes = ParseNumber(size->substr(0, size->size() - 1));
    if (kilobytes) sizes[*level] += *kilobytes;
  }
  return sizes;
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
  Json instances = Json::array(), caches = Json::array();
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

    std::optional<std::string> number = Value(cpu, "processor");
    if (number && !number->empty() && number->find_first_not_of("0123456789") == std::string::npos)
      for (const auto& [level, kilobytes] : CacheSizes(probe, *number))
        caches.push_back(Instance(Json::array({n, level - 1}), Fields().U32If(0, kilobytes)));
  }
  records[RecordMember(kProcessorRecord)] = Json{{"note", "processors, from /proc/cpuinfo"}, {"instances", instances}};
  if (!caches.empty())
    records[RecordMember(kCacheRecord)] = Json{{"note", "caches of each processor by level, from /sys/devices/system/cpu"}, {"instances", caches}};
}

}  // namespace ztq::maker::live
