// GetPrivateProfileStringA: the settings-file (INI) reader.
//
// Sections are "[name]" lines, keys "name=value" lines; names compare without
// regard to case and without their surrounding blanks; the first section of a
// name and its first key of a name count. Values lose their surrounding
// blanks and one pair of matching quotes. Lines starting with ';' are
// comments. A file name without a path lies in the Windows directory.
//
// Settings files may come from any local account (client reports), so the
// reader
// - opens only regular files (a pipe or device reads as a missing file and
//   never blocks), and no link that leads out of the file's folder
//   (folder_open.h): such a link reads as a missing file;
// - reads at most kMaxFileBytes (1 MiB): a larger file, or one that grows
//   past that while it is read, reads as a missing file, so a huge or sparse
//   file cannot hold up the caller;
// - keeps at most kMaxLine bytes of a line, and no more of the file than the
//   answer needs (one line at a time; a lookup stops at its key).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/dos_path.h"
#include "platform/files/folder_open.h"
#include "platform/core/unique_fd.h"
#include "platform/core/win32_api.h"

namespace {

constexpr size_t kMaxLine = 65536;
constexpr size_t kMaxFileBytes = 1 << 20;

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

// The lines of a file, one at a time, each cut to kMaxLine bytes.
class LineReader {
 public:
  // False when the file cannot be read as a settings file (see above).
  bool Open(const std::string& host) {
    fd_ = ztq::platform::OpenInItsFolder(host, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    return fd_.valid() && fstat(fd_.get(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_size <= static_cast<off_t>(kMaxFileBytes);
  }
  // The next line into `line`; false at the end, or when the file has grown
  // past kMaxFileBytes (then tooLarge()).
  bool Next(std::string* line) {
    line->clear();
    bool cut = false;
    for (;;) {
      if (at_ == got_ && !Fill()) return !line->empty() || cut;
      const char* begin = chunk_ + at_;
      const char* end = static_cast<const char*>(std::memchr(begin, '\n', got_ - at_));
      size_t length = (end != nullptr ? end : chunk_ + got_) - begin;
      size_t room = kMaxLine - line->size();
      line->append(begin, length < room ? length : room);
      cut = cut || length > room;
      at_ += length;
      if (end != nullptr) {
        ++at_;
        return true;
      }
    }
  }
  bool tooLarge() const { return tooLarge_; }

 private:
  bool Fill() {
    at_ = got_ = 0;
    if (tooLarge_) return false;
    for (;;) {
      ssize_t got = read(fd_.get(), chunk_, sizeof chunk_);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      total_ += static_cast<size_t>(got);
      if (total_ > kMaxFileBytes) {
        tooLarge_ = true;
        return false;
      }
      got_ = static_cast<size_t>(got);
      return true;
    }
  }

  ztq::platform::UniqueFd fd_;
  char chunk_[8192];
  size_t at_ = 0;
  size_t got_ = 0;
  size_t total_ = 0;
  bool tooLarge_ = false;
};

// One line of a settings file, taken apart.
struct Line {
  enum Kind { kOther, kSection, kEntry } kind = kOther;
  std::string name;   // section or key name, trimmed
  std::string value;  // the entry's value, trimmed and unquoted
};

Line ParseLine(std::string text) {
  if (!text.empty() && text.back() == '\r') text.pop_back();
  text = Trim(text);
  Line line;
  if (text.empty() || text[0] == ';') return line;
  if (text[0] == '[') {
    size_t close = text.find(']');
    line.kind = Line::kSection;
    line.name = Trim(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return line;
  }
  size_t equals = text.find('=');
  if (equals == std::string::npos) return line;
  line.kind = Line::kEntry;
  line.name = Trim(text.substr(0, equals));
  line.value = Unquote(Trim(text.substr(equals + 1)));
  return line;
}

// Reads the file's lines until `visit(line, inSection)` answers false;
// `inSection` tells whether the line lies in a section. False when the file
// cannot be read as a settings file.
template <typename Visit>
bool ScanSettings(const std::string& host, Visit visit) {
  LineReader reader;
  if (host.empty() || !reader.Open(host)) return false;
  std::string text;
  bool inSection = false;
  while (reader.Next(&text)) {
    Line line = ParseLine(text);
    if (line.kind == Line::kSection) inSection = true;
    if (line.kind == Line::kOther || (line.kind == Line::kEntry && !inSection)) continue;
    if (!visit(line)) break;
  }
  return !reader.tooLarge();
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
  std::string host = fileName != nullptr ? HostFileOf(fileName) : std::string();
  // A listing needs no more names than the buffer can show.
  std::vector<std::string> names;
  size_t listed = 0;
  auto list = [&](const std::string& name) {
    names.push_back(name);
    listed += name.size() + 1;
    return listed <= size;
  };
  bool readable;
  if (section == nullptr) {
    readable = ScanSettings(host, [&](const Line& line) { return line.kind != Line::kSection || list(line.name); });
    if (!readable) SetLastError(ERROR_FILE_NOT_FOUND);
    return CopyList(readable ? names : std::vector<std::string>(), buffer, size);
  }
  // Only the first section of the name counts: reading ends where it ends.
  enum { kBefore, kInside, kAfter } place = kBefore;
  std::optional<std::string> value;
  readable = ScanSettings(host, [&](const Line& line) {
    if (line.kind == Line::kSection) {
      if (place == kInside) place = kAfter;
      else if (place == kBefore && SameName(line.name, section)) place = kInside;
      return place != kAfter;
    }
    if (place != kInside) return true;
    if (key == nullptr) return list(line.name);
    if (!SameName(line.name, key)) return true;
    value = line.value;
    return false;
  });
  if (!readable) {
    names.clear();
    value.reset();
  }
  if (key == nullptr) {
    if (!readable) SetLastError(ERROR_FILE_NOT_FOUND);
    return CopyList(names, buffer, size);
  }
  if (value) return CopyValue(*value, buffer, size);
  // The default loses its trailing blanks.
  std::string fallback = defaultText != nullptr ? defaultText : "";
  while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();
  if (!readable) SetLastError(ERROR_FILE_NOT_FOUND);
  return CopyValue(fallback, buffer, size);
}
