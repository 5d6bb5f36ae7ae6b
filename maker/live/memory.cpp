// Record 17, the memory total, from /proc/meminfo's MemTotal: offset 0 in
// KB, offset 4 in MB.
#include <sstream>

#include "maker/hci_records.h"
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
    probe.Note("/proc/meminfo: cannot be read; record 17 (memory total) left out");
    return;
  }
  std::optional<uint64_t> kilobytes = MeminfoKb(*text, "MemTotal");
  if (!kilobytes) {
    probe.Note("/proc/meminfo: no MemTotal; record 17 (memory total) left out");
    return;
  }
  Fields fields;
  fields.U32If(0, kilobytes).U32If(4, *kilobytes / 1024);
  records[RecordMember(kMemoryRecord)] = Json{{"note", "memory total, from /proc/meminfo"}, {"fields", fields.json()}};
}

}  // namespace ztq::maker::live
