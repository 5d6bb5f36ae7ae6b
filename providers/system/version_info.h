// Version facts of the agent's file, the family/type text, and the 95-family
// adjustment of the version rows.
#pragma once

#include "platform/win32.h"

// Selector 0 writes the file's seven-byte date, 1 its version text: 0 when
// found, 5 otherwise (the default value is then in place).
int GetAgentFileInfo(int selector, BYTE* valueBuffer);
// The "J" text from record 18: 0 when written, 5 when empty (buffer untouched).
int FamilyTypeText(BYTE* valueBuffer);
// On the 95 family, points the two version rows at that family's values.
void AdjustVersionRowsFor95();
