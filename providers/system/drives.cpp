#include "providers/system/drives.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "mib/encode.h"
#include "providers/instance.h"

namespace {

// The record of one fixed drive; the variables' offsets select its fields.
#pragma pack(push, 1)
struct DriveRecord {
  UINT instance;
  char description[255];
  UINT totalSize;   // megabytes
  UINT usedSize;    // megabytes
  UINT percentUsed;
  UINT totalUnits;  // clusters
  UINT usedUnits;   // clusters
};
#pragma pack(pop)
static_assert(offsetof(DriveRecord, description) == 4 && offsetof(DriveRecord, totalSize) == 259 &&
              offsetof(DriveRecord, usedSize) == 263 && offsetof(DriveRecord, percentUsed) == 267 &&
              offsetof(DriveRecord, totalUnits) == 271 && offsetof(DriveRecord, usedUnits) == 275);

constexpr DWORD kDriveListCapacity = 256;
constexpr ULONGLONG kMegabyte = 1048576;

typedef BOOL(WINAPI* DiskFreeSpaceExProc)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

// The root string at `position` of the drive list, and whether it is fixed.
// False when the list is empty or has no such position.
bool FindDriveAt(INT position, char* root, bool* fixed) {
  char list[kDriveListCapacity] = {};
  DWORD length = GetLogicalDriveStringsA(kDriveListCapacity - 1, list);
  if (length == 0 || length >= kDriveListCapacity) return false;
  INT at = 0;
  for (const char* entry = list; *entry != '\0' && entry < list + length; entry += std::strlen(entry) + 1, ++at) {
    if (at != position) continue;
    size_t rootLength = std::strlen(entry) < 3 ? std::strlen(entry) : 3;
    std::memcpy(root, entry, rootLength);
    root[rootLength] = '\0';
    *fixed = GetDriveTypeA(entry) == DRIVE_FIXED;
    return true;
  }
  return false;
}

// The byte totals from GetDiskFreeSpaceExA, reached through "kernel32.dll" as
// on every record build; false when it cannot be had.
bool ReadByteTotals(const char* root, ULONGLONG* total, ULONGLONG* free) {
  HMODULE kernel = LoadLibraryA("kernel32.dll");
  if (kernel == nullptr) return false;
  bool read = false;
  auto diskFreeSpaceEx = reinterpret_cast<DiskFreeSpaceExProc>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GetDiskFreeSpaceExA")));
  if (diskFreeSpaceEx != nullptr) {
    ULARGE_INTEGER available{}, totalBytes{}, totalFree{};
    if (diskFreeSpaceEx(root, &available, &totalBytes, &totalFree)) {
      *total = totalBytes.QuadPart;
      *free = totalFree.QuadPart;
      read = true;
    }
  }
  FreeLibrary(kernel);
  return read;
}

// "C: LABEL [FS]": the drive letter upper-cased, the label, and the
// file-system name when it fits.
void DescribeDrive(const char* root, const char* label, const char* fileSystem, char* description) {
  char letter = root[0] >= 'a' && root[0] <= 'z' ? static_cast<char>(root[0] - 'a' + 'A') : root[0];
  size_t labelLength = std::strlen(label);
  size_t fsLength = std::strlen(fileSystem);
  if (labelLength + fsLength + 4 <= sizeof DriveRecord::description)
    std::snprintf(description, sizeof DriveRecord::description, "%c%c %s [%s]", letter, root[1], label, fileSystem);
  else
    std::snprintf(description, sizeof DriveRecord::description, "%c%c %s", letter, root[1], label);
}

// The percentage of a drive below one megabyte (total size 0) is taken from
// the byte figures, and is 0 for a drive of no bytes at all. The percentage
// is computed in 64 bits so that drives above 40 TB do not overflow.
UINT PercentUsed(UINT totalSize, UINT usedSize, ULONGLONG total, ULONGLONG free) {
  if (totalSize != 0) return static_cast<UINT>(ULONGLONG{usedSize} * 100 / totalSize);
  if (total == 0) return 0;
  ULONGLONG used = free < total ? total - free : 0;
  return static_cast<UINT>(used * 100 / total);
}

// Drive positions: the list holds at most 64 root strings of four bytes.
constexpr UINT kLastDrivePosition = kDriveListCapacity / 4 - 1;

// The fixed drive after position *from, comparing as signed numbers (an
// instance of 2^31 or more reads as negative and lies before every drive), or
// the first fixed drive.
bool NextFixedDrive(const NumberedTable&, const UINT* from, UINT* next) {
  INT instance = from != nullptr ? static_cast<INT>(*from) : -1;
  if (!FindFixedDrive(&instance, kDriveNext)) return false;
  *next = static_cast<UINT>(instance);
  return true;
}

InstanceFound ReadDriveIndex(BYTE* valueBuffer, MibVariable*, UINT n) {
  INT instance = static_cast<INT>(n);
  if (!FindFixedDrive(&instance, kDriveExact)) return kInstanceAbsent;
  std::memcpy(valueBuffer, &instance, sizeof instance);
  return kInstanceRead;
}

// A fixed drive whose record cannot be built ends a walk of its columns.
InstanceFound ReadDriveColumn(BYTE* valueBuffer, MibVariable* variable, UINT n) {
  return ReadDriveRecord(static_cast<INT>(n), variable, valueBuffer) ? kInstanceRead : kInstanceEnds;
}

}  // namespace

