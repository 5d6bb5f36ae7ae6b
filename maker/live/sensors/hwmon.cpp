// Reading /sys/class/hwmon: each hwmonN is a chip (its attributes in the
// directory itself, or in its `device` directory on older kernels), each
// `<channel>_input` one input.
#include "maker/live/sensors/hwmon.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace ztq::maker::live {
namespace {

namespace fs = std::filesystem;

const char* const kHwmon = "/sys/class/hwmon";

struct KindPrefix {
  const char* prefix;
  SensorKind kind;
};
constexpr KindPrefix kKinds[] = {{"temp", SensorKind::kTemperature},
                                 {"fan", SensorKind::kFan},
                                 {"in", SensorKind::kVoltage},
                                 {"curr", SensorKind::kCurrent},
                                 {"power", SensorKind::kPower}};

// A signed decimal number, the whole text.
std::optional<int64_t> ParseSigned(const std::string& text) {
  std::string digits = Trim(text);
  bool negative = !digits.empty() && digits[0] == '-';
  if (negative || (!digits.empty() && digits[0] == '+')) digits.erase(0, 1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::optional<uint64_t> magnitude = ParseNumber(digits);
  if (!magnitude || *magnitude > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  return negative ? -static_cast<int64_t>(*magnitude) : static_cast<int64_t>(*magnitude);
}

// The channel of an input file ("temp1" of "temp1_input"; power also gives
// its reading as `_average`), with its kind; nothing for other files.
std::optional<std::pair<std::string, SensorKind>> InputChannel(const std::string& file) {
  static const std::regex input("^(temp|fan|in|curr|power)([0-9]{1,3})_(input|average)$");
  std::smatch match;
  if (!std::regex_match(file, match, input)) return std::nullopt;
  if (match[3] == "average" && match[1] != "power") return std::nullopt;
  for (const KindPrefix& kind : kKinds)
    if (match[1] == kind.prefix) return std::make_pair(match[1].str() + match[2].str(), kind.kind);
  return std::nullopt;
}

// Natural order of channels: in2 before in10.
bool ChannelBefore(const HwmonSensor& a, const HwmonSensor& b) {
  auto split = [](const std::string& channel) {
    size_t digits = channel.find_first_of("0123456789");
    return std::make_pair(channel.substr(0, digits), std::stoi(channel.substr(digits)));
  };
  auto ka = std::make_pair(static_cast<int>(a.kind), split(a.channel).second);
  auto kb = std::make_pair(static_cast<int>(b.kind), split(b.channel).second);
  return ka < kb;
}

// The number in hwmonN (hwmon10 after hwmon9).
long DeviceNumber(const std::string& name) {
  std::string digits = name.substr(5);
  return !digits.empty() && digits.size() < 10 && std::all_of(digits.begin(), digits.end(), ::isdigit)
             ? std::stol(digits)
             : -1;
}

void ReadChip(Probe& probe, const fs::path& device, const std::string& deviceName, HwmonReading& reading) {
  fs::path dir = device;
  std::optional<std::string> name = probe.ReadValue(dir / "name");
  if (!name && probe.IsDirectory(device / "device")) {
    dir = device / "device";
    name = probe.ReadValue(dir / "name");
  }
  std::vector<std::string> files = probe.List(dir);
  std::vector<HwmonSensor> chip;
  for (const std::string& file : files) {
    static const std::regex intrusion("^intrusion([0-9]{1,3})_alarm$");
    if (std::regex_match(file, intrusion)) {
      std::optional<uint64_t> alarm = probe.ReadNumber(dir / file);
      reading.intrusions.push_back({deviceName + "/" + file.substr(0, file.find('_')), alarm.value_or(0) != 0});
      continue;
    }
    std::optional<std::pair<std::string, SensorKind>> channel = InputChannel(file);
    if (!channel) continue;
    // A power channel with both files is one input, read from `_input`.
    if (file.size() > 8 && file.compare(file.size() - 8, 8, "_average") == 0 &&
        std::binary_search(files.begin(), files.end(), channel->first + "_input"))
      continue;
    auto read = [&](const char* attribute) -> std::optional<int64_t> {
      std::optional<std::string> text = probe.ReadValue(dir / (channel->first + "_" + attribute));
      return text ? ParseSigned(*text) : std::nullopt;
    };
    HwmonSensor sensor;
    sensor.kind = channel->second;
    sensor.channel = sensor.label = channel->first;
    sensor.chip = name.value_or(deviceName);
    sensor.device = deviceName;
    if (std::optional<std::string> label = probe.ReadValue(dir / (channel->first + "_label"))) sensor.label = *label;
    std::optional<std::string> input = probe.ReadValue(dir / file);
    sensor.value = input ? ParseSigned(*input) : std::nullopt;
    std::optional<int64_t> enable = read("enable");
    sensor.enabled = !enable || *enable != 0;
    sensor.condition = SensorCondition(sensor.value, read);
    chip.push_back(std::move(sensor));
  }
  std::sort(chip.begin(), chip.end(), ChannelBefore);
  for (HwmonSensor& sensor : chip) reading.sensors.push_back(std::move(sensor));
}

}  // namespace

const char* SensorUnits(SensorKind kind) {
  switch (kind) {
    case SensorKind::kTemperature: return "millidegrees C";
    case SensorKind::kFan: return "RPM";
    case SensorKind::kVoltage: return "millivolts";
    case SensorKind::kCurrent: return "milliamperes";
    case SensorKind::kPower: return "microwatts";
  }
  return "";
}

HwmonReading ReadHwmon(Probe& probe) {
  HwmonReading reading;
  fs::path hwmon = probe.Below(kHwmon);
  if (!probe.IsDirectory(hwmon)) return reading;
  reading.present = true;
  std::vector<std::string> devices;
  for (const std::string& name : probe.List(hwmon))
    if (name.rfind("hwmon", 0) == 0 && DeviceNumber(name) >= 0) devices.push_back(name);
  std::sort(devices.begin(), devices.end(),
            [](const std::string& a, const std::string& b) { return DeviceNumber(a) < DeviceNumber(b); });
  for (const std::string& device : devices) ReadChip(probe, hwmon / device, device, reading);
  return reading;
}

}  // namespace ztq::maker::live
