// The one machine of the process: read from the profile at first use by
// either stand-in, kept until ForgetMachine. Machines read from a profile are
// never freed while the process runs, so a tree or record pointer handed out
// earlier stays valid after a reload; of the live machines, the last
// kKeptLiveMachines are kept (below).
//
// Live mode (ZTQ_HARDWARE=live): the machine is probed from /proc and /sys
// (below $ZTQ_HARDWARE_ROOT, "/" by default) at first use, and probed again
// at the first use after kLiveRefresh has passed. A probe that finds the
// machine as a kept one already describes it reuses that one; since sensor
// readings make most probes new, only the last kKeptLiveMachines are kept.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "maker/live/live_probe.h"
#include "maker/profile.h"
#include "maker/test_control.h"

namespace ztq::maker {
namespace {

constexpr std::uintmax_t kMaxProfileBytes = 16u << 20;

// How long a probe of the live machine stands before the next use probes
// again. Hardware that comes and goes (a USB stick, a disc) shows within it.
constexpr std::chrono::seconds kLiveRefresh{60};
// Live machines kept, newest last. The agent fetches trees and records afresh
// on every call, so a pointer it holds outlives at most the call it was
// fetched in: eight probe periods are far beyond any call.
constexpr size_t kKeptLiveMachines = 8;

std::mutex loadLock;
std::atomic<const Machine*> current{nullptr};
// Steady-clock time (in its ticks) at which a live machine is due for a new
// probe; the largest value when the machine is not live.
std::atomic<int64_t> probeDue{INT64_MAX};

// Every machine read in this process, kept to its end (deliberately never
// destroyed, so that detach-time calls after static destruction stay safe).
std::vector<std::unique_ptr<Machine>>& KeptMachines() {
  static auto* kept = new std::vector<std::unique_ptr<Machine>>();
  return *kept;
}

// The profile text each live machine was read from, by machine; and what the
// last probe said about the sources it could not read.
std::vector<std::pair<const Machine*, std::string>>& LiveTexts() {
  static auto* texts = new std::vector<std::pair<const Machine*, std::string>>();
  return *texts;
}
std::vector<std::string>& LastProbeNotes() {
  static auto* notes = new std::vector<std::string>();
  return *notes;
}

int64_t Now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

bool ProbeIsDue() {
  int64_t due = probeDue.load(std::memory_order_relaxed);
  return due != INT64_MAX && Now() >= due;
}

void Report(const std::string& message) {
  std::fprintf(stderr, "ztq hardware profile: %s (the machine is empty)\n", message.c_str());
}

const char* NamedProfile() {
  const char* named = std::getenv("ZTQ_HARDWARE");
  return named != nullptr && *named != '\0' ? named : nullptr;
}

bool LiveMode() {
  const char* named = NamedProfile();
  return named != nullptr && std::string(named) == kLiveHardware;
}

std::string LiveRoot() {
  const char* root = std::getenv("ZTQ_HARDWARE_ROOT");
  return root != nullptr && *root != '\0' ? root : "/";
}

// Probes the live machine: a kept machine when one was read from the same
// text, else a new one (kept from here on). Sources the probe could not read
// are reported when they differ from the last probe's.
const Machine* ProbeMachine() {
  LiveProbe probe = ProbeLiveMachine(LiveRoot());
  if (probe.notes != LastProbeNotes()) {
    for (const std::string& note : probe.notes) std::fprintf(stderr, "ztq hardware probe: %s\n", note.c_str());
    LastProbeNotes() = probe.notes;
  }
  for (const auto& [machine, text] : LiveTexts())
    if (text == probe.profile) return machine;
  std::string error;
  std::unique_ptr<Machine> machine = ReadProfile(probe.profile, "live machine", &error);
  if (machine == nullptr) {
    Report(error);
    machine = std::make_unique<Machine>();
  }
  KeptMachines().push_back(std::move(machine));
  LiveTexts().emplace_back(KeptMachines().back().get(), probe.profile);
  const Machine* probed = KeptMachines().back().get();
  // The oldest go first; the machine answering now and the new one stay.
  const Machine* answering = current.load(std::memory_order_relaxed);
  for (auto it = LiveTexts().begin(); LiveTexts().size() > kKeptLiveMachines && it != LiveTexts().end();) {
    const Machine* oldest = it->first;
    if (oldest == answering || oldest == probed) {
      ++it;
      continue;
    }
    it = LiveTexts().erase(it);
    std::erase_if(KeptMachines(), [&](const std::unique_ptr<Machine>& kept) { return kept.get() == oldest; });
  }
  return probed;
}

std::unique_ptr<Machine> LoadMachine() {
  std::string path = ProfilePath();
  if (path.empty()) return std::make_unique<Machine>();
  std::error_code failure;
  auto status = std::filesystem::status(path, failure);
  if (!std::filesystem::exists(status)) {
    // The default profile may well be absent; a named one is meant to be there.
    if (NamedProfile() != nullptr) Report(path + ": no such file");
    return std::make_unique<Machine>();
  }
  if (!std::filesystem::is_regular_file(status)) {
    Report(path + ": not a file");
    return std::make_unique<Machine>();
  }
  std::uintmax_t size = std::filesystem::file_size(path, failure);
  if (failure) {
    Report(path + ": cannot be read (" + failure.message() + ")");
    return std::make_unique<Machine>();
  }
  if (size > kMaxProfileBytes) {
    Report(path + ": " + std::to_string(size) + " bytes, more than a profile may have (16 MiB)");
    return std::make_unique<Machine>();
  }
  // Read in one piece, into a text of the file's size: one copy of it in memory.
  std::ifstream in(path, std::ios::binary);
  std::string text(static_cast<size_t>(size), '\0');
  if (in) in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (!in || in.bad() || in.gcount() != static_cast<std::streamsize>(text.size()) || in.peek() != EOF) {
    Report(path + ": cannot be read" + (in.peek() != EOF ? " (it changed while it was read)" : ""));
    return std::make_unique<Machine>();
  }
  std::string error;
  std::unique_ptr<Machine> machine = ReadProfile(text, path, &error);
  if (machine != nullptr) return machine;
  Report(error);
  return std::make_unique<Machine>();
}

}  // namespace

std::string ProfilePath() {
  if (LiveMode()) return {};
  if (const char* named = NamedProfile()) return named;
  return DefaultProfilePath();
}

namespace {

// The first use, a reload, or a live machine's next probe: under the lock.
[[gnu::noinline]] const Machine& LoadCurrentMachine() {
  std::lock_guard<std::mutex> guard(loadLock);
  const Machine* machine = current.load(std::memory_order_relaxed);
  if (machine != nullptr && !ProbeIsDue()) return *machine;
  try {
    if (LiveMode()) {
      machine = ProbeMachine();
      probeDue.store(Now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(kLiveRefresh).count(),
                     std::memory_order_relaxed);
    } else {
      KeptMachines().push_back(LoadMachine());
      machine = KeptMachines().back().get();
      probeDue.store(INT64_MAX, std::memory_order_relaxed);
    }
    current.store(machine, std::memory_order_release);
    return *machine;
  } catch (const std::exception& failure) {
    // Out of memory or the like: an empty machine for this call, and the next
    // call tries again.
    Report(std::string("cannot be loaded: ") + failure.what());
    static const Machine empty;
    return empty;
  }
}

}  // namespace

// Every read of the stand-ins asks for the machine: the one at hand costs a
// load and a comparison, with the loading path in a function of its own.
const Machine& CurrentMachine() {
  const Machine* machine = current.load(std::memory_order_acquire);
  if (machine != nullptr && !ProbeIsDue()) return *machine;
  return LoadCurrentMachine();
}

void ForgetMachine() {
  std::lock_guard<std::mutex> guard(loadLock);
  current.store(nullptr, std::memory_order_release);
  LastProbeNotes().clear();
}

}  // namespace ztq::maker

#ifdef ZTQ_TEST_HOOKS
extern "C" void ZtqTestReloadHardware(void) { ztq::maker::ForgetMachine(); }

extern "C" void ZtqTestExpireHardwareProbe(void) {
  int64_t due = ztq::maker::probeDue.load(std::memory_order_relaxed);
  if (due != INT64_MAX) ztq::maker::probeDue.store(INT64_MIN, std::memory_order_relaxed);
}

extern "C" long ZtqTestKeptLiveMachines(void) {
  std::lock_guard<std::mutex> guard(ztq::maker::loadLock);
  return static_cast<long>(ztq::maker::LiveTexts().size());
}
#endif
