// The firmware and system identity, from /sys/class/dmi/id: records 4
// (firmware version text), 14 (serial number, asset tag, product name), 16
// (chassis type number and name) and 18 (firmware date and family).
#include <cctype>
#include <iterator>

#include "maker/hci_records.h"
#include "maker/live/probe_parts.h"
#include "maker/live/smbios/smbios_names.h"

namespace ztq::maker::live {
namespace {

const char* const kDmi = "/sys/class/dmi/id";

bool Digits(const std::string& text, size_t at, size_t count) {
  if (at + count > text.size()) return false;
  for (size_t i = at; i < at + count; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// The firmware's "MM/DD/YYYY" as record 18 holds it: "MM/DD/YY" for the
// years 1982 to 2080, which the two-digit form names unambiguously, else
// "MM/DD/YYYY". Nothing for a date in another form.
std::optional<std::string> Record18Date(const std::optional<std::string>& date) {
  if (!date) return std::nullopt;
  const std::string& d = *date;
  bool dayMonth = Digits(d, 0, 2) && d[2] == '/' && Digits(d, 3, 2) && d[5] == '/';
  if (!dayMonth) return std::nullopt;
  if (d.size() == 8 && Digits(d, 6, 2)) return d;
  if (d.size() != 10 || !Digits(d, 6, 4)) return std::nullopt;
  int year = std::stoi(d.substr(6));
  if (year >= 1982 && year <= 2080) return d.substr(0, 6) + d.substr(8, 2);
  return d;
}

std::string Joined(std::initializer_list<std::optional<std::string>> parts) {
  std::string text;
  for (const auto& part : parts) {
    if (!part) continue;
    if (!text.empty()) text += ' ';
    text += *part;
  }
  return text;
}

}  // namespace

void ProbeIdentity(Probe& probe, Json& records) {
  std::filesystem::path dmi = probe.Below(kDmi);
  if (!probe.IsDirectory(dmi)) {
    probe.Note(std::string(kDmi) + ": not present; records 4, 14, 16 and 18 (firmware and system identity) left out");
    return;
  }
  auto value = [&](const char* name) {
    std::filesystem::path file = dmi / name;
    std::optional<std::string> text = probe.ReadValue(file);
    std::error_code failure;
    if (!text && std::filesystem::exists(file, failure) && !probe.ReadFile(file))
      probe.Note(std::string(kDmi) + "/" + name + ": cannot be read (root may read it); left out");
    return text;
  };
  std::optional<std::string> firmwareVendor = value("bios_vendor");
  std::optional<std::string> firmwareVersion = value("bios_version");
  std::optional<std::string> firmwareDate = value("bios_date");

  std::string version =
      Joined({firmwareVendor, firmwareVersion, firmwareDate ? std::optional("(" + *firmwareDate + ")") : std::nullopt});
  if (!version.empty()) {
    Fields rom;
    rom.Text(0, 128, version);
    records[RecordMember(kSystemRomRecord)] = Json{{"note", "firmware vendor, version and date, from " + std::string(kDmi)}, {"fields", rom.json()}};
  }

  Fields system;
  system.Text(0, 17, value("product_serial"));
  std::optional<std::string> assetTag = value("chassis_asset_tag");
  if (!assetTag) assetTag = value("board_asset_tag");
  system.Text(27, 17, assetTag).Text(48, 81, value("product_name"));
  if (!system.empty())
    records[RecordMember(kSystemRecord)] =
        Json{{"note", "serial number, asset tag and product name, from " + std::string(kDmi)}, {"fields", system.json()}};

  std::optional<std::string> chassisType = value("chassis_type");
  std::optional<uint64_t> chassisNumber = chassisType ? ParseNumber(*chassisType) : std::nullopt;
  if (chassisNumber && ChassisTypeName(*chassisNumber)) {
    Fields chassis;
    chassis.U8(0, *chassisNumber).Text(17, 128, std::string(ChassisTypeName(*chassisNumber)));
    records[RecordMember(kChassisRecord)] = Json{{"note", "chassis type, from " + std::string(kDmi)}, {"fields", chassis.json()}};
  }

  // Record 18 is written only with a date: every part of the text built from
  // it is read whenever the record exists.
  if (std::optional<std::string> date = Record18Date(firmwareDate)) {
    Fields rom;
    rom.Text(0, 48, date).Text(51, 128, firmwareVendor);
    records[RecordMember(kRomRecord)] = Json{{"note", "firmware date and family (vendor), from " + std::string(kDmi)}, {"fields", rom.json()}};
  } else if (firmwareDate) {
    probe.Note(std::string(kDmi) + "/bios_date: \"" + Printable(*firmwareDate) +
               "\" is no MM/DD/YYYY date; record 18 left out");
  }
}

}  // namespace ztq::maker::live