bool FindFixedDrive(INT* instance, DriveSearchMode mode) {
  char list[kDriveListCapacity] = {};
  DWORD length = GetLogicalDriveStringsA(kDriveListCapacity - 1, list);
  if (length == 0 || length >= kDriveListCapacity) return false;
  INT position = 0;
  for (const char* entry = list; *entry != '\0' && entry < list + length; entry += std::strlen(entry) + 1, ++position) {
    if (mode == kDriveExact) {
      if (*instance == -1) return false;
      if (position != *instance) continue;
      return GetDriveTypeA(entry) == DRIVE_FIXED;
    }
    if (position > *instance && GetDriveTypeA(entry) == DRIVE_FIXED) {
      *instance = position;
      return true;
    }
  }
  return false;
}

bool ReadDriveRecord(INT instance, const MibVariable* variable, BYTE* valueBuffer) {
  char root[4] = {};
  bool fixed = false;
  if (!FindDriveAt(instance, root, &fixed) || !fixed) return false;

  char label[80] = {};
  char fileSystem[80] = {};
  DWORD maxComponentLength = 0, fileSystemFlags = 0;
  if (!GetVolumeInformationA(root, label, sizeof label, nullptr, &maxComponentLength, &fileSystemFlags, fileSystem,
                             sizeof fileSystem))
    return false;
  label[sizeof label - 1] = '\0';
  fileSystem[sizeof fileSystem - 1] = '\0';

  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
  if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters)) return false;

  ULONGLONG total = 0, free = 0;
  if (!ReadByteTotals(root, &total, &free)) {
    ULONGLONG clusterBytes = ULONGLONG{sectorsPerCluster} * bytesPerSector;
    total = clusterBytes * totalClusters;
    free = clusterBytes * freeClusters;
  }

  DriveRecord record{};
  record.instance = static_cast<UINT>(instance);
  DescribeDrive(root, label, fileSystem, record.description);
  record.totalSize = static_cast<UINT>(total / kMegabyte);
  record.usedSize = static_cast<UINT>((free < total ? total - free : 0) / kMegabyte);
  record.percentUsed = PercentUsed(record.totalSize, record.usedSize, total, free);
  record.totalUnits = totalClusters;
  record.usedUnits = freeClusters < totalClusters ? totalClusters - freeClusters : 0;

  const BYTE* bytes = reinterpret_cast<const BYTE*>(&record);
  switch (variable->offset) {
    case offsetof(DriveRecord, description): {
      INT length = variable->length;
      if (length < 0 || length > static_cast<INT>(sizeof record.description)) length = sizeof record.description;
      std::memcpy(valueBuffer, record.description, static_cast<size_t>(length));
      return true;
    }
    case offsetof(DriveRecord, totalSize):
    case offsetof(DriveRecord, usedSize):
    case offsetof(DriveRecord, percentUsed):
    case offsetof(DriveRecord, totalUnits):
    case offsetof(DriveRecord, usedUnits):
      std::memcpy(valueBuffer, bytes + variable->offset, sizeof(UINT));
      return true;
    default:
      return false;
  }
}

UINT DriveIndexHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  return AnswerNumberedTable(valueBuffer, requestType, variable, binding,
                             {0, kLastDrivePosition, ReadDriveIndex, NextFixedDrive});
}

UINT DriveColumnHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  return AnswerNumberedTable(valueBuffer, requestType, variable, binding,
                             {0, kLastDrivePosition, ReadDriveColumn, NextFixedDrive});
}
