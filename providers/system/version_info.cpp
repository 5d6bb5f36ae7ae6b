// The agent file's date and version, the family/type text of record 18, and
// the 95-family version rows.
#include "providers/system/version_info.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/os_version.h"
#include "maker/hci_records.h"
#include "maker/ztqhci.h"
#include "mib/variable.h"
#include "providers/instance.h"
#include "providers/system/text_compare.h"

namespace {

constexpr UINT kWindowsDirectorySize = 120;
constexpr size_t kMaxFullPath = 255;
constexpr size_t kDateSize = 7;
constexpr char kDefaultVersion[] = "0.0";
constexpr char kSystemRoot[] = "%SystemRoot%";
constexpr size_t kSystemRootLength = sizeof kSystemRoot - 1;  // 12

// The version rows of the 95 family lie among these table positions.
constexpr UINT kFirstVersionRow = 266;
constexpr UINT kLastVersionRow = 292;
constexpr char kWindowsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// The "Pathname" value, from the global heap (null when it cannot be read).
char* ReadAgentPathname() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAgentLocationKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
  DWORD size = 0;
  char* pathname = nullptr;
  // Without a buffer this returns only the data size; the second query fills the block. If the
  // value grows in between, that query fails and the result is null. The caller frees a returned
  // block with GlobalFree.
  if (RegQueryValueExA(key, "Pathname", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
    pathname = static_cast<char*>(GlobalAlloc(GPTR, size + 1));  // zeroed: terminated whatever the data
    if (pathname != nullptr &&
        RegQueryValueExA(key, "Pathname", nullptr, nullptr, reinterpret_cast<BYTE*>(pathname), &size) != ERROR_SUCCESS) {
      GlobalFree(pathname);
      pathname = nullptr;
    }
  }
  RegCloseKey(key);
  return pathname;
}

// The full path of the installed agent file, or false.
bool AgentFilePath(char* path, size_t size) {
  char* pathname = ReadAgentPathname();
  if (pathname == nullptr) return false;
  char windows[kWindowsDirectorySize] = {};
  UINT length = GetWindowsDirectoryA(windows, kWindowsDirectorySize);
  // GetWindowsDirectoryA returns 0 on failure and the size it needs when the buffer is too small;
  // in both cases the directory counts as empty.
  if (length == 0 || length >= kWindowsDirectorySize) windows[0] = '\0';
  for (char* c = windows; *c != '\0'; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  bool built = BuildAgentFilePath(pathname, windows, osVersionRecord.dwPlatformId, path, size);
  GlobalFree(pathname);
  return built;
}

// Returns 0, or 5 with the buffer untouched. The year goes high byte first: 1998 is 0x07CE and
// gives 7, 206. The time is UTC, since FileTimeToSystemTime makes no local conversion.
int WriteFileDate(const char* path, BYTE* valueBuffer) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 5;
  FILETIME lastWrite = {};
  SYSTEMTIME time = {};
  int status = 5;
  if (GetFileTime(file, nullptr, nullptr, &lastWrite) && FileTimeToSystemTime(&lastWrite, &time)) {
    valueBuffer[0] = static_cast<BYTE>(time.wYear >> 8);
    valueBuffer[1] = static_cast<BYTE>(time.wYear & 0xFF);
    valueBuffer[2] = static_cast<BYTE>(time.wMonth);
    valueBuffer[3] = static_cast<BYTE>(time.wDay);
    valueBuffer[4] = static_cast<BYTE>(time.wHour);
    valueBuffer[5] = static_cast<BYTE>(time.wMinute);
    valueBuffer[6] = static_cast<BYTE>(time.wSecond);
    status = 0;
  }
  CloseHandle(file);
  return status;
}

int WriteFileVersion(const char* path, BYTE* valueBuffer) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &handle);
  if (size == 0) return 5;
  void* data = GlobalAlloc(GPTR, size);
  if (data == nullptr) return 5;
  int status = 5;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT infoLength = 0;
  if (GetFileVersionInfoA(path, 0, size, data) &&
      VerQueryValueA(data, "\\", reinterpret_cast<void**>(&info), &infoLength) && info != nullptr &&
      infoLength >= sizeof(VS_FIXEDFILEINFO)) {
    // info points into data, so the text must be made before the block is freed.
    FormatFileVersion(info->dwFileVersionMS, info->dwFileVersionLS, reinterpret_cast<char*>(valueBuffer),
                      kValueBufferSize);
    status = 0;
  }
  GlobalFree(data);
  return status;
}

// Appends `separator` (or nothing when `result` is still empty) and `part`.
void AppendPart(char* result, size_t size, const char* label, const char* part) {
  // The result must be terminated on entry and snprintf keeps it so; used therefore stays below
  // size, and a part that does not fit is cut.
  size_t used = std::strlen(result);
  std::snprintf(result + used, size - used, "%s%s%s", used > 0 ? ", " : "", label, part);
}

}  // namespace

