// The access lists of the objects that desktop sessions share with the
// service (session_security.h), and the ring mutex's (ring_mutex_security.h).
//
// Made with the service's default security, the ring mutex could be taken
// only by the service's own account and the administrators, so a program on
// a user's desktop could never queue an event. Its list gives INTERACTIVE
// SYNCHRONIZE alone: what a producer asks for to wait for the mutex, own it
// and release it (ReleaseMutex needs ownership, not a right). It cannot
// change the mutex's security, nor delete or take over the object.
#include "agent/windows/session_security.h"

#include "agent/ring_mutex_security.h"

namespace {

struct Grant {
  BYTE subAuthorityCount;
  DWORD subAuthorities[2];
  bool full;
};

constexpr Grant kGrants[] = {
    {1, {SECURITY_LOCAL_SYSTEM_RID, 0}, true},
    {2, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}, true},
    {1, {SECURITY_INTERACTIVE_RID, 0}, false},
};
constexpr int kGrantCount = sizeof kGrants / sizeof kGrants[0];

void FreeSids(PSID* sids) {
  for (int i = 0; i < kGrantCount; ++i)
    if (sids[i] != nullptr) FreeSid(sids[i]);
}

}  // namespace

bool BuildSessionSecurity(DWORD fullAccess, DWORD interactiveAccess, SessionSecurity* security,
                          SECURITY_ATTRIBUTES* attributes) {
  SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
  PSID sids[kGrantCount] = {};
  DWORD size = sizeof(ACL);
  for (int i = 0; i < kGrantCount; ++i) {
    const Grant& grant = kGrants[i];
    if (!AllocateAndInitializeSid(&ntAuthority, grant.subAuthorityCount, grant.subAuthorities[0],
                                  grant.subAuthorities[1], 0, 0, 0, 0, 0, 0, &sids[i])) {
      FreeSids(sids);
      return false;
    }
    size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sids[i]);
  }
  auto* accessList = static_cast<PACL>(LocalAlloc(LPTR, size));
  bool built = accessList != nullptr && InitializeAcl(accessList, size, ACL_REVISION);
  for (int i = 0; built && i < kGrantCount; ++i)
    built = AddAccessAllowedAce(accessList, ACL_REVISION, kGrants[i].full ? fullAccess : interactiveAccess,
                                sids[i]) != FALSE;
  FreeSids(sids);
  built = built && InitializeSecurityDescriptor(&security->descriptor, SECURITY_DESCRIPTOR_REVISION) &&
          SetSecurityDescriptorDacl(&security->descriptor, TRUE, accessList, FALSE);
  if (!built) {
    if (accessList != nullptr) LocalFree(accessList);
    return false;
  }
  security->accessList = accessList;
  attributes->nLength = sizeof *attributes;
  attributes->lpSecurityDescriptor = &security->descriptor;
  attributes->bInheritHandle = FALSE;
  return true;
}

namespace {
SessionSecurity mutexSecurity = {};
SECURITY_ATTRIBUTES mutexAttributes = {};
}  // namespace

bool RingMutexSecurity(LPSECURITY_ATTRIBUTES* attributes) {
  if (mutexSecurity.accessList == nullptr &&
      !BuildSessionSecurity(MUTEX_ALL_ACCESS, SYNCHRONIZE, &mutexSecurity, &mutexAttributes))
    return false;
  *attributes = &mutexAttributes;
  return true;
}
