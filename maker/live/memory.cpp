// Record 17, the memory sizes, from /proc/meminfo: offset 0 the memory the
// system has (MemTotal, in KB), offset 4 its swap space (SwapTotal, in MB).
#include <sstream>

#include "maker/live/probe_parts.h"

namespace ztq::maker::live {
namespace {

// The value of "Name:   1234 kB" in KB.
std::optional<uint64_t> MeminfoKb(const std::string& text, const std::string& name) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, name.size() + 1, name + ":") != 0) continue;
    std::istringstream fields(line.substr(name.size() + 1));
    std::string number, unit;
    fields >> number >> unit;
    if (unit != "kB") return std::nullopt;
    return ParseNumber(number);
  }
  return std::nullopt;
}

}  // namespace

void ProbeMemory(Probe& probe, Json& records) {
  std::optional<std::string> text = probe.ReadFile(probe.Below("/proc/meminfo"));
  if (!text) {
    probe.Note("/proc/meminfo: cannot be read; record 17 (memory sizes) left out");
    return;
  }
  std::optional<uint64_t> memory = MeminfoKb(*text, "MemTotal");
  std::optional<uint64_t> swap = MeminfoKb(*text, "SwapTotal");
  if (swap) *swap /= 1024;
  Fields fields;
  fields.U32If(0, memory).U32If(4, swap);
  if (fields.empty()) {
    probe.Note("/proc/meminfo: no MemTotal or SwapTotal; record 17 (memory sizes) left out");
    return;
  }
  records["17"] = Json{{"note", "memory sizes, from /proc/meminfo"}, {"fields", fields.json()}};
}

}  // namespace ztq::maker::live
