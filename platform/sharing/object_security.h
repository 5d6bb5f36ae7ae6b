// How the security attributes of a named object decide which accounts may use
// it. Internal to the layer.
//
// The machine's accounts are the system's users. An object belongs to the
// account that owns the prefix's objects directory (object_store.h), and its
// attributes say who else may use it:
// - no attributes, no descriptor, or a descriptor without an access list
//   (the default security): the owner, and the producers' group when the
//   objects directory shares objects with one (ZtqSetProducerGroup);
// - a null access list, or one with an access-allowed entry for the world
//   (S-1-1-0, "Everyone") granting any right: every local account;
// - any other access list: the owner only.
// What "use" means is the object's own (an event's other accounts may only
// signal it: kernel_objects.h).
#pragma once

#include <cstdint>

#include "platform/core/win32_types.h"

namespace ztq::platform {

enum class ObjectAccess : uint32_t {
  kDefault = 0,
  kOwner = 1,
  kWorld = 2,
};

// True with the access for objects created with `attributes`; false with
// ERROR_INVALID_SECURITY_DESCR when the descriptor or its access list is not
// well formed.
bool ObjectAccessFor(const SECURITY_ATTRIBUTES* attributes, ObjectAccess* access, DWORD* error);

}  // namespace ztq::platform
