// The root-only sources of the live probe (the SMBIOS table, smartctl's
// reports, ipmitool's answers) shared between ztq-healthwatch, which runs as
// root and reads them, and the unprivileged SNMP service, which cannot.
//
// The watcher keeps the raw inputs its probe read and publishes them in one
// file, PREFIX/live/root-sources.json (format in docs/hardware-profile.md,
// "Root-only sources"). The service's probe, where it cannot read one of these
// sources itself, reads that file and hands the input to the same parser as
// its own read would: everything in it is outside input, checked as such. The
// file is used only when it is a regular file of the publisher's account
// (root) in a folder of the same account, writable by no one else, written
// for the same root directory, and fresh: not older than three of the
// watcher's probe periods. Anything else is refused with a note, and the
// records it would have filled are left out as before.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>

#include "maker/live/probe_support.h"

namespace ztq::maker::live {

// The file in the prefix, relative to it.
constexpr const char kRootSourcesFile[] = "live/root-sources.json";
// The largest file read: far above a table and a few dozen reports.
constexpr size_t kMaxRootSourcesBytes = 16u << 20;
// A copy older than this many of the watcher's periods is stale.
constexpr int kFreshPeriods = 3;

// The raw inputs, as the sources gave them.
struct RootSources {
  std::string root;                  // the root directory probed, canonical
  int period = 60;                   // the watcher's probe period, seconds
  std::optional<std::string> smbios;            // the bytes of /sys/firmware/dmi/tables/DMI
  std::map<std::string, std::string> smartctl;  // disk name -> smartctl's JSON report
  std::map<std::string, std::string> ipmitool;  // "mc info", "sel elist" -> its output
};

// The file's text; and the sources of a text, or nothing with `error` set
// when it is not one this format describes (bounds and types checked).
std::string WriteRootSources(const RootSources& sources);
std::optional<RootSources> ReadRootSources(const std::string& text, std::string* error);

// The root directory as the file names it (canonical, "/" for the machine).
std::string CanonicalRoot(const std::string& root);

// The probe's access to the root-only sources: what it keeps of its own
// reads (for the watcher), and the published copy it falls back on.
class RootSourceAccess {
 public:
  struct Options {
    std::string publishedFile;  // empty: no copy is read
    uint32_t publisherUid = 0;  // the account that must own the copy and its folder
    bool keep = false;          // keep the probe's own reads
  };
  RootSourceAccess(std::string root, Options options);

  // The probe read a source itself: kept when asked to.
  void KeepSmbios(const std::string& bytes);
  void KeepSmartctl(const std::string& disk, const std::string& report);
  void KeepIpmitool(const std::string& command, const std::string& output);
  const RootSources& kept() const { return kept_; }

  // The published input of a source the probe could not read, or nothing
  // (noted why, once). The copy is read at the first need.
  const std::string* Smbios(Probe& probe);
  const std::string* Smartctl(Probe& probe, const std::string& disk);
  const std::string* Ipmitool(Probe& probe, const std::string& command);
  // "ztq-healthwatch's copy (FILE, published N min ago)", for the notes of
  // the records filled from it.
  std::string Origin() const;

 private:
  const RootSources* Published(Probe& probe);

  Options options_;
  RootSources kept_;
  bool loaded_ = false;
  std::optional<RootSources> published_;
  std::time_t age_ = 0;
};

// The published file, opened without following links and checked: a regular
// file owned by `uid` in a folder owned by `uid`, neither writable by group
// or others, at most kMaxRootSourcesBytes. Its text and age in seconds, or
// nothing with `error` saying why it is refused.
struct PublishedText {
  std::string text;
  std::time_t age = 0;
};
std::optional<PublishedText> ReadPublishedFile(const std::string& file, uint32_t uid, std::string* error);

}  // namespace ztq::maker::live
