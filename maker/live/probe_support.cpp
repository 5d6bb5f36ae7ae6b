#include "maker/live/probe_support.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>

namespace ztq::maker::live {

namespace fs = std::filesystem;

namespace {
// /proc/cpuinfo of a machine with a thousand processors is a few MiB; no
// other file the probe reads comes near.
constexpr size_t kMaxFileBytes = 16u << 20;
}

fs::path Probe::Below(const std::string& path) const {
  std::string relative = path;
  while (!relative.empty() && relative.front() == '/') relative.erase(relative.begin());
  return root_ / relative;
}

std::optional<std::string> Probe::ReadFile(const fs::path& file) const {
  std::error_code failure;
  if (!fs::is_regular_file(file, failure)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char chunk[4096];
  while (text.size() < kMaxFileBytes && in.read(chunk, sizeof chunk).gcount() > 0)
    text.append(chunk, static_cast<size_t>(in.gcount()));
  if (in.bad()) return std::nullopt;
  if (text.size() > kMaxFileBytes) text.resize(kMaxFileBytes);
  return text;
}

std::optional<std::string> Probe::ReadValue(const fs::path& file) const {
  std::optional<std::string> text = ReadFile(file);
  if (!text) return std::nullopt;
  std::string line = text->substr(0, text->find('\n'));
  line = Trim(line);
  if (line.empty()) return std::nullopt;
  return line;
}

std::optional<uint64_t> Probe::ReadNumber(const fs::path& file) const {
  std::optional<std::string> value = ReadValue(file);
  return value ? ParseNumber(*value) : std::nullopt;
}

bool Probe::IsDirectory(const fs::path& path) const {
  std::error_code failure;
  return fs::is_directory(path, failure);
}

std::vector<std::string> Probe::List(const fs::path& directory) const {
  std::vector<std::string> names;
  std::error_code failure;
  for (fs::directory_iterator it(directory, failure), end; !failure && it != end; it.increment(failure))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void Probe::Note(std::string note) {
  if (std::find(notes_.begin(), notes_.end(), note) == notes_.end()) notes_.push_back(std::move(note));
}

std::vector<uint8_t> TimeStamp(std::time_t when) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &when);
#else
  localtime_r(&when, &local);
#endif
  int year = local.tm_year + 1900;
  return {static_cast<uint8_t>(year & 0xFF), static_cast<uint8_t>(year >> 8), static_cast<uint8_t>(local.tm_mon + 1),
          static_cast<uint8_t>(local.tm_mday), static_cast<uint8_t>(local.tm_hour),
          static_cast<uint8_t>(local.tm_min), static_cast<uint8_t>(local.tm_sec)};
}

std::time_t TimeNow() { return std::time(nullptr); }

std::time_t StateSince(const std::string& item, int state, std::time_t now) {
  static std::mutex lock;
  static auto* seen = new std::map<std::string, std::pair<int, std::time_t>>();
  std::lock_guard<std::mutex> guard(lock);
  auto [it, added] = seen->try_emplace(item, state, now);
  if (!added && it->second.first != state) it->second = {state, now};
  return it->second.second;
}

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n\v\f";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

std::string Printable(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) c = '?';
  }
  return out;
}

bool IsPciAddress(const std::string& name) {
  if (name.size() != 12 || name[4] != ':' || name[7] != ':' || name[10] != '.') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11})
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

std::optional<uint64_t> ParseNumber(const std::string& text) {
  std::string digits = Trim(text);
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits = digits.substr(2);
  }
  if (digits.empty() || digits.size() > 16) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return std::nullopt;
    if (value > (UINT64_MAX - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) return std::nullopt;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  return value;
}

Fields& Fields::U8(int at, uint64_t value) { return U8If(at, value); }
Fields& Fields::U16(int at, uint64_t value) { return U16If(at, value); }
Fields& Fields::U32(int at, uint64_t value) { return U32If(at, value); }

Fields& Fields::I32(int at, int64_t value) {
  if (value >= INT32_MIN && value <= INT32_MAX) fields_.push_back(Json{{"at", at}, {"i32", value}});
  return *this;
}

Fields& Fields::U8If(int at, std::optional<uint64_t> value) {
  if (value && *value <= UINT8_MAX) fields_.push_back(Json{{"at", at}, {"u8", *value}});
  return *this;
}

Fields& Fields::U16If(int at, std::optional<uint64_t> value) {
  if (value && *value <= UINT16_MAX) fields_.push_back(Json{{"at", at}, {"u16", *value}});
  return *this;
}

Fields& Fields::U32If(int at, std::optional<uint64_t> value) {
  if (value && *value <= UINT32_MAX) fields_.push_back(Json{{"at", at}, {"u32", *value}});
  return *this;
}

Fields& Fields::Text(int at, int width, const std::optional<std::string>& text) {
  if (!text || text->empty() || width < 2) return *this;
  std::string fitted = Printable(*text).substr(0, static_cast<size_t>(width - 1));
  fields_.push_back(Json{{"at", at}, {"text", fitted}, {"width", width}});
  return *this;
}

Fields& Fields::Hex(int at, const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (uint8_t byte : bytes) {
    if (!hex.empty()) hex += ' ';
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  if (!hex.empty()) fields_.push_back(Json{{"at", at}, {"hex", hex}});
  return *this;
}

std::string RecordMember(int recordId) { return std::to_string(recordId); }

Json Instance(const Json& key, const Fields& fields) { return Json{{"key", key}, {"fields", fields.json()}}; }

Json Node(uint8_t key, const Fields& fields, Json children) {
  Json node{{"key", key}};
  if (!fields.empty()) node["fields"] = fields.json();
  if (!children.empty()) node["children"] = std::move(children);
  return node;
}

}  // namespace ztq::maker::live
