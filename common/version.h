// The project's version as the programs report it (--version). The numbers
// come from the build (the project version in CMakeLists.txt).
#pragma once

#include <string>

namespace ztq {

// "1.0.0"
inline std::string VersionNumber() {
  return std::to_string(ZTQ_VERSION_MAJOR) + "." + std::to_string(ZTQ_VERSION_MINOR) + "." +
         std::to_string(ZTQ_VERSION_PATCH);
}

// The first line of every program's --version: "ztq-notify (ztqagent) 1.0.0".
inline std::string VersionLine(const char* program) {
  return std::string(program) + " (ztqagent) " + VersionNumber();
}

}  // namespace ztq
