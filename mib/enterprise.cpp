/*
 * Defines the enterprise prefix's numbers as one ready-made object identifier.
 */
#include "mib/variable.h"

// The cast serves the non-const ids pointer; never write or free through it.
const AsnObjectIdentifier EnterprisePrefix = {kEnterprisePrefixLength, const_cast<UINT*>(EnterprisePrefixIds)};
