// The library's face to the loader and to the SNMP service: process attach and
// detach, start-up, and the request loop over a binding list.
#include <array>

#include "agent/agent_state.h"
#include "agent/events.h"
#include "agent/ring_mutex_security.h"
#include "agent/ztqagent.h"
#include "common/os_version.h"
#include "common/util.h"
#include "maker/ztqinit.h"
#include "mib/dispatch.h"
#include "providers/system/dhcp.h"
#include "providers/system/group_status.h"
#include "providers/system/server_setting.h"
#include "providers/system/version_info.h"

DWORD initProcessId = 0;
DWORD timeZeroReference = 0;
char computerName[kComputerNameSize] = {};
DWORD computerNameLength = 0;
INT agentState = 0;

namespace {

// The supported view 1.3.6.1.4.1.E. Start-up hands the service a reference to
// these sub-identifiers, not a copy; the service must not free them.
constexpr UINT kSupportedViewLength = kEnterprisePrefixLength;
std::array<UINT, kSupportedViewLength> supportedViewIds = std::to_array(EnterprisePrefixIds);

// The event's security attributes (NT family), kept for the life of the
// process. The descriptor and its access list come from the local heap.
SECURITY_ATTRIBUTES eventSecurityAttributes = {};
PSECURITY_DESCRIPTOR eventSecurityDescriptor = nullptr;
PACL eventAccessList = nullptr;

// The mutex handle of the latest start-up: kept open so that the mutex exists
// for as long as the service runs.
HANDLE ringMutex = nullptr;

// Bit 0 of byte 2 of entry 0 of the group status block follows bit 0 of agentState.
constexpr int kServerFlagByte = 2;
constexpr BYTE kServerFlagBit = 0x01;

void ReleaseSecurity(PSECURITY_DESCRIPTOR descriptor, PACL accessList) {
  if (accessList != nullptr) LocalFree(accessList);
  if (descriptor != nullptr) LocalFree(descriptor);
}

// Builds a descriptor whose access list has one entry: the world SID (S-1-1-0,
// "Everyone") may wait on the event and signal it (SYNCHRONIZE and
// EVENT_MODIFY_STATE), so that a process of any account can raise events. The
// service keeps full access through the handle it creates. The absolute form
// of the descriptor needs SECURITY_DESCRIPTOR_MIN_LENGTH bytes (20 on a 32-bit
// system). A start-up that runs again builds a new descriptor and releases the
// previous one, which no later call uses.
bool BuildEventSecurity() {
  auto* descriptor = static_cast<PSECURITY_DESCRIPTOR>(LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH));
  if (descriptor == nullptr) return false;
  if (!InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION)) {
    ReleaseSecurity(descriptor, nullptr);
    return false;
  }
  SID_IDENTIFIER_AUTHORITY worldAuthority = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  if (!AllocateAndInitializeSid(&worldAuthority, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) {
    ReleaseSecurity(descriptor, nullptr);
    return false;
  }
  DWORD accessListSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(everyone);
  auto* accessList = static_cast<PACL>(LocalAlloc(LPTR, accessListSize));
  bool built = accessList != nullptr && InitializeAcl(accessList, accessListSize, ACL_REVISION) &&
               AddAccessAllowedAce(accessList, ACL_REVISION, SYNCHRONIZE | EVENT_MODIFY_STATE, everyone) &&
               SetSecurityDescriptorDacl(descriptor, TRUE, accessList, FALSE);
  FreeSid(everyone);
  if (!built) {
    ReleaseSecurity(descriptor, accessList);
    return false;
  }
  ReleaseSecurity(eventSecurityDescriptor, eventAccessList);
  eventSecurityDescriptor = descriptor;
  eventAccessList = accessList;
  eventSecurityAttributes.nLength = sizeof(SECURITY_ATTRIBUTES);
  eventSecurityAttributes.lpSecurityDescriptor = descriptor;
  eventSecurityAttributes.bInheritHandle = TRUE;
  return true;
}

void ReadComputerName() {
  computerNameLength = kComputerNameSize;
  if (!GetComputerNameA(computerName, &computerNameLength) || computerNameLength >= kComputerNameSize) {
    computerNameLength = 0;  // treated as empty; traps never send more than the buffer holds
  }
}

void FixAgentState() {
  if (QueryPretendToBeAServer() == 1) {
    agentState = 0;
    GroupStatusBlock[kServerFlagByte] &= static_cast<BYTE>(~kServerFlagBit);
  } else {
    agentState = kAgentStateNotServer;
    GroupStatusBlock[kServerFlagByte] |= kServerFlagBit;
  }
  if (DetectDhcpAddress() != 0) agentState |= kAgentStateDhcp;
}

