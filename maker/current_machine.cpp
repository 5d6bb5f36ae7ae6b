// The one machine of the process: read from the profile at first use by
// either stand-in, kept until ForgetMachine. Machines are never freed while
// the process runs, so a tree or record pointer handed out earlier stays
// valid after a reload.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "maker/profile.h"
#include "maker/test_control.h"

namespace ztq::maker {
namespace {

constexpr std::uintmax_t kMaxProfileBytes = 16u << 20;

std::mutex loadLock;
std::atomic<const Machine*> current{nullptr};

// Every machine read in this process, kept to its end (deliberately never
// destroyed, so that detach-time calls after static destruction stay safe).
std::vector<std::unique_ptr<Machine>>& KeptMachines() {
  static auto* kept = new std::vector<std::unique_ptr<Machine>>();
  return *kept;
}

void Report(const std::string& message) {
  std::fprintf(stderr, "ztq hardware profile: %s (the machine is empty)\n", message.c_str());
}

const char* NamedProfile() {
  const char* named = std::getenv("ZTQ_HARDWARE");
  return named != nullptr && *named != '\0' ? named : nullptr;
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
  if (!failure && size > kMaxProfileBytes) {
    Report(path + ": " + std::to_string(size) + " bytes, more than a profile may have (16 MiB)");
    return std::make_unique<Machine>();
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  if (!in || in.bad()) {
    Report(path + ": cannot be read");
    return std::make_unique<Machine>();
  }
  std::string error;
  std::unique_ptr<Machine> machine = ReadProfile(text.str(), path, &error);
  if (machine != nullptr) return machine;
  Report(error);
  return std::make_unique<Machine>();
}

}  // namespace

std::string ProfilePath() {
  if (const char* named = NamedProfile()) return named;
  return DefaultProfilePath();
}

const Machine& CurrentMachine() {
  if (const Machine* machine = current.load(std::memory_order_acquire)) return *machine;
  std::lock_guard<std::mutex> guard(loadLock);
  if (const Machine* machine = current.load(std::memory_order_relaxed)) return *machine;
  try {
    KeptMachines().push_back(LoadMachine());
    current.store(KeptMachines().back().get(), std::memory_order_release);
    return *KeptMachines().back();
  } catch (const std::exception& failure) {
    // Out of memory or the like: an empty machine for this call, and the next
    // call tries again.
    Report(std::string("cannot be loaded: ") + failure.what());
    static const Machine empty;
    return empty;
  }
}

void ForgetMachine() {
  std::lock_guard<std::mutex> guard(loadLock);
  current.store(nullptr, std::memory_order_release);
}

}  // namespace ztq::maker

extern "C" void ZtqTestReloadHardware(void) { ztq::maker::ForgetMachine(); }
