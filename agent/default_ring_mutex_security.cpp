// The ring mutex on the Linux platform layer: its default security lets the
// owner and the producers' group take it, which are the accounts that may
// raise events there.
#include "agent/ring_mutex_security.h"

bool RingMutexSecurity(LPSECURITY_ATTRIBUTES* attributes) {
  *attributes = nullptr;
  return true;
}
