// What the platform layer offers the SNMP service host and nothing else.
#pragma once

#include "platform/core/win32_types.h"

#ifdef __cplusplus
extern "C" {
#endif
// A descriptor that polls readable while the event is signalled, so that a
// service can wait for the event together with its sockets. Owned by the
// handle: valid until CloseHandle. -1 when the handle is not an event, or is
// an event this process may only signal (another account's).
// Waiting on the event (WaitForSingleObject with timeout 0) after poll says
// readable consumes the signal as a wait does. It may also poll readable with
// no signal pending (when other accounts' signals may be looked at again);
// that wait then answers WAIT_TIMEOUT.
int ZtqEventDescriptor(HANDLE event);

// Lets the members of group `group` use the machine's named objects and
// shared sections of the default security (the agent's ring mutex and shared
// section, and, with the event's own access list, its event), and nobody else
// but the objects' owner: the prefix's objects directory gets that group and
// keeps the setting for every object made there afterwards, and the objects
// there now are given to the group. Call it in the service, as the account
// that owns the machine's objects (or root), before or after the agents
// start. TRUE, or FALSE with the last error: ERROR_ACCESS_DENIED when this
// account may not give files to that group or does not own the directory.
BOOL ZtqSetProducerGroup(unsigned int group);
#ifdef __cplusplus
}
#endif
