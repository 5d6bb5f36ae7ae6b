// Opening a file that other accounts may have put in a folder: the file
// itself may be a link, but only to something in the same folder (or below
// it); a link that leads out of the folder, an absolute link and a /proc
// "magic" link are refused. The folder's own path is taken as it is (its
// links are the administrator's). Internal to the layer.
#pragma once

#include <string>

#include "platform/core/unique_fd.h"

namespace ztq::platform {

// Opens `hostPath` with `flags` (O_CLOEXEC is added) under that rule. An
// invalid descriptor with errno set on failure (EXDEV or ELOOP for a link
// that leads out).
UniqueFd OpenInItsFolder(const std::string& hostPath, int flags);

}  // namespace ztq::platform
