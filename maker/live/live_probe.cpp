#include "maker/live/live_probe.h"

#include "maker/live/probe_parts.h"
#include "maker/live/rootsources/root_sources.h"

#ifndef _WIN32
#include "platform/prefix/prefix.h"
#endif

namespace ztq::maker {
namespace {

using live::Json;

std::string Scalar(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

bool Flat(const Json& value) {
  if (!value.is_structured()) return true;
  for (const Json& member : value)
    if (member.is_structured()) return false;
  return true;
}

// The profile as the shipped examples write it: one line for an object or a
// list that holds no object or list (a field, a SCSI key), else one member a
// line.
void Write(const Json& value, int indent, std::string& out) {
  if (!value.is_structured()) {
    out += Scalar(value);
    return;
  }
  bool object = value.is_object();
  if (value.empty()) {
    out += object ? "{}" : "[]";
    return;
  }
  if (Flat(value)) {
    out += object ? "{ " : "[";
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      out += first ? "" : ", ";
      first = false;
      if (object) out += Scalar(it.key()) + ": ";
      out += Scalar(*it);
    }
    out += object ? " }" : "]";
    return;
  }
  std::string inner(static_cast<size_t>(indent + 2), ' ');
  out += object ? "{\n" : "[\n";
  bool first = true;
  for (auto it = value.begin(); it != value.end(); ++it) {
    out += first ? "" : ",\n";
    first = false;
    out += inner;
    if (object) out += Scalar(it.key()) + ": ";
    Write(*it, indent + 2, out);
  }
  out += "\n" + std::string(static_cast<size_t>(indent), ' ') + (object ? "}" : "]");
}

}  // namespace

std::string PublishedSourcesPath() {
#ifdef _WIN32
  return {};
#else
  std::string prefix = platform::PrefixPath();
  return prefix.empty() ? std::string() : prefix + "/" + live::kRootSourcesFile;
#endif
}

LiveProbe ProbeLiveMachine(const std::string& root) {
  ProbeOptions options;
  options.publishedFile = PublishedSourcesPath();
  return ProbeLiveMachine(root, options);
}

LiveProbe ProbeLiveMachine(const std::string& root, const ProbeOptions& options) {
  live::Probe probe(root.empty() ? std::string("/") : root);
  // The watcher publishes what it reads: it never reads a copy back.
  live::RootSourceAccess rootSources(root.empty() ? std::string("/") : root,
                                     {options.keepRootSources ? std::string() : options.publishedFile,
                                      options.publisherUid, options.keepRootSources});
  probe.UseRootSources(&rootSources);
  Json records = Json::object();
  Json trees = Json::object();
  live::ProbeProcessors(probe, records);
  live::ProbeMemory(probe, records);
  live::ProbeIdentity(probe, records);
  live::ProbeInventory(probe, records);
  live::ProbeScsi(probe, records);
  live::ProbeDriveBays(probe, records);
  live::ProbePci(probe, trees);
  live::ProbeSensors(probe, records, trees);
  live::ProbeHardwareErrors(probe, records);
  Json profile{{"description", "The live machine, read from /proc and /sys below " + root}};
  profile["records"] = std::move(records);
  if (!trees.empty()) profile["trees"] = std::move(trees);
  std::string text;
  Write(profile, 0, text);
  LiveProbe result{text + "\n", std::move(probe.notes()), {}};
  if (options.keepRootSources) {
    live::RootSources kept = rootSources.kept();
    kept.period = options.period;
    result.rootSources = live::WriteRootSources(kept);
  }
  return result;
}

}  // namespace ztq::maker
