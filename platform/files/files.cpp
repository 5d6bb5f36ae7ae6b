// Files of DOS paths: deletion and the C runtime's wildcard search.
// (CreateFileA and GetFileTime are in file_handles.cpp.)
#include "platform/core/win32_api.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files/dos_path.h"

namespace {

DWORD ErrorOfDeletion(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
      return ERROR_PATH_NOT_FOUND;
    case EBUSY:
      return ERROR_SHARING_VIOLATION;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// DOS wildcard match without regard to case.
bool Matches(const char* name, const char* wildcard) {
  if (std::strcmp(wildcard, "*.*") == 0) return true;
  const char* starName = nullptr;
  const char* starWildcard = nullptr;
  while (*name != '\0') {
    if (*wildcard == '*') {
      starWildcard = ++wildcard;
      starName = name;
    } else if (*wildcard == '?' || (*wildcard != '\0' && Upper(*wildcard) == Upper(*name))) {
      ++wildcard;
      ++name;
    } else if (starWildcard != nullptr) {
      wildcard = starWildcard;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*wildcard == '*') ++wildcard;
  return *wildcard == '\0';
}

struct Search {
  std::vector<_finddata_t> matches;
  size_t next = 0;
};

std::mutex searchLock;
intptr_t nextSearchHandle = 1;
std::map<intptr_t, Search>& Searches() {
  static auto* searches = new std::map<intptr_t, Search>;
  return *searches;
}

_finddata_t EntryOf(const std::string& name, const struct stat& st, bool link) {
  _finddata_t entry{};
  entry.attrib = S_ISDIR(st.st_mode) ? _A_SUBDIR : _A_ARCH;
  if (link) entry.attrib |= FILE_ATTRIBUTE_REPARSE_POINT;
  if ((st.st_mode & S_IWUSR) == 0) entry.attrib |= _A_RDONLY;
  entry.time_create = st.st_mtime;
  entry.time_access = st.st_atime;
  entry.time_write = st.st_mtime;
  entry.size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
  std::strncpy(entry.name, name.c_str(), sizeof entry.name - 1);
  return entry;
}

bool ListMatches(const std::string& directory, const std::string& wildcard, std::vector<_finddata_t>* matches) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return false;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.find('\\') != std::string::npos || name.size() >= sizeof(_finddata_t::name)) continue;
    if (Matches(name.c_str(), wildcard.c_str())) names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    auto upper = [](unsigned char x, unsigned char y) { return Upper(static_cast<char>(x)) < Upper(static_cast<char>(y)); };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), upper)) return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), upper)) return false;
    return a < b;
  });
  for (const std::string& name : names) {
    struct stat st {};
    std::string path = directory + "/" + name;
    if (lstat(path.c_str(), &st) != 0) continue;  // gone meanwhile
    bool link = S_ISLNK(st.st_mode);
    struct stat target {};
    if (link && stat(path.c_str(), &target) == 0) st = target;  // a dangling link keeps the link's own figures
    matches->push_back(EntryOf(name, st, link));
  }
  return true;
}

}  // namespace


extern "C" {

// The file's own name is removed; a link is removed, never what it points at.
// Directories are refused as on Windows, with ERROR_ACCESS_DENIED.
BOOL DeleteFileA(LPCSTR name) {
  std::string host = ztq::platform::HostPathOf(name);
  if (host.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  struct stat st {};
  if (lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(host.c_str()) != 0) {
    SetLastError(ErrorOfDeletion(errno));
    return FALSE;
  }
  return TRUE;
}

// The C runtime's search over a DOS wildcard (c:\ztqdata\*.ini): * is any
// run of characters, ? one character, "*.*" every name; names compare without
// regard to case. The matches are taken when the search starts, in the order
// of their upper-case names (the order an NTFS directory gives). A symbolic
// link is listed with FILE_ATTRIBUTE_REPARSE_POINT in its attributes, as the
// Windows run-time lists one, and the figures of what it points at. Linux names
// that hold a backslash name no DOS file and are never listed. Failures set
// errno (ENOENT: nothing matches or no such directory; EINVAL: no such search).
intptr_t _findfirst(const char* pattern, struct _finddata_t* data) {
  if (pattern == nullptr || data == nullptr) {
    errno = EINVAL;
    return -1;
  }
  std::string text(pattern);
  size_t split = text.find_last_of("\\/");
  std::string directory, wildcard;
  if (split != std::string::npos) {
    directory = text.substr(0, split + 1);
    wildcard = text.substr(split + 1);
  } else if (text.size() >= 2 && text[1] == ':') {
    directory = text.substr(0, 2) + "\\";
    wildcard = text.substr(2);
  } else {
    directory = "C:\\";
    wildcard = text;
  }
  std::string host = ztq::platform::HostPathOf(directory.c_str());
  Search search;
  if (host.empty() || wildcard.empty() || !ListMatches(host, wildcard, &search.matches) || search.matches.empty()) {
    errno = ENOENT;
    return -1;
  }
  *data = search.matches[0];
  search.next = 1;
  std::lock_guard<std::mutex> guard(searchLock);
  intptr_t handle = nextSearchHandle++;
  Searches()[handle] = std::move(search);
  return handle;
}

int _findnext(intptr_t handle, struct _finddata_t* data) {
  std::lock_guard<std::mutex> guard(searchLock);
  auto found = Searches().find(handle);
  if (found == Searches().end() || data == nullptr) {
    errno = EINVAL;
    return -1;
  }
  Search& search = found->second;
  if (search.next >= search.matches.size()) {
    errno = ENOENT;
    return -1;
  }
  *data = search.matches[search.next++];
  return 0;
}

int _findclose(intptr_t handle) {
  std::lock_guard<std::mutex> guard(searchLock);
  if (Searches().erase(handle) == 0) {
    errno = EINVAL;
    return -1;
  }
  return 0;
}

}  // extern "C"
