// Where the stand-ins find the profile on Linux: hardware.json in the prefix,
// the emulated machine they describe the hardware of.
#include "maker/profile.h"
#include "platform/prefix/prefix_api.h"

namespace ztq::maker {

std::string DefaultProfilePath() {
  char prefix[4096];
  DWORD length = ZtqGetPrefixDirectoryA(prefix, sizeof prefix);
  if (length == 0 || length >= sizeof prefix) return {};
  return std::string(prefix, length) + "/hardware.json";
}

}  // namespace ztq::maker
