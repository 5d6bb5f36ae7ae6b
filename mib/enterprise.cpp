#include "mib/variable.h"

const UINT EnterprisePrefixIds[kEnterprisePrefixLength] = {1, 3, 6, 1, 4, 1, ZTQ_ENTERPRISE};
const AsnObjectIdentifier EnterprisePrefix = {kEnterprisePrefixLength, const_cast<UINT*>(EnterprisePrefixIds)};
