// Security descriptors (absolute form), access lists and security
// identifiers, as far as objects of the machine need them: a descriptor whose
// access list says which accounts may use an object. See object_security.h
// for what the layer makes of them.
#include <cstdlib>
#include <cstring>

#include "platform/sharing/object_security.h"
#include "platform/core/win32_api.h"

namespace {

constexpr DWORD kUnknownRevision = 1305;        // ERROR_UNKNOWN_REVISION
constexpr DWORD kInvalidAcl = 1336;             // ERROR_INVALID_ACL
constexpr DWORD kInvalidSid = 1337;             // ERROR_INVALID_SID
constexpr DWORD kAllottedSpaceExceeded = 1344;  // ERROR_ALLOTTED_SPACE_EXCEEDED
constexpr WORD kDaclDefaulted = 0x0008;         // SE_DACL_DEFAULTED
constexpr WORD kSelfRelative = 0x8000;          // SE_SELF_RELATIVE
constexpr BYTE kSidRevision = 1;
constexpr BYTE kMaxSubAuthorities = 15;
constexpr BYTE kAclRevisionDs = 4;

// The binary layout of a security identifier: revision, count, the 48-bit
// authority, then `count` 32-bit sub-authorities.
struct SidHeader {
  BYTE revision;
  BYTE subAuthorityCount;
  SID_IDENTIFIER_AUTHORITY authority;
};

bool SidIsValid(PSID sid) {
  if (sid == nullptr) return false;
  const auto* header = static_cast<const SidHeader*>(sid);
  return header->revision == kSidRevision && header->subAuthorityCount <= kMaxSubAuthorities;
}

DWORD SidLength(PSID sid) { return 8 + 4 * static_cast<const SidHeader*>(sid)->subAuthorityCount; }

bool IsWorldSid(const BYTE* sid, size_t available) {
  static const BYTE kWorld[12] = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};  // S-1-1-0
  return available >= sizeof kWorld && std::memcmp(sid, kWorld, sizeof kWorld) == 0;
}

bool AclRevisionKnown(DWORD revision) { return revision == ACL_REVISION || revision == kAclRevisionDs; }

// Walks the entries of `acl` within its size; false when they do not fit.
template <typename Visit>
bool ForEachAce(const ACL* acl, Visit visit, DWORD* end = nullptr) {
  const auto* base = reinterpret_cast<const BYTE*>(acl);
  DWORD offset = sizeof(ACL);
  for (WORD i = 0; i < acl->AceCount; ++i) {
    if (offset + sizeof(ACE_HEADER) > acl->AclSize) return false;
    ACE_HEADER header;
    std::memcpy(&header, base + offset, sizeof header);
    if (header.AceSize < sizeof(ACE_HEADER) || offset + header.AceSize > acl->AclSize) return false;
    visit(header, base + offset);
    offset += header.AceSize;
  }
  if (end != nullptr) *end = offset;
  return true;
}

bool DescriptorUsable(PSECURITY_DESCRIPTOR descriptor) {
  if (descriptor == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (static_cast<SECURITY_DESCRIPTOR*>(descriptor)->Revision != SECURITY_DESCRIPTOR_REVISION) {
    SetLastError(kUnknownRevision);
    return false;
  }
  return true;
}

}  // namespace

namespace ztq::platform {

bool ObjectAccessFor(const SECURITY_ATTRIBUTES* attributes, ObjectAccess* access, DWORD* error) {
  *access = ObjectAccess::kDefault;
  if (attributes == nullptr || attributes->lpSecurityDescriptor == nullptr) return true;
  const auto* descriptor = static_cast<const SECURITY_DESCRIPTOR*>(attributes->lpSecurityDescriptor);
  if (descriptor->Revision != SECURITY_DESCRIPTOR_REVISION || (descriptor->Control & kSelfRelative) != 0) {
    *error = ERROR_INVALID_SECURITY_DESCR;
    return false;
  }
  if ((descriptor->Control & SE_DACL_PRESENT) == 0) return true;
  if (descriptor->Dacl == nullptr) {  // a null access list lets everybody in
    *access = ObjectAccess::kWorld;
    return true;
  }
  const ACL* acl = descriptor->Dacl;
  if (!AclRevisionKnown(acl->AclRevision) || acl->AclSize < sizeof(ACL)) {
    *error = ERROR_INVALID_SECURITY_DESCR;
    return false;
  }
  bool world = false;
  bool wellFormed = ForEachAce(acl, [&](const ACE_HEADER& header, const BYTE* ace) {
    if (header.AceType != ACCESS_ALLOWED_ACE_TYPE || header.AceSize < offsetof(ACCESS_ALLOWED_ACE, SidStart))
      return;
    ACCESS_MASK mask;
    std::memcpy(&mask, ace + offsetof(ACCESS_ALLOWED_ACE, Mask), sizeof mask);
    size_t sidOffset = offsetof(ACCESS_ALLOWED_ACE, SidStart);
    if (mask != 0 && IsWorldSid(ace + sidOffset, header.AceSize - sidOffset)) world = true;
  });
  if (!wellFormed) {
    *error = ERROR_INVALID_SECURITY_DESCR;
    return false;
  }
  *access = world ? ObjectAccess::kWorld : ObjectAccess::kOwner;
  return true;
}

}  // namespace ztq::platform

