// What the platform layer offers the SNMP service host and nothing else.
#pragma once

#include "platform/win32_types.h"

#ifdef __cplusplus
extern "C" {
#endif
// A descriptor that polls readable while the event is signalled, so that a
// service can wait for the event together with its sockets. Owned by the
// handle: valid until CloseHandle. -1 when the handle is not an event.
// Waiting on the event (WaitForSingleObject with timeout 0) after poll says
// readable consumes the signal as a wait does.
int ZtqEventDescriptor(HANDLE event);
#ifdef __cplusplus
}
#endif
