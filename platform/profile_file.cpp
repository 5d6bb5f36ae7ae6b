// GetPrivateProfileStringA: the settings-file (INI) reader.
//
// Sections are "[name]" lines, keys "name=value" lines; names compare without
// regard to case and without their surrounding blanks; the first section of a
// name and its first key of a name count. Values lose their surrounding
// blanks and one pair of matching quotes. Lines starting with ';' are
// comments. A file name without a path lies in the Windows directory.
//
// Settings files may come from any local account, so the reader opens only
// regular files (a pipe or device reads as a missing file and never blocks)
// and keeps at most kMaxLine bytes of a line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "platform/unique_fd.h"
#include "platform/win32_api.h"

namespace {

constexpr size_t kMaxLine = 65536;

std::string Trim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

bool SameName(const std::string& a, const char* b) {
  std::string trimmed = Trim(b);
  if (a.size() != trimmed.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(trimmed[i])))
      return false;
  return true;
}

std::string Unquote(const std::string& value) {
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
    return value.substr(1, value.size() - 2);
  return value;
}

// The file's lines, each cut to kMaxLine bytes; false when the file cannot be
// read as a regular file.
bool ReadLines(const std::string& host, std::vector<std::string>* lines) {
  ztq::platform::UniqueFd fd(open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat st {};
  if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::string line;
  bool cut = false;
  char chunk[8192];
  for (;;) {
    ssize_t got = read(fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      if (chunk[i] == '\n') {
        lines->push_back(line);
        line.clear();
        cut = false;
      } else if (!cut) {
        if (line.size() < kMaxLine)
          line += chunk[i];
        else
          cut = true;
      }
    }
  }
  if (!line.empty()) lines->push_back(line);
  return true;
}

struct Entry {
  std::string key;
  std::string value;
};
struct Section {
  std::string name;
  std::vector<Entry> entries;
};

std::vector<Section> ParseSettings(const std::vector<std::string>& lines) {
  std::vector<Section> sections;
  bool inSection = false;
  for (std::string line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string text = Trim(line);
    if (text.empty() || text[0] == ';') continue;
    if (text[0] == '[') {
      size_t close = text.find(']');
      sections.push_back({Trim(text.substr(1, close == std::string::npos ? std::string::npos : close - 1)), {}});
      inSection = true;
      continue;
    }
    size_t equals = text.find('=');
    if (!inSection || equals == std::string::npos) continue;
    sections.back().entries.push_back({Trim(text.substr(0, equals)), Unquote(Trim(text.substr(equals + 1)))});
  }
  return sections;
}

const Section* FindSection(const std::vector<Section>& sections, const char* name) {
  for (const Section& section : sections)
    if (SameName(section.name, name)) return &section;
  return nullptr;
}

// One text into the buffer, cut to fit: the characters copied.
DWORD CopyValue(const std::string& text, LPSTR buffer, DWORD size) {
  DWORD count = text.size() < size ? static_cast<DWORD>(text.size()) : size - 1;
  std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return count;
}

// A list of names, each with its NUL, and a NUL after the last; cut to fit
// with the two NULs kept, answering size - 2 then.
DWORD CopyList(const std::vector<std::string>& names, LPSTR buffer, DWORD size) {
  std::string list;
  for (const std::string& name : names) {
    list += name;
    list += '\0';
  }
  if (list.size() + 1 <= size) {
    std::memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    return static_cast<DWORD>(list.size());
  }
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  std::memcpy(buffer, list.data(), size - 2);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

std::string HostFileOf(LPCSTR fileName) {
  if (std::strpbrk(fileName, "\\/:") != nullptr) return ztq::platform::HostPathOf(fileName);
  char windows[MAX_PATH];
  UINT length = GetWindowsDirectoryA(windows, sizeof windows);
  if (length == 0 || length >= sizeof windows) return {};
  return ztq::platform::HostPathOf((std::string(windows) + "\\" + fileName).c_str());
}

}  // namespace

extern "C" DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD size,
                                          LPCSTR fileName) {
  if (buffer == nullptr || size == 0) return 0;
  std::vector<std::string> lines;
  std::string host = fileName != nullptr ? HostFileOf(fileName) : std::string();
  bool readable = !host.empty() && ReadLines(host, &lines);
  std::vector<Section> sections = ParseSettings(lines);
  if (section == nullptr) {
    std::vector<std::string> names;
    for (const Section& s : sections) names.push_back(s.name);
    if (!readable) SetLastError(ERROR_FILE_NOT_FOUND);
    return CopyList(names, buffer, size);
  }
  const Section* found = FindSection(sections, section);
  if (key == nullptr) {
    std::vector<std::string> names;
    if (found != nullptr)
      for (const Entry& entry : found->entries) names.push_back(entry.key);
    if (!readable) SetLastError(ERROR_FILE_NOT_FOUND);
    return CopyList(names, buffer, size);
  }
  if (found != nullptr)
    for (const Entry& entry : found->entries)
      if (SameName(entry.key, key)) return CopyValue(entry.value, buffer, size);
  // The default loses its trailing blanks.
  std::string fallback = defaultText != nullptr ? defaultText : "";
  while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();
  if (!readable) SetLastError(ERROR_FILE_NOT_FOUND);
  return CopyValue(fallback, buffer, size);
}
