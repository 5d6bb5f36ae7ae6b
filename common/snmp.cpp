// Not built yet.
#include "common/util.h"

int OidCopy(AsnObjectIdentifier*, const AsnObjectIdentifier*) { return 0; }
int OidAppend(AsnObjectIdentifier*, const AsnObjectIdentifier*) { return 0; }
void WriteDiagnostic(int, const char*, ...) {}
