// Logical drives, volumes and free space over the drive map of the prefix
// (dos_path.h). Every drive of the map is listed, present or not; a drive
// whose directory is missing behaves as a drive without a medium: its type is
// the declared one (or DRIVE_NO_ROOT_DIR), and its volume and space queries
// fail with ERROR_NOT_READY.
#include <sys/statvfs.h>

#include <cerrno>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "platform/files/dos_path.h"
#include "platform/core/test_control.h"
#include "platform/files/volume.h"
#include "platform/core/win32_api.h"

namespace {

using ztq::platform::DriveMapping;

constexpr DWORD kErrorBadLength = 24;  // ERROR_BAD_LENGTH: a buffer too small for the answer
constexpr DWORD kCaseSensitiveSearch = 0x00000001;
constexpr DWORD kCasePreservedNames = 0x00000002;
constexpr DWORD kReadOnlyVolume = 0x00080000;
constexpr DWORD kBytesPerSector = 512;

// A filesystem's figures in blocks, as statvfs gives them.
struct SpaceFigures {
  ULONGLONG blockSize = 0;
  ULONGLONG totalBlocks = 0;
  ULONGLONG freeBlocks = 0;       // free for the super-user too
  ULONGLONG availableBlocks = 0;  // free for ordinary callers
};

std::mutex forcedLock;
std::map<char, SpaceFigures>& ForcedSpace() {
  static auto* forced = new std::map<char, SpaceFigures>;
  return *forced;
}

std::optional<SpaceFigures> ForcedSpaceOf(char letter) {
  std::lock_guard<std::mutex> guard(forcedLock);
  auto found = ForcedSpace().find(letter);
  if (found == ForcedSpace().end()) return std::nullopt;
  return found->second;
}

DWORD ErrorOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    default:
      return ERROR_NOT_READY;
  }
}

// The space figures of the filesystem that `st` describes, on `drive`.
bool SpaceOf(char drive, const struct statvfs& st, SpaceFigures* figures) {
  if (std::optional<SpaceFigures> forced = ForcedSpaceOf(drive)) {
    *figures = *forced;
    return true;
  }
  figures->blockSize = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
  figures->totalBlocks = st.f_blocks;
  figures->freeBlocks = st.f_bfree;
  figures->availableBlocks = st.f_bavail;
  return true;
}

