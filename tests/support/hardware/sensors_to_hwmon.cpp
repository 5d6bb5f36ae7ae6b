#include "tests/support/hardware/sensors_to_hwmon.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace ztq::test {
namespace {

namespace fs = std::filesystem;

enum class Kind { kNone, kTemp, kIn, kFan, kCurr, kPower };

const char* Prefix(Kind kind) {
  switch (kind) {
    case Kind::kTemp: return "temp";
    case Kind::kIn: return "in";
    case Kind::kFan: return "fan";
    case Kind::kCurr: return "curr";
    case Kind::kPower: return "power";
    case Kind::kNone: break;
  }
  return "";
}

// The kind a unit belongs to, and the factor to the interface's unit.
std::pair<Kind, double> Unit(const std::string& unit) {
  static const std::map<std::string, std::pair<Kind, double>> units = {
      {"C", {Kind::kTemp, 1000}},   {"V", {Kind::kIn, 1000}},      {"mV", {Kind::kIn, 1}},
      {"RPM", {Kind::kFan, 1}},     {"A", {Kind::kCurr, 1000}},    {"mA", {Kind::kCurr, 1}},
      {"uA", {Kind::kCurr, 0.001}}, {"W", {Kind::kPower, 1e6}},    {"mW", {Kind::kPower, 1e3}},
      {"uW", {Kind::kPower, 1}}};
  auto it = units.find(unit);
  return it == units.end() ? std::make_pair(Kind::kNone, 0.0) : it->second;
}

Kind KindOfName(const std::string& label) {
  static const std::regex channel("^(temp|in|fan|curr|power)[0-9]+$");
  std::smatch match;
  if (!std::regex_match(label, match, channel)) return Kind::kNone;
  for (Kind kind : {Kind::kTemp, Kind::kIn, Kind::kFan, Kind::kCurr, Kind::kPower})
    if (match[1] == Prefix(kind)) return kind;
  return Kind::kNone;
}

// The kind of a line without a reading (FAULT, N/A): its channel name, a
// fan divisor, else a word of its label ("CPU Fan", "vddgfx"); the limits,
// when the line has any, decide otherwise.
Kind KindOfReadingless(const std::string& label, const std::string& tail) {
  Kind kind = KindOfName(label);
  if (kind != Kind::kNone) return kind;
  if (tail.find("div =") != std::string::npos) return Kind::kFan;
  std::string lower;
  for (char c : label) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("fan") != std::string::npos) return Kind::kFan;
  if (lower.find("temp") != std::string::npos) return Kind::kTemp;
  if (lower.rfind("vdd", 0) == 0) return Kind::kIn;
  return Kind::kNone;
}

// The attribute a limit the text names is written to.
std::string LimitAttribute(Kind kind, const std::string& name) {
  static const std::map<std::string, std::string> common = {
      {"min", "min"}, {"max", "max"}, {"low", "min"}, {"high", "max"}, {"crit", "crit"},
      {"crit low", "lcrit"}, {"crit min", "lcrit"}, {"crit max", "crit"}, {"emerg", "emergency"},
      {"hyst", "max_hyst"}, {"cap", "cap"}};
  if (kind == Kind::kFan && name != "min" && name != "max") return "";
  auto it = common.find(name);
  return it == common.end() ? "" : it->second;
}

std::string AlarmAttribute(const std::string& word) {
  static const std::map<std::string, std::string> alarms = {
      {"LOW", "min_alarm"}, {"MIN", "min_alarm"}, {"HIGH", "max_alarm"}, {"MAX", "max_alarm"},
      {"CRIT", "crit_alarm"}, {"LCRIT", "lcrit_alarm"}, {"EMERGENCY", "emergency_alarm"}};
  auto it = alarms.find(word);
  return it == alarms.end() ? "alarm" : it->second;
}

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

struct Entry {
  std::string label;
  Kind kind = Kind::kNone;
  std::optional<int64_t> value;
  bool fault = false;
  bool unreadable = false;
  std::map<std::string, int64_t> attributes;  // limits and flags, in the interface's units
  std::string channel;
};

struct Chip {
  std::string name;
  std::vector<Entry> entries;
};

// Reads the limits and the ALARM mark of a line's tail into the entry.
void ReadTail(std::string tail, Entry& entry) {
  static const std::regex alarm("ALARM(\\s*\\(([A-Z, ]*)\\))?");
  std::smatch match;
  if (std::regex_search(tail, match, alarm)) {
    if (match[2].matched) {
      std::stringstream words(match[2].str());
      std::string word;
      while (std::getline(words, word, ',')) entry.attributes[AlarmAttribute(Trimmed(word))] = 1;
    } else {
      entry.attributes["alarm"] = 1;
    }
    tail = match.prefix().str() + match.suffix().str();
  }
  static const std::regex group("\\(([^)]*)\\)");
  static const std::regex limit("^\\s*([a-z ]+?)\\s*=\\s*([-+]?[0-9]+(?:\\.[0-9]+)?)\\s*([A-Za-z]+)\\s*$");
  for (std::sregex_iterator it(tail.begin(), tail.end(), group), end; it != end; ++it) {
    std::stringstream parts((*it)[1].str());
    std::string part;
    while (std::getline(parts, part, ',')) {
      std::smatch l;
      if (!std::regex_match(part, l, limit)) continue;
      auto [kind, factor] = Unit(l[3].str());
      if (entry.kind == Kind::kNone) entry.kind = kind;
      std::string attribute = LimitAttribute(entry.kind, l[1].str());
      if (kind == Kind::kNone || attribute.empty()) continue;
      entry.attributes[attribute] = std::llround(std::stod(l[2].str()) * factor);
    }
  }
}

