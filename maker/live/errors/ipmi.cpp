// The IPMI BMC through ipmitool: `mc info` ("Name : value" lines) and
// `sel elist` ("id | date | time | sensor | event | direction" lines).
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "maker/live/drives/run_command.h"
#include "maker/live/errors/hardware_errors.h"
#include "maker/live/rootsources/root_sources.h"

namespace ztq::maker::live {
namespace {

constexpr size_t kMaxOutputBytes = 4u << 20;
constexpr std::chrono::seconds kIpmiTimeout{15};
constexpr std::chrono::seconds kKeptFor{60};

std::vector<std::string> SplitBars(const std::string& line) {
  std::vector<std::string> parts;
  std::stringstream in(line);
  std::string part;
  while (std::getline(in, part, '|')) parts.push_back(Trim(part));
  return parts;
}

// Severity of a SEL event by its words: uncorrectable and critical ones fail.
uint8_t EventSeverity(const std::string& event) {
  std::string lower;
  for (char c : event) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"uncorrectable", "critical", "non-recoverable", "failure", "fault"})
    if (lower.find(word) != std::string::npos) return 4;
  return 3;
}

std::string Category(const std::string& sensor) {
  if (sensor.rfind("Memory", 0) == 0) return "Memory";
  if (sensor.rfind("Processor", 0) == 0 || sensor.rfind("CPU", 0) == 0) return "Processor";
  return "Management controller";
}

}  // namespace

BmcReading ParseMcInfo(const std::string& text) {
  BmcReading bmc;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = Trim(line.substr(0, colon)), value = Trim(line.substr(colon + 1));
    if (value.empty()) continue;
    if (name == "Firmware Revision") bmc.firmware = value;
    if (name == "Manufacturer Name") bmc.manufacturer = value;
    if (name == "Product Name") bmc.product = value;
    if (name == "Device ID") bmc.deviceId = value;
  }
  return bmc;
}

std::vector<ErrorEntry> ParseSelList(const std::string& text) {
  std::vector<ErrorEntry> log;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> parts = SplitBars(line);
    if (parts.size() < 5 || parts[0].empty() || !ParseNumber("0x" + parts[0])) continue;
    ErrorEntry entry;
    entry.description = parts[4];
    entry.source = "BMC event log #" + parts[0] + (parts[3].empty() ? "" : " " + parts[3]);
    entry.category = Category(parts[3]);
    entry.state = parts.size() > 5 && !parts[5].empty() ? parts[5] : "Logged";
    entry.count = 1;
    entry.kind = 3;
    entry.severity = EventSeverity(parts[4]);
    if (parts[1].size() == 10 && parts[2].size() == 8) entry.when = parts[1] + " " + parts[2];
    log.insert(log.begin(), std::move(entry));
  }
  return log;
}

namespace {

// The BMC as ztq-healthwatch read it, when the probe cannot ask it itself;
// `why` is the note to make when there is no published answer either.
std::optional<BmcReading> PublishedBmc(Probe& probe, const std::string& why) {
  RootSourceAccess* rootSources = probe.rootSources();
  const std::string* info = rootSources ? rootSources->Ipmitool(probe, "mc info") : nullptr;
  if (info == nullptr) {
    probe.Note(why);
    return std::nullopt;
  }
  BmcReading bmc = ParseMcInfo(*info);
  if (const std::string* sel = rootSources->Ipmitool(probe, "sel elist")) bmc.log = ParseSelList(*sel);
  probe.Note("management controller: ipmitool is for root only; read from " + rootSources->Origin());
  return bmc;
}

}  // namespace

std::optional<BmcReading> ReadBmc(Probe& probe) {
  bool device = false;
  for (const char* node : {"/dev/ipmi0", "/dev/ipmi/0", "/dev/ipmidev/0"}) {
    std::error_code failure;
    device = device || std::filesystem::exists(probe.Below(node), failure);
  }
  if (!device) return std::nullopt;  // no BMC: nothing to say
  std::string program;
  if (const char* named = std::getenv("ZTQ_IPMITOOL"); named != nullptr && *named != '\0') {
    program = named;
  } else if (probe.Below("/") != std::filesystem::path("/")) {
    return PublishedBmc(probe, "management controller: not asked for a root other than / (ZTQ_IPMITOOL names no "
                               "program); records 34 and 42 (controller and its event log) left out");
  } else {
    for (const char* path : {"/usr/bin/ipmitool", "/usr/sbin/ipmitool"}) {
      std::error_code failure;
      if (std::filesystem::exists(path, failure)) {
        program = path;
        break;
      }
    }
    if (program.empty())
      return PublishedBmc(probe, "management controller: ipmitool is not installed; records 34 and 42 (controller "
                                 "and its event log) left out");
  }
  CommandRun info = RunKept({program, "mc", "info"}, kIpmiTimeout, kMaxOutputBytes, kKeptFor);
  if (!info.started || info.timedOut || info.status != 0)
    return PublishedBmc(probe, program + " mc info: " + (info.timedOut ? "no answer" : "failed") +
                                   " (/dev/ipmi0 is for root only); record 34 (management controller) left out");
  RootSourceAccess* rootSources = probe.rootSources();
  if (rootSources) rootSources->KeepIpmitool("mc info", info.out);
  BmcReading bmc = ParseMcInfo(info.out);
  CommandRun sel = RunKept({program, "sel", "elist"}, kIpmiTimeout, kMaxOutputBytes, kKeptFor);
  if (sel.started && !sel.timedOut && sel.status == 0) {
    if (rootSources) rootSources->KeepIpmitool("sel elist", sel.out);
    bmc.log = ParseSelList(sel.out);
  } else {
    probe.Note(program + " sel elist: failed; the controller's event log left out");
  }
  return bmc;
}

}  // namespace ztq::maker::live
