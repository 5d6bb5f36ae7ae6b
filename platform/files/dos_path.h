// platform/files/: the machine's files: DOS paths and the drive map, drives
// and volumes, file handles, search and deletion, the settings-file reader,
// safe opening in folders others may write, and the change watch that tells
// when the drive map or the mount table may have changed.
//
// DOS paths of the emulated machine: drive letters map to directories.
//
// C: is the prefix's drive_c/. Further letters (and C: itself, to move it)
// are mapped by the prefix's `drives` file, one line per letter:
//
//     A: /media/floppy removable
//     D: /media/cdrom cdrom label=INSTALL_CD
//     E: /srv/share
//     F: /data fixed label=DATA filesystem=NTFS
//
// a letter, a colon, the directory, then optionally the drive type (fixed,
// removable, cdrom, remote, ramdisk) and the words label=TEXT and
// filesystem=TEXT. Without them the layer derives the type, the file-system
// name and the label from the filesystem the directory lies on (see
// volume.h). In the directory, a label or a file-system name, \040 stands
// for a blank and a doubled backslash for one backslash. Blank lines and
// lines starting with # are ignored; a malformed line is skipped with a
// message on stderr. docs/drives.md is the administrator's guide.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ztq::platform {

struct DriveMapping {
  char letter;             // 'A' to 'Z'
  std::string directory;   // host directory of the drive's root
  std::string type;        // declared type (fixed, removable, cdrom, remote, ramdisk), or empty
  std::string label;       // declared volume label, or empty
  std::string fileSystem;  // declared file-system name, or empty
  bool labelDeclared = false;
};

// The drive map of the current prefix as last read: the file is read again
// when its identity changes (looked at when the change watch saw something
// of it, or on every call when it cannot be watched). `generation` moves on
// with every reading.
struct DriveMap {
  std::vector<DriveMapping> drives;  // in letter order, C: always present
  unsigned long generation = 0;
};
// Null when there is no usable prefix.
std::shared_ptr<const DriveMap> CurrentDriveMap();
// The mapping of one letter (either case) in a map, or null.
const DriveMapping* FindDriveIn(const DriveMap& map, char letter);
// Whether `root` is a drive root string ("C:\", "c:", "C:/"); null counts as C:.
bool IsDriveRoot(const char* root);

// The mapping of one drive letter (either case), if any.
std::optional<DriveMapping> FindDrive(char letter);

// The drive of `map` named by a root string ("C:\", "c:", "C:/"); null means
// C:. Null when there is no map, or the string names no mapped drive or is
// not a drive root.
const DriveMapping* DriveOfRootIn(const DriveMap* map, const char* root);

// The host path of a DOS path ("C:\ztqdata\a.ini", "c:/x", "%SystemRoot%\y"):
// the drive's directory followed by the components; each component that does
// not exist as written is matched without regard to case, as Windows does.
// Relative paths (no drive) are taken relative to drive C:'s root. Empty when
// the path names no mapped drive, climbs above the drive root with "..", or is
// a device or UNC path.
//
// A path that named an existing file is remembered for the drive map it was
// resolved with, and answered again while it still exists (one lstat instead
// of one per component).
std::string HostPathOf(const char* dosPath);
// The same, for a caller that opens the file at once: a remembered answer is
// given unchecked, with `remembered` set; when the open then finds nothing,
// ForgetHostPath and ask again.
std::string HostPathOf(const char* dosPath, bool* remembered);
void ForgetHostPath(const char* dosPath);

}  // namespace ztq::platform
