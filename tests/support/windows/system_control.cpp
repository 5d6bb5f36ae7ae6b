// The machine facts of the platform layer's test control
// (platform/core/test_control.h) for the Windows build, over the test program's
// import slots: the tick count, the computer name and the version query.
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/core/test_control.h"
#include "platform/win32.h"
#include "tests/support/windows/import_slot.h"

ZTQ_IMPORT_SLOT(importGetTickCount, DWORD, GetTickCount, 0, void);
ZTQ_IMPORT_SLOT(importGetComputerNameA, BOOL, GetComputerNameA, 8, LPSTR, LPDWORD);
ZTQ_IMPORT_SLOT(importGetVersionExA, BOOL, GetVersionExA, 4, LPOSVERSIONINFOA);

namespace {

std::atomic<bool> tickFixed{false};
std::atomic<DWORD> fixedTicks{0};

std::mutex nameLock;
bool nameSet = false;
std::string forcedName;

std::atomic<bool> failVersion{false};
std::atomic<DWORD> platformFamily{0};

decltype(importGetTickCount) realGetTickCount;
decltype(importGetComputerNameA) realGetComputerNameA;
decltype(importGetVersionExA) realGetVersionExA;

DWORD WINAPI ControlledGetTickCount() { return tickFixed ? fixedTicks.load() : realGetTickCount(); }

// The forced name as the system answers a name: *size the capacity on input,
// the length without the zero on success, the size needed when too small.
BOOL WINAPI ControlledGetComputerNameA(LPSTR buffer, LPDWORD size) {
  std::string name;
  {
    std::lock_guard<std::mutex> guard(nameLock);
    if (!nameSet) return realGetComputerNameA(buffer, size);
    name = forcedName;
  }
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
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

// The 95 family is reported as 4.10.2222, as the Linux layer does.
BOOL WINAPI ControlledGetVersionExA(LPOSVERSIONINFOA info) {
  if (failVersion) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (!realGetVersionExA(info)) return FALSE;
  DWORD family = platformFamily;
  if (family != 0) info->dwPlatformId = family;
  if (family == VER_PLATFORM_WIN32_WINDOWS) {
    info->dwMajorVersion = 4;
    info->dwMinorVersion = 10;
    info->dwBuildNumber = 2222;
  }
  return TRUE;
}

const bool installed = [] {
  using ztq::test::RedirectImport;
  RedirectImport(&importGetTickCount, &realGetTickCount, &ControlledGetTickCount);
  RedirectImport(&importGetComputerNameA, &realGetComputerNameA, &ControlledGetComputerNameA);
  RedirectImport(&importGetVersionExA, &realGetVersionExA, &ControlledGetVersionExA);
  return true;
}();

}  // namespace

extern "C" void ZtqTestSetTickCount(BOOL fixed, DWORD ticks) {
  fixedTicks = ticks;
  tickFixed = fixed != FALSE;
}

extern "C" void ZtqTestSetComputerName(const char* name) {
  std::lock_guard<std::mutex> guard(nameLock);
  nameSet = name != nullptr;
  forcedName = name != nullptr ? name : "";
}

extern "C" void ZtqTestFailVersionQuery(BOOL fail) { failVersion = fail != FALSE; }

extern "C" void ZtqTestSetPlatformFamily(DWORD platformId) { platformFamily = platformId; }
