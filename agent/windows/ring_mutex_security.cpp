// The ring mutex on Windows. Made with the service's default security it
// could be taken only by the service's own account and the administrators,
// so a program on a user's desktop could never queue an event. Its access
// list:
//   SYSTEM (S-1-5-18), Administrators (S-1-5-32-544)  MUTEX_ALL_ACCESS
//   INTERACTIVE (S-1-5-4), every desktop session's users  SYNCHRONIZE only
// SYNCHRONIZE is what a producer asks for: it waits for the mutex, owns it
// and releases it (ReleaseMutex needs ownership, not a right). It cannot
// change the mutex's security, nor delete or take over the object.
#include "agent/ring_mutex_security.h"

namespace {

SECURITY_ATTRIBUTES mutexAttributes = {};
SECURITY_DESCRIPTOR mutexDescriptor = {};
PACL mutexAccessList = nullptr;

struct Grant {
  BYTE subAuthorityCount;
  DWORD subAuthorities[2];
  DWORD access;
};

constexpr Grant kGrants[] = {
    {1, {SECURITY_LOCAL_SYSTEM_RID, 0}, MUTEX_ALL_ACCESS},
    {2, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}, MUTEX_ALL_ACCESS},
    {1, {SECURITY_INTERACTIVE_RID, 0}, SYNCHRONIZE},
};
constexpr int kGrantCount = sizeof kGrants / sizeof kGrants[0];

void FreeSids(PSID* sids) {
  for (int i = 0; i < kGrantCount; ++i)
    if (sids[i] != nullptr) FreeSid(sids[i]);
}

bool BuildMutexSecurity() {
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
    built = AddAccessAllowedAce(accessList, ACL_REVISION, kGrants[i].access, sids[i]) != FALSE;
  FreeSids(sids);
  built = built && InitializeSecurityDescriptor(&mutexDescriptor, SECURITY_DESCRIPTOR_REVISION) &&
          SetSecurityDescriptorDacl(&mutexDescriptor, TRUE, accessList, FALSE);
  if (!built) {
    if (accessList != nullptr) LocalFree(accessList);
    return false;
  }
  mutexAccessList = accessList;
  mutexAttributes.nLength = sizeof mutexAttributes;
  mutexAttributes.lpSecurityDescriptor = &mutexDescriptor;
  mutexAttributes.bInheritHandle = FALSE;
  return true;
}

}  // namespace

bool RingMutexSecurity(LPSECURITY_ATTRIBUTES* attributes) {
  if (mutexAccessList == nullptr && !BuildMutexSecurity()) return false;
  *attributes = &mutexAttributes;
  return true;
}