extern "C" {

BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) {
  if (descriptor == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (revision != SECURITY_DESCRIPTOR_REVISION) {
    SetLastError(kUnknownRevision);
    return FALSE;
  }
  auto* sd = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
  std::memset(sd, 0, sizeof *sd);
  sd->Revision = SECURITY_DESCRIPTOR_REVISION;
  return TRUE;
}

BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, PACL dacl, BOOL daclDefaulted) {
  if (!DescriptorUsable(descriptor)) return FALSE;
  auto* sd = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
  if ((sd->Control & kSelfRelative) != 0) {
    SetLastError(ERROR_INVALID_SECURITY_DESCR);
    return FALSE;
  }
  if (!daclPresent) {
    sd->Control = static_cast<WORD>(sd->Control & ~(SE_DACL_PRESENT | kDaclDefaulted));
    sd->Dacl = nullptr;
    return TRUE;
  }
  sd->Control = static_cast<WORD>(sd->Control | SE_DACL_PRESENT);
  if (daclDefaulted)
    sd->Control = static_cast<WORD>(sd->Control | kDaclDefaulted);
  else
    sd->Control = static_cast<WORD>(sd->Control & ~kDaclDefaulted);
  sd->Dacl = dacl;
  return TRUE;
}

BOOL InitializeAcl(PACL acl, DWORD length, DWORD revision) {
  if (acl == nullptr || !AclRevisionKnown(revision) || length > 0xFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (length < sizeof(ACL)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  acl->AclRevision = static_cast<BYTE>(revision);
  acl->Sbz1 = 0;
  acl->AclSize = static_cast<WORD>(length & ~3u);  // entries are aligned to four bytes
  acl->AceCount = 0;
  acl->Sbz2 = 0;
  return TRUE;
}

BOOL AddAccessAllowedAce(PACL acl, DWORD revision, DWORD access, PSID sid) {
  if (acl == nullptr || !AclRevisionKnown(acl->AclRevision) || acl->AclSize < sizeof(ACL)) {
    SetLastError(kInvalidAcl);
    return FALSE;
  }
  if (!AclRevisionKnown(revision)) {
    SetLastError(kUnknownRevision);
    return FALSE;
  }
  if (!SidIsValid(sid)) {
    SetLastError(kInvalidSid);
    return FALSE;
  }
  DWORD end = 0;
  if (!ForEachAce(acl, [](const ACE_HEADER&, const BYTE*) {}, &end)) {
    SetLastError(kInvalidAcl);
    return FALSE;
  }
  DWORD aceSize = static_cast<DWORD>(offsetof(ACCESS_ALLOWED_ACE, SidStart)) + SidLength(sid);
  if (end + aceSize > acl->AclSize) {
    SetLastError(kAllottedSpaceExceeded);
    return FALSE;
  }
  BYTE* ace = reinterpret_cast<BYTE*>(acl) + end;
  ACE_HEADER header{ACCESS_ALLOWED_ACE_TYPE, 0, static_cast<WORD>(aceSize)};
  std::memcpy(ace, &header, sizeof header);
  std::memcpy(ace + offsetof(ACCESS_ALLOWED_ACE, Mask), &access, sizeof access);
  std::memcpy(ace + offsetof(ACCESS_ALLOWED_ACE, SidStart), sid, SidLength(sid));
  acl->AceCount = static_cast<WORD>(acl->AceCount + 1);
  if (revision > acl->AclRevision) acl->AclRevision = static_cast<BYTE>(revision);
  return TRUE;
}

BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE subAuthorityCount, DWORD sub0, DWORD sub1,
                              DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7, PSID* sid) {
  if (authority == nullptr || sid == nullptr || subAuthorityCount > 8) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD subs[8] = {sub0, sub1, sub2, sub3, sub4, sub5, sub6, sub7};
  auto* block = static_cast<BYTE*>(std::calloc(1, 8 + 4 * subAuthorityCount));
  if (block == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  SidHeader header{kSidRevision, subAuthorityCount, *authority};
  std::memcpy(block, &header, sizeof header);
  std::memcpy(block + sizeof header, subs, 4 * subAuthorityCount);
  *sid = block;
  return TRUE;
}

DWORD GetLengthSid(PSID sid) {
  if (!SidIsValid(sid)) {
    SetLastError(kInvalidSid);
    return 0;
  }
  return SidLength(sid);
}

PVOID FreeSid(PSID sid) {
  std::free(sid);
  return nullptr;
}

}  // extern "C"
