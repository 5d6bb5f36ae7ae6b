// Where the stand-ins find the profile on Windows when ZTQ_HARDWARE names
// none: hardware.json in the directory %ZTQ_PREFIX% names (the same variable
// and file as on Linux; the tests give each run such a directory), else
// hardware.json beside the stand-ins' DLLs, where an installation puts it.
#include <cstdlib>

#include "maker/profile.h"
#include "platform/win32.h"

namespace ztq::maker {

namespace {

// The directory of the module this function is in (ztqprofile.dll), with a
// trailing backslash; empty when it cannot be told.
std::string OwnModuleDirectory() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&OwnModuleDirectory), &module))
    return {};
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(module, path, sizeof path);
  if (length == 0 || length >= sizeof path) return {};
  std::string directory(path, length);
  size_t slash = directory.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : directory.substr(0, slash + 1);
}

}  // namespace

std::string DefaultProfilePath() {
  const char* prefix = std::getenv("ZTQ_PREFIX");
  if (prefix != nullptr && *prefix != '\0') return std::string(prefix) + "/hardware.json";
  std::string directory = OwnModuleDirectory();
  return directory.empty() ? std::string() : directory + "hardware.json";
}

}  // namespace ztq::maker
