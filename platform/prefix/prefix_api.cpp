#include "platform/prefix/prefix_api.h"

#include <cstring>

#include "platform/prefix/prefix.h"

extern "C" DWORD ZtqGetPrefixDirectoryA(LPSTR buffer, DWORD size) {
  std::string path = ztq::platform::PrefixDirectory();
  if (path.empty()) return 0;
  if (buffer == nullptr || size < path.size() + 1) return static_cast<DWORD>(path.size() + 1);
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}
