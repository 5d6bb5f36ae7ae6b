// Not built yet.
#include "agent/ztqagent.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

extern "C" {
BOOL SNMP_FUNC_TYPE SnmpExtensionInit(DWORD, HANDLE* trapEvent, AsnObjectIdentifier*) {
  if (trapEvent != nullptr) *trapEvent = nullptr;
  return FALSE;
}
BOOL SNMP_FUNC_TYPE SnmpExtensionQuery(BYTE, RFC1157VarBindList*, AsnInteger32*, AsnInteger32*) { return TRUE; }
}
