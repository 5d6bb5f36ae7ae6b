// ztq-healthwatch: watches the live machine (sensors, chassis hood, drive
// health, hardware errors) and raises the agent's events when something
// changes, through SnmpExtensionNotify as any producer of events does; the
// SNMP service turns them into traps. It runs in the service's producers'
// group (the unit ztq-healthwatch.service). After each look it publishes
// what it read of the root-only sources (SMBIOS table, smartctl, ipmitool)
// in the prefix, for the unprivileged service's own probe
// (root_sources_publisher.h).
//
// Exit status: 0 stopped by SIGTERM or SIGINT, or --once done; 1 the state
// file could not be written; 2 the command line was wrong.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "agent/ztqagent.h"
#include "common/version.h"
#include "maker/live/live_probe.h"
#include "platform/prefix/prefix.h"
#include "tools/healthwatch/health_state.h"
#include "tools/healthwatch/root_sources_publisher.h"

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// The event ring holds 10 events and the text ring 4 texts: a short pause
// between events lets the service drain them when many change at once.
constexpr std::chrono::milliseconds kBetweenEvents{100};

const char kUsageText[] =
    "Usage: ztq-healthwatch [--period SECONDS] [--once] [--state FILE] [--root DIR] [--prefix DIR]\n"
    "\n"
    "Watches this machine's sensors, chassis hood, drive health and hardware errors,\n"
    "and raises the agent's events (traps through the SNMP service) when they change.\n"
    "  --period SECONDS  how often to look (default 60, at least 1)\n"
    "  --once            look once, raise what changed since the state file, and exit\n"
    "  --state FILE      keep what was seen in FILE, so that a restart raises nothing twice\n"
    "                    (without it, the first look is the baseline and raises nothing)\n"
    "  --root DIR        read DIR/proc and DIR/sys instead of the machine's (a copy or a test tree)\n"
    "  --prefix DIR      the machine (prefix) of the SNMP service instead of $ZTQ_PREFIX\n"
    "  --version         show the version\n";

volatile sig_atomic_t stopping = 0;
void Stop(int) { stopping = 1; }

void Log(const std::string& line) { std::fprintf(stderr, "ztq-healthwatch: %s\n", line.c_str()); }

bool ParsePeriod(const std::string& text, int* seconds) {
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 1 || value > 86400) return false;
  *seconds = static_cast<int>(value);
  return true;
}

std::optional<ztq::healthwatch::HealthState> ReadState(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  std::optional<ztq::healthwatch::HealthState> state = ztq::healthwatch::LoadState(text.str());
  if (!state) Log(file + ": not a state this program wrote; starting from a new baseline");
  return state;
}

bool WriteState(const std::string& file, const ztq::healthwatch::HealthState& state) {
  std::string temporary = file + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << ztq::healthwatch::SaveState(state);
    if (!out) {
      Log(temporary + ": cannot be written");
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), file.c_str()) != 0) {
    Log(file + ": cannot be replaced");
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

// Raises the events; the items whose event did not reach the service.
std::vector<std::string> Raise(const std::vector<ztq::healthwatch::HealthEvent>& events) {
  std::vector<std::string> undelivered;
  for (size_t i = 0; i < events.size(); ++i) {
    const ztq::healthwatch::HealthEvent& event = events[i];
    if (i > 0) std::this_thread::sleep_for(kBetweenEvents);
    DWORD_PTR parameter = event.type == 12 ? reinterpret_cast<DWORD_PTR>(event.text.c_str()) : event.parameter;
    if (SnmpExtensionNotify(event.type, parameter)) {
      Log("event " + std::to_string(event.type) + " raised: " + event.text);
    } else {
      Log("event " + std::to_string(event.type) + " not delivered (is the SNMP service running?): " + event.text);
      undelivered.push_back(event.item);
    }
  }
  return undelivered;
}

}  // namespace

