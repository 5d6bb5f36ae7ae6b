// Not built yet.
#include "providers/system/version_info.h"

int GetAgentFileInfo(int, BYTE*) { return 5; }
int FamilyTypeText(BYTE*) { return 5; }
void AdjustVersionRowsFor95() {}
