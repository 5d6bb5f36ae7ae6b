#include "maker/live/drives/drive_health.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "maker/live/drives/run_command.h"
#include "maker/live/rootsources/root_sources.h"

namespace ztq::maker::live {
namespace {

// smartctl's report of one drive is a few tens of KB.
constexpr size_t kMaxReportBytes = 4u << 20;

// The program to run, or nothing with the reason.
std::optional<std::string> Smartctl(const Probe& probe, std::string* why) {
  const char* named = std::getenv("ZTQ_SMARTCTL");
  if (named != nullptr && *named != '\0') return std::string(named);
  if (probe.Below("/") != std::filesystem::path("/")) {
    *why = "not asked for a root other than / (ZTQ_SMARTCTL names no program)";
    return std::nullopt;
  }
  for (const char* path : {"/usr/sbin/smartctl", "/sbin/smartctl", "/usr/local/sbin/smartctl"}) {
    std::error_code failure;
    if (std::filesystem::exists(path, failure)) return std::string(path);
  }
  *why = "smartctl is not installed (smartmontools)";
  return std::nullopt;
}

std::chrono::milliseconds Timeout() {
  const char* named = std::getenv("ZTQ_SMARTCTL_TIMEOUT");
  if (named != nullptr) {
    char* end = nullptr;
    double seconds = std::strtod(named, &end);
    if (end != named && *end == '\0' && seconds > 0 && seconds <= 600)
      return std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  }
  return std::chrono::seconds(10);
}

// The report of /dev/NAME, or nothing with `why` saying why (for a note).
std::optional<DriveHealth> Ask(Probe& probe, const std::string& program, const std::string& name, std::string* why) {
  std::string device = "/dev/" + name;
  // -n standby: a sleeping disk is not woken every period to be asked.
  CommandRun run = RunKept({program, "--json", "-a", "-n", "standby", device}, Timeout(), kMaxReportBytes,
                           std::chrono::seconds(kDriveHealthSeconds));
  if (!run.started) {
    *why = program + ": cannot be run; drive health of " + device + " left out";
    return std::nullopt;
  }
  if (run.timedOut) {
    *why = program + " " + device + ": no answer within " + std::to_string(Timeout().count()) +
           " ms; drive health left out";
    return std::nullopt;
  }
  if (RootSourceAccess* rootSources = probe.rootSources()) rootSources->KeepSmartctl(name, run.out);
  std::string error;
  std::optional<DriveHealth> health = ParseSmartReport(run.out, &error);
  // A device it may not open: root may.
  bool denied = error.find("Permission denied") != std::string::npos ||
                error.find("Operation not permitted") != std::string::npos;
  if (!health)
    *why = program + " " + device + ": " + error + (denied ? " (readable by root only)" : "") +
           "; drive health left out";
  return health;
}

// The report ztq-healthwatch published for /dev/NAME, when there is one.
std::optional<DriveHealth> AskPublished(Probe& probe, const std::string& name) {
  RootSourceAccess* rootSources = probe.rootSources();
  const std::string* report = rootSources ? rootSources->Smartctl(probe, name) : nullptr;
  if (report == nullptr) return std::nullopt;
  std::string error;
  std::optional<DriveHealth> health = ParseSmartReport(*report, &error);
  probe.Note("smartctl /dev/" + name + ": " + (health ? "" : error + "; drive health left out, as ") + "read from " +
             rootSources->Origin());
  return health;
}

}  // namespace

bool IsDiskName(const std::string& name) {
  static const std::regex disk("^(sd[a-z]{1,4}|nvme[0-9]{1,3}n[0-9]{1,3})$");
  return std::regex_match(name, disk);
}

std::optional<DriveHealth> ReadDriveHealth(Probe& probe, const std::string& name) {
  if (!IsDiskName(name)) return std::nullopt;
  std::string why;
  std::optional<std::string> program = Smartctl(probe, &why);
  std::optional<DriveHealth> health;
  if (program)
    health = Ask(probe, *program, name, &why);
  else
    why = "drive health: " + why + "; left out";
  if (health) return health;
  // What only root may ask: the watcher's answer, when it published one.
  bool published = probe.rootSources() && probe.rootSources()->Smartctl(probe, name);
  if (published) return AskPublished(probe, name);
  probe.Note(why);
  return std::nullopt;
}

void AddDriveStatistics(const DriveHealth& health, Fields& fields) {
  fields.U32If(65, health.rpm).U32If(69, health.hours).U8If(73, NonNegative(health.temperature))
      .U8If(74, NonNegative(health.temperatureLimit));
}

void ForgetDriveHealth() { ForgetKeptRuns(); }

}  // namespace ztq::maker::live
