// ztq-hwprobe: reads the live machine (/proc and /sys) and writes it as a
// hardware profile (docs/hardware-profile.md), to standard output or a file.
// What it could not read goes to standard error, one line per source.
//
// Exit status: 0 written (also when some sources were missing), 1 the output
// could not be written, 2 the command line was wrong.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "common/version.h"
#include "maker/live/live_probe.h"

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char kUsageText[] =
    "Usage: ztq-hwprobe [--root DIR] [--output FILE] [--quiet]\n"
    "\n"
    "Writes the hardware profile of this machine, read from /proc and /sys.\n"
    "  --root DIR     read DIR/proc and DIR/sys instead (a copy or a test tree)\n"
    "  --output FILE  write the profile to FILE instead of standard output\n"
    "  --quiet        do not report sources that could not be read\n"
    "  --version      show the version\n";

}  // namespace

int main(int argc, char** argv) {
  std::string root = "/";
  std::string output;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if ((arg == "--root" || arg == "--output" || arg == "-o") && i + 1 < argc) {
      (arg == "--root" ? root : output) = argv[++i];
    } else if (arg.rfind("--root=", 0) == 0) {
      root = arg.substr(7);
    } else if (arg.rfind("--output=", 0) == 0) {
      output = arg.substr(9);
    } else if (arg == "--quiet" || arg == "-q") {
      quiet = true;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsageText;
      return kDone;
    } else if (arg == "--version") {
      std::cout << ztq::VersionLine("ztq-hwprobe") << "\n";
      return kDone;
    } else {
      std::cerr << "ztq-hwprobe: unknown argument \"" << arg << "\"\n" << kUsageText;
      return kUsage;
    }
  }
  if (root.empty()) {
    std::cerr << "ztq-hwprobe: --root needs a directory\n";
    return kUsage;
  }
  ztq::maker::LiveProbe probe = ztq::maker::ProbeLiveMachine(root);
  if (!quiet)
    for (const std::string& note : probe.notes) std::cerr << "ztq-hwprobe: " << note << "\n";
  if (output.empty() || output == "-") {
    std::cout << probe.profile << std::flush;
    return std::cout ? kDone : kFailed;
  }
  // Written beside the target and renamed over it, so that a reader of the
  // file (the stand-ins) never sees half a profile.
  std::string temporary = output + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << probe.profile;
    out.close();
    if (!out) {
      std::cerr << "ztq-hwprobe: " << temporary << ": cannot be written\n";
      std::remove(temporary.c_str());
      return kFailed;
    }
  }
  if (std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::perror(("ztq-hwprobe: " + output).c_str());
    std::remove(temporary.c_str());
    return kFailed;
  }
  return kDone;
}
