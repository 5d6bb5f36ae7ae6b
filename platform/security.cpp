// Not built yet: every call fails with ERROR_NOT_SUPPORTED until this part of
// the layer lands.
#include "platform/win32_api.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" {

BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, PACL dacl, BOOL daclDefaulted) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

BOOL InitializeAcl(PACL acl, DWORD length, DWORD revision) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

BOOL AddAccessAllowedAce(PACL acl, DWORD revision, DWORD access, PSID sid) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE subAuthorityCount, DWORD sub0, DWORD sub1, DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7, PSID* sid) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

DWORD GetLengthSid(PSID sid) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

PVOID FreeSid(PSID sid) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return nullptr;
}

}  // extern "C"