// A GETNEXT that found nothing more in this agent answers 1.3.6.1.4.1.(E+1),
// so that the service moves on to the next agent. False when out of memory.
bool RewriteToEndOfView(RFC1157VarBind* binding) {
  auto* ids = static_cast<UINT*>(GlobalAlloc(GPTR, kSupportedViewLength * sizeof(UINT)));
  if (ids == nullptr) return false;
  for (UINT k = 0; k < kSupportedViewLength; ++k) ids[k] = supportedViewIds[k];
  ids[kSupportedViewLength - 1] += 1;
  if (binding->name.ids != nullptr) GlobalFree(binding->name.ids);
  binding->name.ids = ids;
  binding->name.idLength = kSupportedViewLength;
  return true;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    RecordOsVersion();
    AdjustVersionRowsFor95();
  } else if (reason == DLL_PROCESS_DETACH) {
    // Only the process whose start-up initialised the data tables tears them down.
    if (initProcessId != 0) ZTQTearDownTables();
  }
  return TRUE;
}

extern "C" BOOL SNMP_FUNC_TYPE SnmpExtensionInit(DWORD timeZero, HANDLE* trapEvent, AsnObjectIdentifier* supportedView) {
  if (initProcessId == 0) {
    initProcessId = GetCurrentProcessId();
    ZTQInitializeTables();
  }
  timeZeroReference = timeZero;
  FixTrapTimeZero(timeZero);
  // Events reach the service only through a section the producers share;
  // with a private copy (no usable prefix, or the system out of shared
  // memory) start-up fails, so that the service calls it again later
  // instead of watching for events that can never come.
  if (!HoldSharedAgentData()) {
    WriteDiagnostic(1, "The shared event section could not be shared with other processes; start-up refused\n");
    return FALSE;
  }

  bool ntFamily = osVersionRecord.dwPlatformId == VER_PLATFORM_WIN32_NT;
  if (ntFamily && !BuildEventSecurity()) return FALSE;  // the trap event is left as it was

  // The NT family's service makes both objects where every session finds
  // them; the 95 family has one namespace and no prefixes.
  HANDLE event = CreateEventA(ntFamily ? &eventSecurityAttributes : nullptr, FALSE, FALSE,
                              ntFamily ? kGlobalTrapEventName : kTrapEventName);
  *trapEvent = event;
  if (event == nullptr) return FALSE;

  LPSECURITY_ATTRIBUTES mutexSecurity = nullptr;
  HANDLE mutex = nullptr;
  if (!ntFamily) {
    mutex = CreateMutexA(nullptr, FALSE, kRingMutexName);
  } else if (RingMutexSecurity(&mutexSecurity)) {
    mutex = CreateMutexA(mutexSecurity, FALSE, kGlobalRingMutexName);
  }
  if (mutex == nullptr) {
    CloseHandle(event);
    *trapEvent = nullptr;
    return FALSE;
  }
  // A second start-up keeps the newer handle: it holds the mutex alive as
  // well as the older one did.
  if (ringMutex != nullptr) CloseHandle(ringMutex);
  ringMutex = mutex;

  supportedView->idLength = kSupportedViewLength;
  supportedView->ids = supportedViewIds.data();

  ReadComputerName();
  FixAgentState();
  return TRUE;
}

extern "C" BOOL SNMP_FUNC_TYPE SnmpExtensionQuery(BYTE requestType, RFC1157VarBindList* bindings,
                                                  AsnInteger32* errorStatus, AsnInteger32* errorIndex) {
  if (bindings == nullptr) return TRUE;
  for (UINT i = 0; i < bindings->len; ++i) {
    RFC1157VarBind* binding = &bindings->list[i];
    AsnInteger32 status = static_cast<AsnInteger32>(DispatchVarBind(binding, requestType));
    if (status == SNMP_ERRORSTATUS_NOSUCHNAME && requestType == SNMP_PDU_GETNEXT) {
      status = RewriteToEndOfView(binding) ? SNMP_ERRORSTATUS_NOERROR : SNMP_ERRORSTATUS_GENERR;
    }
    *errorStatus = status;
    if (status != SNMP_ERRORSTATUS_NOERROR) {
      *errorIndex = static_cast<AsnInteger32>(i + 1);
      break;
    }
    *errorIndex = 0;
  }
  return TRUE;
}
