// The agent library's published interface: the five exported entry points, as
// the SNMP service and event-raising programs call them, the waiting
// notification call that ztq-notify uses, and the names of the kernel objects
// that programs raising events share with the service.
#pragma once

#include "platform/win32.h"

#ifdef __cplusplus
extern "C" {
#endif
BOOL SNMP_FUNC_TYPE SnmpExtensionInit(DWORD timeZeroReference, HANDLE* trapEvent, AsnObjectIdentifier* supportedView);
BOOL SNMP_FUNC_TYPE SnmpExtensionQuery(BYTE requestType, RFC1157VarBindList* bindings, AsnInteger32* errorStatus,
                                       AsnInteger32* errorIndex);
BOOL SNMP_FUNC_TYPE SnmpExtensionTrap(AsnObjectIdentifier* enterprise, AsnInteger32* genericTrap,
                                      AsnInteger32* specificTrap, AsnTimeticks* timeStamp,
                                      RFC1157VarBindList* bindings);
// The parameter is a 32-bit value, or the address of a zero-terminated text
// for the text events (pointer-sized so that it can carry an address on a
// 64-bit system; 32 bits on Win32).
BOOL SNMP_FUNC_TYPE SnmpExtensionNotify(INT eventType, DWORD_PTR parameter);
int ZtqGenericTrap(const char* text);
// SnmpExtensionNotify that waits up to `waitMilliseconds` for room: in the
// event ring, and for a text event in the text ring too, so that a text event
// it stores always carries its text. TRUE when the event was stored and the
// service signalled; FALSE otherwise, with the thread's last error saying why
// (one of the codes below, or the system's). Caller-cleaned, like
// ZtqGenericTrap.
BOOL ZtqNotifyWait(INT eventType, DWORD_PTR parameter, DWORD waitMilliseconds);
#ifdef __cplusplus
}

// Why an event was not stored, as the notification calls leave it in the
// thread's last error (application codes: bit 29 set, as the system reserves
// them for applications). Other failures leave the system's own code
// (ERROR_ACCESS_DENIED, ERROR_TOO_MANY_OPEN_FILES, WAIT_TIMEOUT for a busy
// queue, ...).
constexpr DWORD kErrorEventRingFull = 0x20000001;     // 10 events pending
constexpr DWORD kErrorTextRingFull = 0x20000002;      // 4 texts pending (ZtqNotifyWait only)
constexpr DWORD kErrorSectionNotShared = 0x20000003;  // no shared section of the service's to reach

// The two kernel objects of the event path: the service's wake-up event and
// the mutex that guards the shared rings. The SNMP service of the NT family
// makes them in the global namespace: the service runs in session 0 and every
// desktop program in a session of its own, whose plain names are its own. A
// producer opens the global name first, then the plain one (a service of its
// own session, or the 95 family, which has no namespaces): agent/named_objects.h.
constexpr char kTrapEventName[] = "Kex95Agent";
constexpr char kRingMutexName[] = "Kex95AgentGlobalDataMutex";
constexpr char kGlobalTrapEventName[] = "Global\\Kex95Agent";
constexpr char kGlobalRingMutexName[] = "Global\\Kex95AgentGlobalDataMutex";
#endif
