// The fuzz process as the SNMP service: the agent started once in the fuzz
// prefix over the sample desktop profile (every table filled), behaving as a
// server so that the client group answers too; and the releases the service
// does for what the agent hands over.
#pragma once

#include "platform/win32.h"

namespace ztq::fuzz {

// Attach and SnmpExtensionInit, once per process; aborts when start-up fails.
void StartAgentOnce();
// The wake-up event start-up handed over.
HANDLE TrapEvent();

// What the service releases of an answered binding: its name's array and a
// dynamic string value.
void ReleaseBinding(RFC1157VarBind* binding);
// What the service releases of a trap.
void ReleaseTrap(AsnObjectIdentifier* enterprise, RFC1157VarBindList* bindings);

// 1.3.6.1.4.1.E.
constexpr UINT kEnterpriseRoot[] = {1, 3, 6, 1, 4, 1, ZTQ_ENTERPRISE};
constexpr UINT kEnterpriseRootLength = 7;

}  // namespace ztq::fuzz
