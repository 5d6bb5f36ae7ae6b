// The security that start-up gives the ring mutex on the NT family. Which
// accounts may take it is the platform's matter: on Windows the desktop
// sessions' users (agent/windows/session_security.cpp), on the Linux
// platform layer the objects' default, the owner and the producers' group
// (agent/default_ring_mutex_security.cpp).
#pragma once

#include "platform/win32.h"

// True with the attributes to create the mutex with (nullptr: the default
// security), built once and kept for the life of the process; false when
// they could not be built (out of memory), with nothing to release.
bool RingMutexSecurity(LPSECURITY_ATTRIBUTES* attributes);