int main(int argc, char** argv) {
  int period = 60;
  bool once = false;
  std::string stateFile, root = "/", prefix;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool valued = arg == "--period" || arg == "--state" || arg == "--root" || arg == "--prefix";
    if (valued && i + 1 >= argc) {
      std::fprintf(stderr, "ztq-healthwatch: %s needs a value\n%s", arg.c_str(), kUsageText);
      return kUsage;
    }
    if (arg == "--period") {
      if (!ParsePeriod(argv[++i], &period)) {
        std::fprintf(stderr, "ztq-healthwatch: --period takes whole seconds from 1 to 86400, not \"%s\"\n", argv[i]);
        return kUsage;
      }
    } else if (arg == "--state") {
      stateFile = argv[++i];
    } else if (arg == "--root") {
      root = argv[++i];
    } else if (arg == "--prefix") {
      prefix = argv[++i];
    } else if (arg == "--once") {
      once = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsageText, stdout);
      return kDone;
    } else if (arg == "--version") {
      std::printf("%s\n", ztq::VersionLine("ztq-healthwatch").c_str());
      return kDone;
    } else {
      std::fprintf(stderr, "ztq-healthwatch: unknown argument \"%s\"\n%s", arg.c_str(), kUsageText);
      return kUsage;
    }
  }
  if (root.empty()) {
    std::fprintf(stderr, "ztq-healthwatch: --root needs a directory\n");
    return kUsage;
  }
  if (!prefix.empty()) setenv("ZTQ_PREFIX", prefix.c_str(), 1);
  struct sigaction action {};
  action.sa_handler = Stop;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  std::optional<ztq::healthwatch::HealthState> seen;
  if (!stateFile.empty()) seen = ReadState(stateFile);
  std::vector<std::string> lastNotes;
  std::string lastPublishError;
  if (!once) Log("watching " + root + " every " + std::to_string(period) + " s");
  ztq::maker::ProbeOptions options;
  options.keepRootSources = true;
  options.period = period;
  while (!stopping) {
    ztq::maker::LiveProbe probe = ztq::maker::ProbeLiveMachine(root, options);
    // What could not be read, once, and again only when it changes.
    if (probe.notes != lastNotes) {
      for (const std::string& note : probe.notes) Log(note);
      lastNotes = probe.notes;
    }
    // The service goes on without the copy: a failure is said, not fatal.
    std::string publishError;
    if (!ztq::healthwatch::PublishRootSources(ztq::platform::PrefixPath(), probe.rootSources, &publishError) &&
        publishError != lastPublishError)
      Log("the root-only sources not published: " + publishError);
    lastPublishError = publishError;
    ztq::healthwatch::HealthState now = ztq::healthwatch::StateOfProfile(probe.profile);
    if (seen) {
      std::vector<ztq::healthwatch::HealthEvent> events = ztq::healthwatch::Transitions(*seen, now);
      now = ztq::healthwatch::KeepUndelivered(*seen, now, Raise(events));
    } else {
      Log("baseline: " + std::to_string(now.sensors.size()) + " sensors, " + std::to_string(now.drives.size()) +
          " drives" + (now.hoodOpen ? std::string(", the hood ") + (*now.hoodOpen ? "open" : "closed") : ""));
      // What is wrong already is said, though no change raises it.
      for (const auto& [name, sensor] : now.sensors)
        if (sensor.condition == 3 || sensor.condition == 4)
          Log("baseline: sensor " + name + " is " + (sensor.condition == 3 ? "degraded" : "failed") + ": " +
              sensor.reading);
      for (const auto& [name, drive] : now.drives)
        if (drive.condition == 3 || drive.condition == 4)
          Log("baseline: drive " + name + " is " + (drive.condition == 3 ? "degraded" : "failed"));
    }
    seen = now;
    if (!stateFile.empty() && !WriteState(stateFile, now)) return kFailed;
    if (once) break;
    for (int slept = 0; slept < period * 10 && !stopping; ++slept)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return kDone;
}
