// Access lists for the objects of the event path on Windows that the users
// of every desktop session share with the SNMP service (session 0): SYSTEM
// (S-1-5-18) and the Administrators (S-1-5-32-544) get `fullAccess`;
// INTERACTIVE (S-1-5-4), every desktop session's users, `interactiveAccess`
// and nothing more.
#pragma once

#include "platform/win32.h"

// The descriptor lives in `security`, which must outlive every use of
// `attributes`; false when it could not be built (out of memory).
struct SessionSecurity {
  SECURITY_DESCRIPTOR descriptor;
  PACL accessList;
};
bool BuildSessionSecurity(DWORD fullAccess, DWORD interactiveAccess, SessionSecurity* security,
                          SECURITY_ATTRIBUTES* attributes);
