// platform/system/: facts of the system and its programs: version and machine
// information, run-time loading of system modules, UUIDs, version resources
// of library files, and the event log (syslog).
//
// The version resource of a Linux library file: an ELF section named
// ".ztq_version" that holds one VS_FIXEDFILEINFO, written by the build
// (agent/version_section.cpp.in). Internal to the layer.
#pragma once

#include <optional>
#include <string>

#include "platform/core/win32_types.h"

namespace ztq::platform {

constexpr char kVersionSectionName[] = ".ztq_version";

// The fixed file information of the host file `path`, or nothing (with a
// Win32 error in `error`) when the file cannot be read, is no well-formed
// ELF file, or carries no valid version section. Every offset and size read
// from the file is checked against the file before use.
std::optional<VS_FIXEDFILEINFO> ReadVersionSection(const std::string& path, DWORD* error);

}  // namespace ztq::platform
