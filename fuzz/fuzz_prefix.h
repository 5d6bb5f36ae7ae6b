// A prefix (emulated machine) of the fuzz process's own, made at first use
// and removed when the process exits normally; a run that crashes or is
// stopped by a signal leaves it in the temporary directory.
#pragma once

#include <string>

namespace ztq::fuzz {

// Creates the prefix and points ZTQ_PREFIX at it; the same path afterwards.
const std::string& UseFuzzPrefix();
// The source tree (for the sample hardware profile).
std::string SourceDir();

}  // namespace ztq::fuzz
