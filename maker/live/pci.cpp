// Tree 1, the PCI bus, from /sys/bus/pci/devices: the top level holds the
// PCI domains, below each its buses, below each bus its device functions,
// below each function its resources (the base address registers in use).
// Every level is keyed 0, 1, 2, ... in address order, as the tree's walks
// expect; the addresses themselves are in the texts.
#include <cctype>
#include <iterator>
#include <map>
#include <sstream>

#include "maker/live/probe_parts.h"

namespace ztq::maker::live {
namespace {

namespace fs = std::filesystem;

const char* const kPciDevices = "/sys/bus/pci/devices";
constexpr size_t kMaxSiblings = 254;   // keys 0 to 253: 254 cannot be asked for
constexpr int kBaseAddressRegisters = 6;
constexpr uint64_t kResourceIo = 0x100;
constexpr uint64_t kResourceMemory = 0x200;
constexpr uint8_t kBusTypePci = 1;

struct Function {
  std::string name;  // dddd:bb:dd.f
  fs::path path;
};

// The class name of a function by its class code (base class, subclass).
std::string ClassName(uint64_t classCode) {
  static const std::map<uint64_t, const char*> subclasses = {
      {0x0101, "IDE controller"},  {0x0104, "RAID controller"},   {0x0106, "SATA controller"},
      {0x0107, "SAS controller"},  {0x0108, "NVMe controller"},   {0x0200, "Ethernet controller"},
      {0x0280, "Network controller"}, {0x0300, "VGA controller"}, {0x0302, "3D controller"},
      {0x0401, "Audio device"},    {0x0403, "Audio device"},      {0x0600, "Host bridge"},
      {0x0601, "ISA bridge"},      {0x0604, "PCI bridge"},        {0x0c03, "USB controller"},
      {0x0c05, "SMBus controller"},
  };
  static const char* const bases[] = {
      "Unclassified device",      "Mass storage controller",   "Network controller",
      "Display controller",       "Multimedia controller",     "Memory controller",
      "Bridge",                   "Communication controller",  "System peripheral",
      "Input device controller",  "Docking station",           "Processor",
      "Serial bus controller",    "Wireless controller",       "Intelligent controller",
      "Satellite controller",     "Encryption controller",     "Signal processing controller",
      "Processing accelerator",   "Instrumentation",
  };
  auto found = subclasses.find(classCode >> 8);
  if (found != subclasses.end()) return found->second;
  uint64_t base = classCode >> 16;
  if (base < std::size(bases)) return bases[base];
  return "PCI device";
}

// The function's resources: the base address registers that decode a range,
// as (start, size, kind) with kind 1 memory, 2 I/O.
Json Resources(Probe& probe, const fs::path& function) {
  Json nodes = Json::array();
  std::optional<std::string> text = probe.ReadFile(function / "resource");
  if (!text) return nodes;
  std::istringstream lines(*text);
  std::string line;
  for (int bar = 0; bar < kBaseAddressRegisters && std::getline(lines, line); ++bar) {
    std::istringstream fields(line);
    std::string startText, endText, flagsText;
    fields >> startText >> endText >> flagsText;
    std::optional<uint64_t> start = ParseNumber(startText), end = ParseNumber(endText), flags = ParseNumber(flagsText);
    if (!start || !end || !flags || *end <= *start) continue;
    uint64_t kind = (*flags & kResourceIo) ? 2 : (*flags & kResourceMemory) ? 1 : 0;
    if (kind == 0) continue;
    Fields resource;
    resource.U32If(12, *start).U8(16, kind).U32If(17, *end - *start + 1);
    nodes.push_back(Node(static_cast<uint8_t>(nodes.size()), resource));
  }
  return nodes;
}

Json FunctionNode(Probe& probe, uint8_t key, const Function& function) {
  Fields fields;
  if (std::optional<uint64_t> classCode = probe.ReadNumber(function.path / "class")) {
    if (*classCode <= 0xFFFFFF) {
      fields.Hex(12, {static_cast<uint8_t>(*classCode >> 16), static_cast<uint8_t>(*classCode >> 8),
                      static_cast<uint8_t>(*classCode)});
      fields.Text(15, 255, ClassName(*classCode) + " " + function.name);
    }
  } else {
    fields.Text(15, 255, "PCI device " + function.name);
  }
  fields.U16If(270, probe.ReadNumber(function.path / "vendor"))
      .U16If(272, probe.ReadNumber(function.path / "device"))
      .U8If(275, probe.ReadNumber(function.path / "irq"));
  return Node(key, fields, Resources(probe, function.path));
}

}  // namespace

void ProbePci(Probe& probe, Json& trees) {
  fs::path devices = probe.Below(kPciDevices);
  if (!probe.IsDirectory(devices)) {
    probe.Note(std::string(kPciDevices) + ": not present; tree 1 (PCI bus) left out");
    return;
  }
  // domain -> bus -> functions, each in address order (the names sort so).
  std::map<std::string, std::map<std::string, std::vector<Function>>> domains;
  for (const std::string& name : probe.List(devices)) {
    if (!IsPciAddress(name)) continue;
    domains[name.substr(0, 4)][name.substr(5, 2)].push_back({name, devices / name});
  }
  if (domains.empty()) {
    probe.Note(std::string(kPciDevices) + ": no PCI device; tree 1 (PCI bus) left out");
    return;
  }
  Json top = Json::array();
  for (const auto& [domain, buses] : domains) {
    if (top.size() >= kMaxSiblings) break;
    Json busNodes = Json::array();
    for (const auto& [bus, functions] : buses) {
      if (busNodes.size() >= kMaxSiblings) break;
      Json functionNodes = Json::array();
      for (const Function& function : functions) {
        if (functionNodes.size() >= kMaxSiblings) break;
        functionNodes.push_back(FunctionNode(probe, static_cast<uint8_t>(functionNodes.size()), function));
      }
      Fields busFields;
      busFields.U8(12, kBusTypePci).Text(13, 8, std::string("PCI")).Text(21, 64, "PCI bus " + domain + ":" + bus);
      busNodes.push_back(Node(static_cast<uint8_t>(busNodes.size()), busFields, functionNodes));
    }
    top.push_back(Node(static_cast<uint8_t>(top.size()), Fields(), busNodes));
  }
  trees["1"] = top;
}

}  // namespace ztq::maker::live
