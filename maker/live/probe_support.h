// What the parts of the live probe share: reading the small text files of
// /proc and /sys below the probe's root, and writing record bodies and tree
// nodes in the profile's JSON form.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ztq::maker::live {

using Json = nlohmann::ordered_json;

class RootSourceAccess;  // maker/live/rootsources/root_sources.h

// The probe's view of the machine: files below `root`, and the notes it
// leaves about sources it could not read.
class Probe {
 public:
  explicit Probe(std::filesystem::path root) : root_(std::move(root)) {}

  // `path` ("/proc/cpuinfo") below the root.
  std::filesystem::path Below(const std::string& path) const;
  // The whole file, or nothing when it is missing or unreadable. At most
  // 16 MiB is read: no file the probe reads is larger.
  std::optional<std::string> ReadFile(const std::filesystem::path& file) const;
  // The file's first line with surrounding blanks removed, or nothing when it
  // is missing, unreadable or holds only blanks.
  std::optional<std::string> ReadValue(const std::filesystem::path& file) const;
  // The file's value as a number (decimal, or hexadecimal with 0x).
  std::optional<uint64_t> ReadNumber(const std::filesystem::path& file) const;
  bool IsDirectory(const std::filesystem::path& path) const;
  // The names in a directory, sorted; empty when it cannot be listed.
  std::vector<std::string> List(const std::filesystem::path& directory) const;

  // A note already made is not made again.
  void Note(std::string note);
  std::vector<std::string>& notes() { return notes_; }

  // The root-only sources: what the probe keeps of them and the published
  // copy it falls back on; null when the probe has neither.
  RootSourceAccess* rootSources() const { return rootSources_; }
  void UseRootSources(RootSourceAccess* access) { rootSources_ = access; }

 private:
  std::filesystem::path root_;
  RootSourceAccess* rootSources_ = nullptr;
  std::vector<std::string> notes_;
};

// Blanks (and line ends) removed from both ends.
std::string Trim(const std::string& text);
// The text as the records hold it: printable ASCII, every other byte '?'.
std::string Printable(const std::string& text);
// A PCI address as sysfs names a function: dddd:bb:dd.f, hexadecimal digits.
bool IsPciAddress(const std::string& name);
// A decimal or 0x-hexadecimal number, the whole text; nothing otherwise.
std::optional<uint64_t> ParseNumber(const std::string& text);

// The fields of one record body or tree node, in the profile's form.
class Fields {
 public:
  Fields& U8(int at, uint64_t value);
  Fields& U16(int at, uint64_t value);
  Fields& U32(int at, uint64_t value);
  Fields& I32(int at, int64_t value);  // left out beyond the 32-bit range
  // A number that does not fit its width is left out: a cut number would be
  // a wrong one.
  Fields& U8If(int at, std::optional<uint64_t> value);
  Fields& U16If(int at, std::optional<uint64_t> value);
  Fields& U32If(int at, std::optional<uint64_t> value);
  // A text field of `width` bytes, zero-terminated within it: a longer text is
  // cut to width - 1 characters. An empty or missing text is left out.
  Fields& Text(int at, int width, const std::optional<std::string>& text);
  Fields& Hex(int at, const std::vector<uint8_t>& bytes);
  const Json& json() const { return fields_; }
  bool empty() const { return fields_.empty(); }

 private:
  Json fields_ = Json::array();
};

// The 7-byte time stamp of the records and tree nodes: year (16 bits,
// little-endian), month, day, hour, minute, second, in local time.
std::vector<uint8_t> TimeStamp(std::time_t when);
// Now, as the time stamps take it.
std::time_t TimeNow();
// Since when `item` (a name unique in the process, with the probe's root) has
// been in `state`, by this process's probes: `now` when it is new or its
// state changed. Time stamps taken so change only with what they stamp.
std::time_t StateSince(const std::string& item, int state, std::time_t now);

// The member of the profile's "records" that holds a record: its id in decimal.
std::string RecordMember(int recordId);
// An instance of a record: its key (a number or a list of bytes) and fields.
Json Instance(const Json& key, const Fields& fields);
// A tree node.
Json Node(uint8_t key, const Fields& fields, Json children = Json::array());

}  // namespace ztq::maker::live
