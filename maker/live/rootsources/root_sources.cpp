#include "maker/live/rootsources/root_sources.h"

#include <filesystem>
#include <system_error>

#include "maker/live/drives/drive_health.h"

namespace ztq::maker::live {
namespace {

using nlohmann::json;

constexpr const char kFormat[] = "ztqagent root-only sources 1";
constexpr int kMaxPeriod = 86400;

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Unhex(const std::string& hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high << 4 | low);
  }
  return bytes;
}

bool IsIpmitoolCommand(const std::string& command) { return command == "mc info" || command == "sel elist"; }

std::optional<RootSources> Refuse(std::string* error, const std::string& why) {
  if (error) *error = why;
  return std::nullopt;
}

}  // namespace

std::string CanonicalRoot(const std::string& root) {
  std::error_code failure;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(root.empty() ? "/" : root, failure);
  if (failure) return root;
  std::string text = canonical.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string WriteRootSources(const RootSources& sources) {
  json file{{"format", kFormat}, {"root", sources.root}, {"period", sources.period}};
  if (sources.smbios) file["smbios"] = Hex(*sources.smbios);
  json reports = json::object();
  for (const auto& [disk, report] : sources.smartctl) {
    json parsed = json::parse(report, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) reports[disk] = std::move(parsed);
  }
  if (!reports.empty()) file["smartctl"] = std::move(reports);
  if (!sources.ipmitool.empty()) file["ipmitool"] = sources.ipmitool;
  return file.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<RootSources> ReadRootSources(const std::string& text, std::string* error) {
  json file = json::parse(text, nullptr, false);
  if (file.is_discarded() || !file.is_object()) return Refuse(error, "not JSON");
  if (!file.contains("format") || file["format"] != kFormat)
    return Refuse(error, std::string("not of the format \"") + kFormat + "\"");
  RootSources sources;
  const json& root = file.value("root", json());
  if (!root.is_string() || root.get<std::string>().empty()) return Refuse(error, "\"root\" is not a directory's name");
  sources.root = root.get<std::string>();
  const json& period = file.value("period", json());
  if (!period.is_number_integer() || period.get<int64_t>() < 1 || period.get<int64_t>() > kMaxPeriod)
    return Refuse(error, "\"period\" is not a number of seconds from 1 to 86400");
  sources.period = static_cast<int>(period.get<int64_t>());
  if (file.contains("smbios")) {
    const json& smbios = file["smbios"];
    std::optional<std::string> bytes = smbios.is_string() ? Unhex(smbios.get<std::string>()) : std::nullopt;
    if (!bytes) return Refuse(error, "\"smbios\" is not a text of hexadecimal byte pairs");
    sources.smbios = std::move(bytes);
  }
  if (file.contains("smartctl")) {
    const json& reports = file["smartctl"];
    if (!reports.is_object()) return Refuse(error, "\"smartctl\" is not an object of reports by disk");
    for (auto it = reports.begin(); it != reports.end(); ++it) {
      if (!IsDiskName(it.key()) || !it->is_object())
        return Refuse(error, "\"smartctl\": \"" + Printable(it.key()) + "\" is not a disk's report");
      sources.smartctl[it.key()] = it->dump(-1, ' ', false, json::error_handler_t::replace);
    }
  }
  if (file.contains("ipmitool")) {
    const json& answers = file["ipmitool"];
    if (!answers.is_object()) return Refuse(error, "\"ipmitool\" is not an object of answers by command");
    for (auto it = answers.begin(); it != answers.end(); ++it) {
      if (!IsIpmitoolCommand(it.key()) || !it->is_string())
        return Refuse(error, "\"ipmitool\": \"" + Printable(it.key()) + "\" is not an answer of mc info or sel elist");
      sources.ipmitool[it.key()] = it->get<std::string>();
    }
  }
  return sources;
}

RootSourceAccess::RootSourceAccess(std::string root, Options options) : options_(std::move(options)) {
  kept_.root = CanonicalRoot(root);
}

void RootSourceAccess::KeepSmbios(const std::string& bytes) {
  if (options_.keep) kept_.smbios = bytes;
}

void RootSourceAccess::KeepSmartctl(const std::string& disk, const std::string& report) {
  if (options_.keep) kept_.smartctl[disk] = report;
}

void RootSourceAccess::KeepIpmitool(const std::string& command, const std::string& output) {
  if (options_.keep) kept_.ipmitool[command] = output;
}

const RootSources* RootSourceAccess::Published(Probe& probe) {
  if (loaded_) return published_ ? &*published_ : nullptr;
  loaded_ = true;
  if (options_.publishedFile.empty()) return nullptr;
  const std::string& file = options_.publishedFile;
  std::string error;
  std::optional<PublishedText> text = ReadPublishedFile(file, options_.publisherUid, &error);
  if (!text) {
    probe.Note(file + ": " + error + "; the root-only sources not taken from it");
    return nullptr;
  }
  std::optional<RootSources> sources = ReadRootSources(text->text, &error);
  if (!sources) {
    probe.Note(file + ": " + error + "; not used");
    return nullptr;
  }
  if (sources->root != kept_.root) {
    probe.Note(file + ": written for the root " + Printable(sources->root) + ", not " + kept_.root + "; not used");
    return nullptr;
  }
  std::time_t limit = static_cast<std::time_t>(kFreshPeriods) * sources->period;
  if (text->age > limit) {
    probe.Note(file + ": stale, written " + std::to_string(text->age) + " s ago (more than " +
               std::to_string(kFreshPeriods) + " periods of " + std::to_string(sources->period) +
               " s; is ztq-healthwatch running?); not used");
    return nullptr;
  }
  age_ = text->age;
  published_ = std::move(sources);
  return &*published_;
}

const std::string* RootSourceAccess::Smbios(Probe& probe) {
  const RootSources* sources = Published(probe);
  return sources && sources->smbios ? &*sources->smbios : nullptr;
}

const std::string* RootSourceAccess::Smartctl(Probe& probe, const std::string& disk) {
  const RootSources* sources = Published(probe);
  if (sources == nullptr) return nullptr;
  auto it = sources->smartctl.find(disk);
  return it == sources->smartctl.end() ? nullptr : &it->second;
}

const std::string* RootSourceAccess::Ipmitool(Probe& probe, const std::string& command) {
  const RootSources* sources = Published(probe);
  if (sources == nullptr) return nullptr;
  auto it = sources->ipmitool.find(command);
  return it == sources->ipmitool.end() ? nullptr : &it->second;
}

std::string RootSourceAccess::Origin() const {
  // In whole minutes: the notes stay the same from one probe to the next.
  std::string age = age_ < 60 ? "less than a minute" : std::to_string(age_ / 60) + " min";
  return "ztq-healthwatch's copy (" + options_.publishedFile + ", published " + age + " ago)";
}

}  // namespace ztq::maker::live
