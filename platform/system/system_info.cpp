// The thread's last error, the clocks, and the facts of the machine: process
// id, computer name, operating-system version, system metrics, the Windows
// directory.
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "platform/core/test_state.h"
#include "platform/core/win32_api.h"

namespace {

thread_local DWORD lastError = 0;

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kFileTimeEpochOffset = 116444736000000000ull;

std::string HostComputerName() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return {};
  std::string name(host);
  name = name.substr(0, name.find('.'));
  if (name.size() > 15) name.resize(15);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

bool MousePresentOnMachine() {
  std::ifstream devices("/proc/bus/input/devices");
  std::string line;
  while (std::getline(devices, line))
    if (line.rfind("H: Handlers=", 0) == 0 && line.find("mouse") != std::string::npos) return true;
  return false;
}

}  // namespace

extern "C" {

DWORD GetLastError(void) { return lastError; }

void SetLastError(DWORD error) { lastError = error; }

ULONGLONG GetTickCount64(void) {
  if (ztq::platform::Test().tickFixed.load()) return ztq::platform::Test().tickValue.load();
  timespec now {};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// The low 32 bits of the same count: wraps after 49.7 days, as the
// documented counter does.
DWORD GetTickCount(void) { return static_cast<DWORD>(GetTickCount64()); }

void Sleep(DWORD milliseconds) {
  timespec pause{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

DWORD GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

// The computer name: the host name's first label, upper case, at most 15
// characters. On input *size is the buffer's capacity in characters; on
// success it is the length without the terminating zero; when the buffer is
// too small it is the capacity needed and the error is ERROR_BUFFER_OVERFLOW.
BOOL GetComputerNameA(LPSTR buffer, LPDWORD size) {
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string name;
  {
    auto& test = ztq::platform::Test();
    std::lock_guard<std::mutex> guard(test.nameLock);
    name = test.nameSet ? test.computerName : HostComputerName();
  }
  if (buffer == nullptr || *size < name.size() + 1) {
    *size = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return TRUE;
}

// The NT family by default, numbered after the running kernel (major, minor,
// patch as major, minor, build); the service-pack text names the kernel.
BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  auto& test = ztq::platform::Test();
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) || test.failVersionQuery.load()) {
    SetLastError(info == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  utsname uts {};
  uname(&uts);
  unsigned major = 0, minor = 0, build = 0;
  std::sscanf(uts.release, "%u.%u.%u", &major, &minor, &build);
  DWORD family = test.platformFamily.load();
  info->dwPlatformId = family != 0 ? family : VER_PLATFORM_WIN32_NT;
  if (info->dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    info->dwMajorVersion = 4;
    info->dwMinorVersion = 10;
    info->dwBuildNumber = 2222;
  } else {
    info->dwMajorVersion = major;
    info->dwMinorVersion = minor;
    info->dwBuildNumber = build;
  }
  std::string csd = std::string(uts.sysname) + " " + uts.release;
  std::snprintf(info->szCSDVersion, sizeof info->szCSDVersion, "%s", csd.c_str());
  return TRUE;
}

int GetSystemMetrics(int index) {
  if (index != SM_MOUSEPRESENT) return 0;
  int forced = ztq::platform::Test().mousePresent.load();
  if (forced >= 0) return forced;
  return MousePresentOnMachine() ? 1 : 0;
}

// The emulated machine's Windows directory, C:\WINDOWS (the prefix's
// drive_c/windows). Answers the length without the zero, or the size needed
// (with the zero) when the buffer is too small.
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  static const char kWindows[] = "C:\\WINDOWS";
  if (buffer == nullptr || size < sizeof kWindows) return sizeof kWindows;
  std::memcpy(buffer, kWindows, sizeof kWindows);
  return sizeof kWindows - 1;
}

static void FromTm(const std::tm& tm, long nanoseconds, LPSYSTEMTIME out) {
  out->wYear = static_cast<WORD>(tm.tm_year + 1900);
  out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  out->wDay = static_cast<WORD>(tm.tm_mday);
  out->wHour = static_cast<WORD>(tm.tm_hour);
  out->wMinute = static_cast<WORD>(tm.tm_min);
  out->wSecond = static_cast<WORD>(tm.tm_sec);
  out->wMilliseconds = static_cast<WORD>(nanoseconds / 1000000);
}

void GetLocalTime(LPSYSTEMTIME time) {
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm tm {};
  localtime_r(&now.tv_sec, &tm);
  FromTm(tm, now.tv_nsec, time);
}

void GetSystemTime(LPSYSTEMTIME time) {
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm tm {};
  gmtime_r(&now.tv_sec, &tm);
  FromTm(tm, now.tv_nsec, time);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
  if (fileTime == nullptr || systemTime == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t ticks = (static_cast<uint64_t>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime;
  if (ticks >= 0x8000000000000000ull) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t unixTicks = static_cast<int64_t>(ticks) - static_cast<int64_t>(kFileTimeEpochOffset);
  int64_t seconds = unixTicks >= 0 ? unixTicks / 10000000 : -((-unixTicks + 9999999) / 10000000);
  int64_t remainder = unixTicks - seconds * 10000000;
  time_t t = static_cast<time_t>(seconds);
  std::tm tm {};
  if (gmtime_r(&t, &tm) == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FromTm(tm, static_cast<long>(remainder * 100), systemTime);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime) {
  if (systemTime == nullptr || fileTime == nullptr || systemTime->wMonth < 1 || systemTime->wMonth > 12 ||
      systemTime->wDay < 1 || systemTime->wDay > 31 || systemTime->wYear < 1601) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::tm tm {};
  tm.tm_year = systemTime->wYear - 1900;
  tm.tm_mon = systemTime->wMonth - 1;
  tm.tm_mday = systemTime->wDay;
  tm.tm_hour = systemTime->wHour;
  tm.tm_min = systemTime->wMinute;
  tm.tm_sec = systemTime->wSecond;
  int64_t seconds = static_cast<int64_t>(timegm(&tm));
  uint64_t ticks = static_cast<uint64_t>(seconds * 10000000 + static_cast<int64_t>(kFileTimeEpochOffset)) +
                   static_cast<uint64_t>(systemTime->wMilliseconds) * 10000u;
  fileTime->dwLowDateTime = static_cast<DWORD>(ticks);
  fileTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return TRUE;
}

}  // extern "C"
