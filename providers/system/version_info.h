// Version facts of the agent's file, the family/type text, and the 95-family
// adjustment of the version rows.
#pragma once

#include "platform/win32.h"

// Selector 0 writes the file's seven-byte date, 1 its version text: 0 when
// found, 5 otherwise (the default value is then in place: seven zero bytes or
// "0.0"). Any other selector returns 5 and writes nothing.
int GetAgentFileInfo(int selector, BYTE* valueBuffer);
// The "J" text from record 18: 0 when written, 5 when empty (buffer untouched).
int FamilyTypeText(BYTE* valueBuffer);
// On the 95 family, points the two version rows at that family's values.
void AdjustVersionRowsFor95();

// Where the installer names the agent's file: HKLM key, value "Pathname".
constexpr char kAgentLocationKey[] = "SOFTWARE\\Zentiq\\KEXAgent\\CurrentVersion";

// The full path of the agent file for a "Pathname", the (upper-cased) Windows
// directory and the platform id, into `path` of `size` bytes: false when it
// would not fit in 255 characters (or in `size`).
bool BuildAgentFilePath(const char* pathname, const char* windowsDirectory, DWORD platformId, char* path, size_t size);
// The version text of a file version: "major.minor", then ".third" when the
// low 32 bits are not zero, then ".fourth" when the fourth number is not zero.
void FormatFileVersion(DWORD versionMs, DWORD versionLs, char* text, size_t size);
// The year of the two-digit year of a date text: 81 to 99 give 1981 to 1999,
// 0 to 80 give 2000 to 2080, any other number stays as it is.
int ExpandTwoDigitYear(int year);