bool BuildAgentFilePath(const char* pathname, const char* windowsDirectory, DWORD platformId, char* path,
                        size_t size) {
  int length;
  // Tested first because %SystemRoot%\System32\a.dll also holds a backslash and would otherwise be
  // used unexpanded. With C:\WINNT it becomes C:\WINNT\System32\a.dll. A bare a.dll gives that
  // same path on NT, but C:\WINDOWS\a.dll on the 95 family with C:\WINDOWS.
  if (StartsWithNoCase(pathname, kSystemRoot, kSystemRootLength))
    length = std::snprintf(path, size, "%s%s", windowsDirectory, pathname + kSystemRootLength);
  else if (std::strchr(pathname, '\\') != nullptr)
    length = std::snprintf(path, size, "%s", pathname);
  else
    length = std::snprintf(path, size, "%s%s%s", windowsDirectory,
                           platformId == VER_PLATFORM_WIN32_NT ? "\\System32\\" : "\\", pathname);
  // A path that would be cut names another file: refused.
  if (length < 0 || static_cast<size_t>(length) > kMaxFullPath || static_cast<size_t>(length) >= size) {
    if (size > 0) path[0] = '\0';
    return false;
  }
  return true;
}

// Zero parts at the end are dropped after the second: 0x00040000 with 0 gives "4.0", with
// 0x00030000 "4.0.3", and with 0x00000565 "4.0.0.1381", where the zero third part stays to hold
// its place.
void FormatFileVersion(DWORD versionMs, DWORD versionLs, char* text, size_t size) {
  int used = std::snprintf(text, size, "%u.%u", unsigned{versionMs >> 16}, unsigned{versionMs & 0xFFFF});
  if (versionLs != 0 && used > 0 && static_cast<size_t>(used) < size)
    used += std::snprintf(text + used, size - used, ".%u", unsigned{versionLs >> 16});
  if ((versionLs & 0xFFFF) != 0 && used > 0 && static_cast<size_t>(used) < size)
    std::snprintf(text + used, size - used, ".%u", unsigned{versionLs & 0xFFFF});
}

// 81 lies in neither documented range; it is taken as 1981, the century of
// 82 to 99 (a date of 2081 on a machine's firmware cannot be right).
int ExpandTwoDigitYear(int year) {
  // 98 gives 1998 and 5 gives 2005. Numbers outside 0 to 99 pass unchanged, so a year already
  // written with four digits survives.
  if (year >= 81 && year <= 99) return 1900 + year;
  if (year >= 0 && year <= 80) return 2000 + year;
  return year;
}

// The default, seven zero bytes or "0.0", is written before anything can fail, because AgentValue
// ignores the status and serves whatever the buffer holds. Returns 0 on success, else 5; an
// unknown selector leaves the buffer alone.
int GetAgentFileInfo(int selector, BYTE* valueBuffer) {
  if (selector == 0) std::memset(valueBuffer, 0, kDateSize);
  else if (selector == 1) std::memcpy(valueBuffer, kDefaultVersion, sizeof kDefaultVersion);
  else return 5;
  char path[kMaxFullPath + 1];
  if (!AgentFilePath(path, sizeof path)) return 5;
  int status = selector == 0 ? WriteFileDate(path, valueBuffer) : WriteFileVersion(path, valueBuffer);
  if (status != 0 && selector == 1) std::memcpy(valueBuffer, kDefaultVersion, sizeof kDefaultVersion);
  return status;
}

// Each part is optional and joined by commas. A first text of "05/12/98" keeps its first six
// characters and gets the expanded year, "05/12/1998"; a type byte of 7 then adds ", Type 07".
int FamilyTypeText(BYTE* valueBuffer) {
  char part[260] = {};
  char result[260] = {};
  if (ZTQReadRecord(0, kRomRecord, 0, 48, nullptr, part) == 0) {
    int year = ExpandTwoDigitYear(std::atoi(part + 6));
    std::snprintf(result, sizeof result, "%.6s%04d", part, year);
  }
  // Clearing removes the first text, whose tail could otherwise follow a shorter second one, and
  // leaves a NUL after the 128 bytes read.
  std::memset(part, 0, sizeof part);
  if (ZTQReadRecord(0, kRomRecord, 51, 128, nullptr, part) == 0) AppendPart(result, sizeof result, "Family ", part);
  BYTE type = 0;
  if (ZTQReadRecord(0, kRomRecord, 48, 1, nullptr, &type) == 0) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", type);
    AppendPart(result, sizeof result, "Type ", number);
  }
  // Nothing was read: the buffer stays as it was, which is why AgentValue empties it before the
  // call.
  if (result[0] == '\0') return 5;
  std::memcpy(valueBuffer, result, std::strlen(result) + 1);
  return 0;
}

// Changes the shared table for the life of the process, and needs osVersionRecord filled first.
// RegistryScalarValue goes by the new column names: on this family "Version" is served as an empty
// text, and "VersionNumber" is read from the registry and prefixed with "Build ".
void AdjustVersionRowsFor95() {
  if (osVersionRecord.dwPlatformId != VER_PLATFORM_WIN32_WINDOWS) return;
  bool versionDone = false, buildDone = false;
  for (UINT i = kFirstVersionRow; i <= kLastVersionRow && i < mibVariableCount && !(versionDone && buildDone); ++i) {
    MibVariable& row = mibVariables[i];
    if (IsColumn(row.column, "CurrentVersion")) {
      std::snprintf(row.path, sizeof row.path, "%s", kWindowsKey);
      std::snprintf(row.column, sizeof row.column, "%s", "Version");
      versionDone = true;
    } else if (IsColumn(row.column, "CurrentBuildNumber")) {
      std::snprintf(row.path, sizeof row.path, "%s", kWindowsKey);
      std::snprintf(row.column, sizeof row.column, "%s", "VersionNumber");
      buildDone = true;
    }
  }
}