void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

// The channel numbers: an entry named as a channel of its kind keeps that
// channel; the others take the lowest free number of their kind.
void AssignChannels(Chip& chip) {
  std::map<Kind, std::set<int>> taken;
  for (Entry& entry : chip.entries)
    if (KindOfName(entry.label) == entry.kind) {
      int number = std::stoi(entry.label.substr(std::string(Prefix(entry.kind)).size()));
      if (taken[entry.kind].insert(number).second) entry.channel = entry.label;
    }
  for (Entry& entry : chip.entries) {
    if (!entry.channel.empty()) continue;
    int number = entry.kind == Kind::kIn ? 0 : 1;
    while (taken[entry.kind].count(number)) ++number;
    taken[entry.kind].insert(number);
    entry.channel = Prefix(entry.kind) + std::to_string(number);
  }
}

}  // namespace

ShownMachine WriteHwmonTree(const std::string& sensorsText, const std::string& root) {
  ShownMachine shown;
  std::vector<Chip> chips;
  std::map<size_t, std::map<std::string, bool>> intrusions;
  std::istringstream lines(sensorsText);
  std::string line;
  bool inChip = false;
  static const std::regex reading("^\\s*([-+]?[0-9]+(?:\\.[0-9]+)?)\\s*([A-Za-z]+)(.*)$");
  static const std::regex word("^\\s*(FAULT|N/A)(.*)$");
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The degree sign, as UTF-8 or Latin-1: the unit is "C" either way.
    for (const std::string& degree : {std::string("\xc2\xb0"), std::string("\xb0")})
      for (size_t at; (at = line.find(degree)) != std::string::npos;) line.erase(at, degree.size());
    if (Trimmed(line).empty()) {
      inChip = false;
      continue;
    }
    if (!inChip) {
      chips.push_back({Trimmed(line).substr(0, Trimmed(line).find('-')), {}});
      inChip = true;
      continue;
    }
    if (line.rfind("Adapter:", 0) == 0) continue;
    if (line[0] == ' ' || line[0] == '\t') {
      if (!chips.back().entries.empty()) ReadTail(line, chips.back().entries.back());
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos) {
      shown.unhandled.push_back(line);
      continue;
    }
    Entry entry;
    entry.label = Trimmed(line.substr(0, colon));
    std::string rest = line.substr(colon + 1);
    std::smatch match;
    if (std::regex_match(entry.label, std::regex("^intrusion[0-9]+$"))) {
      bool alarm = Trimmed(rest) == "ALARM";
      intrusions[chips.size() - 1][entry.label] = alarm;
      ++shown.intrusionFlags;
      shown.intrusionAlarms += alarm ? 1 : 0;
      continue;
    }
    if (entry.label == "beep_enable" || std::regex_match(entry.label, std::regex("^cpu[0-9]+_vid$"))) continue;
    if (std::regex_match(rest, match, reading) && Unit(match[2].str()).first != Kind::kNone) {
      auto [kind, factor] = Unit(match[2].str());
      entry.kind = kind;
      entry.value = std::llround(std::stod(match[1].str()) * factor);
      ReadTail(match[3].str(), entry);
    } else if (std::regex_match(rest, match, word)) {
      entry.fault = match[1] == "FAULT";
      entry.unreadable = !entry.fault;
      entry.kind = KindOfReadingless(entry.label, match[2].str());
      ReadTail(match[2].str(), entry);
      if (entry.fault) entry.attributes["fault"] = 1;
    }
    if (entry.kind == Kind::kNone) {
      shown.unhandled.push_back(line);
      continue;
    }
    chips.back().entries.push_back(std::move(entry));
  }

  for (size_t c = 0; c < chips.size(); ++c) {
    Chip& chip = chips[c];
    std::string device = "hwmon" + std::to_string(c);
    fs::path dir = fs::path(root) / "sys/class/hwmon" / device;
    fs::create_directories(dir);
    WriteText(dir / "name", chip.name + "\n");
    AssignChannels(chip);
    for (const Entry& entry : chip.entries) {
      // An input the kernel cannot read is an empty file here.
      WriteText(dir / (entry.channel + "_input"), entry.value ? std::to_string(*entry.value) + "\n" : "");
      if (entry.channel != entry.label) WriteText(dir / (entry.channel + "_label"), entry.label + "\n");
      for (const auto& [attribute, value] : entry.attributes)
        WriteText(dir / (entry.channel + "_" + attribute), std::to_string(value) + "\n");
      bool alarm = false;
      for (const auto& [attribute, value] : entry.attributes)
        alarm = alarm || (attribute.find("alarm") != std::string::npos && value != 0);
      shown.sensors.push_back({chip.name, device, entry.label, entry.channel, entry.value, alarm, entry.fault});
    }
    for (const auto& [name, alarm] : intrusions[c]) WriteText(dir / (name + "_alarm"), alarm ? "1\n" : "0\n");
  }
  return shown;
}

}  // namespace ztq::test
