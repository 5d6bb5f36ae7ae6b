// The live probe's time (docs/hardware-profile.md, "The probe's time"): the
// desktop fixture with its disks' reports kept for the probe period and asked
// afresh of a stand-in smartctl, and a machine of many hwmon sensors.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "maker/live/drives/run_command.h"
#include "maker/live/live_probe.h"

namespace {

namespace fs = std::filesystem;

std::string Fixture(const char* name) { return std::string(ZTQ_BENCH_SOURCE_DIR) + "/tests/maker/live/fixtures/" + name; }

void UseFakeSmartctl() { setenv("ZTQ_SMARTCTL", (Fixture("smartctl") + "/fake-smartctl").c_str(), 1); }

void BM_ProbeDesktopKept(benchmark::State& state) {
  UseFakeSmartctl();
  for (auto _ : state) benchmark::DoNotOptimize(ztq::maker::ProbeLiveMachine(Fixture("desktop")));
}
BENCHMARK(BM_ProbeDesktopKept)->Unit(benchmark::kMillisecond);

// Each probe asks smartctl again (the first probe of each period).
void BM_ProbeDesktopAsking(benchmark::State& state) {
  UseFakeSmartctl();
  for (auto _ : state) {
    ztq::maker::live::ForgetKeptRuns();
    benchmark::DoNotOptimize(ztq::maker::ProbeLiveMachine(Fixture("desktop")));
  }
}
BENCHMARK(BM_ProbeDesktopAsking)->Unit(benchmark::kMillisecond);

// A machine of `range(0)` sensors on eight chips, each with a label and
// three limits.
void BM_ProbeSensors(benchmark::State& state) {
  fs::path root = fs::temp_directory_path() / ("ztq-bench-hwmon-" + std::to_string(getpid()));
  for (int i = 0; i < state.range(0); ++i) {
    fs::path chip = root / "sys/class/hwmon" / ("hwmon" + std::to_string(i % 8));
    fs::create_directories(chip);
    std::ofstream(chip / "name") << "chip" << i % 8 << "\n";
    std::string channel = "temp" + std::to_string(i / 8 + 1);
    std::ofstream(chip / (channel + "_input")) << 40000 + i << "\n";
    std::ofstream(chip / (channel + "_label")) << "Sensor " << i << "\n";
    std::ofstream(chip / (channel + "_max")) << "80000\n";
    std::ofstream(chip / (channel + "_crit")) << "100000\n";
    std::ofstream(chip / (channel + "_alarm")) << "0\n";
  }
  for (auto _ : state) benchmark::DoNotOptimize(ztq::maker::ProbeLiveMachine(root.string()));
  fs::remove_all(root);
}
BENCHMARK(BM_ProbeSensors)->Arg(40)->Arg(250)->Unit(benchmark::kMillisecond);

}  // namespace