// The drive of a root, present, with its filesystem's figures; sets the last
// error when there is none.
const DriveMapping* PresentDrive(const ztq::platform::DriveMap* map, LPCSTR root, struct statvfs* st) {
  const DriveMapping* drive = ztq::platform::DriveOfRootIn(map, root);
  if (drive == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  if (statvfs(drive->directory.c_str(), st) != 0) {
    SetLastError(ERROR_NOT_READY);
    return nullptr;
  }
  return drive;
}

DWORD Clamp32(ULONGLONG value) { return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(value); }

bool CopyText(const std::string& text, LPSTR buffer, DWORD size) {
  if (buffer == nullptr) return true;
  if (text.size() + 1 > size) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

extern "C" {

DWORD GetLogicalDriveStringsA(DWORD size, LPSTR buffer) {
  std::shared_ptr<const ztq::platform::DriveMap> map = ztq::platform::CurrentDriveMap();
  static const std::vector<DriveMapping> none;
  const std::vector<DriveMapping>& drives = map != nullptr ? map->drives : none;
  if (drives.empty()) {
    SetLastError(ERROR_NOT_READY);
    return 0;
  }
  DWORD needed = static_cast<DWORD>(drives.size() * 4 + 1);
  if (buffer == nullptr || size < needed) return needed;
  char* at = buffer;
  for (const DriveMapping& drive : drives) {
    *at++ = drive.letter;
    *at++ = ':';
    *at++ = '\\';
    *at++ = '\0';
  }
  *at = '\0';
  return needed - 1;
}

UINT GetDriveTypeA(LPCSTR root) {
  if (!ztq::platform::IsDriveRoot(root)) return DRIVE_NO_ROOT_DIR;
  std::shared_ptr<const ztq::platform::DriveMap> map = ztq::platform::CurrentDriveMap();
  const DriveMapping* drive = ztq::platform::DriveOfRootIn(map.get(), root);
  if (drive == nullptr) return DRIVE_NO_ROOT_DIR;
  return ztq::platform::DescribeVolume(*drive, false).driveType;
}

BOOL GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, LPDWORD serialNumber,
                           LPDWORD maxComponentLength, LPDWORD fileSystemFlags, LPSTR fileSystemName,
                           DWORD fileSystemNameSize) {
  std::shared_ptr<const ztq::platform::DriveMap> map = ztq::platform::CurrentDriveMap();
  struct statvfs st {};
  const DriveMapping* drive = PresentDrive(map.get(), root, &st);
  if (drive == nullptr) return FALSE;
  ztq::platform::VolumeFacts facts = ztq::platform::DescribeVolume(*drive);
  if (!facts.present) {
    SetLastError(ERROR_NOT_READY);
    return FALSE;
  }
  if (!CopyText(facts.label, volumeName, volumeNameSize) ||
      !CopyText(facts.fileSystem, fileSystemName, fileSystemNameSize)) {
    SetLastError(kErrorBadLength);
    return FALSE;
  }
  if (serialNumber != nullptr) {
    auto fsid = static_cast<ULONGLONG>(st.f_fsid);
    *serialNumber = static_cast<DWORD>(fsid ^ (fsid >> 32));
  }
  if (maxComponentLength != nullptr) *maxComponentLength = static_cast<DWORD>(st.f_namemax);
  if (fileSystemFlags != nullptr)
    *fileSystemFlags = kCaseSensitiveSearch | kCasePreservedNames | ((st.f_flag & ST_RDONLY) ? kReadOnlyVolume : 0);
  return TRUE;
}

// Clusters are the filesystem's fragments; a sector is 512 bytes when the
// fragment is a multiple of it. Counts beyond 32 bits are clamped. The free
// clusters include the super-user's reserve, which Windows volumes do not
// have, so that used clusters and used bytes (GetDiskFreeSpaceExA's total
// free bytes) tell the same.
BOOL GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                       LPDWORD totalClusters) {
  std::shared_ptr<const ztq::platform::DriveMap> map = ztq::platform::CurrentDriveMap();
  struct statvfs st {};
  const DriveMapping* drive = PresentDrive(map.get(), root, &st);
  if (drive == nullptr) return FALSE;
  SpaceFigures figures;
  if (!SpaceOf(drive->letter, st, &figures)) return FALSE;
  bool whole = figures.blockSize >= kBytesPerSector && figures.blockSize % kBytesPerSector == 0;
  if (sectorsPerCluster != nullptr) *sectorsPerCluster = whole ? Clamp32(figures.blockSize / kBytesPerSector) : 1;
  if (bytesPerSector != nullptr) *bytesPerSector = whole ? kBytesPerSector : Clamp32(figures.blockSize);
  if (freeClusters != nullptr) *freeClusters = Clamp32(figures.freeBlocks);
  if (totalClusters != nullptr) *totalClusters = Clamp32(figures.totalBlocks);
  return TRUE;
}

// Any directory of a drive, or its root; null is drive C:.
BOOL GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER freeBytesAvailable, PULARGE_INTEGER totalBytes,
                         PULARGE_INTEGER totalFreeBytes) {
  const char* path = directory != nullptr ? directory : "C:\\";
  char letter = std::strlen(path) >= 2 && path[1] == ':' ? static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))) : 'C';
  std::string host = ztq::platform::HostPathOf(path);
  if (host.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  struct statvfs st {};
  if (statvfs(host.c_str(), &st) != 0) {
    SetLastError(ErrorOf(errno));
    return FALSE;
  }
  SpaceFigures figures;
  if (!SpaceOf(letter, st, &figures)) return FALSE;
  if (freeBytesAvailable != nullptr) freeBytesAvailable->QuadPart = figures.availableBlocks * figures.blockSize;
  if (totalBytes != nullptr) totalBytes->QuadPart = figures.totalBlocks * figures.blockSize;
  if (totalFreeBytes != nullptr) totalFreeBytes->QuadPart = figures.freeBlocks * figures.blockSize;
  return TRUE;
}

void ZtqTestSetDriveSpace(char letter, DWORD blockSize, ULONGLONG totalBlocks, ULONGLONG freeBlocks,
                          ULONGLONG availableBlocks) {
  char l = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  std::lock_guard<std::mutex> guard(forcedLock);
  if (blockSize == 0)
    ForcedSpace().erase(l);
  else
    ForcedSpace()[l] = SpaceFigures{blockSize, totalBlocks, freeBlocks, availableBlocks};
}

}  // extern "C"
