// How the security attributes of a named object become the modes of its
// files. Internal to the layer.
//
// The machine's accounts are the system's users, and an object's access is its
// files' modes:
// - no attributes, no descriptor, or a descriptor without an access list
//   (the default security): the object is for the creating account (0600);
// - a null access list, or one with an access-allowed entry for the world
//   (S-1-1-0, "Everyone") granting any right: every local account may open,
//   wait on and signal the object (0666);
// - any other access list: the creating account only (0600).
#pragma once

#include <sys/types.h>

#include "platform/win32_types.h"

namespace ztq::platform {

// True with the file mode for objects created with `attributes`; false with
// ERROR_INVALID_SECURITY_DESCR when the descriptor or its access list is not
// well formed.
bool ObjectModeFor(const SECURITY_ATTRIBUTES* attributes, mode_t* mode, DWORD* error);

}  // namespace ztq::platform
