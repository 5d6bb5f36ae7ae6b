// DOS paths of the emulated machine: drive letters map to directories.
//
// C: is the prefix's drive_c/. Further letters are mapped by the prefix's
// `drives` file, one line per letter:
//
//     D: /media/cdrom cdrom
//     E: /srv/share
//
// a letter, a colon, the directory, and optionally the drive type (fixed,
// removable, cdrom, remote, ramdisk); without a type the layer derives it
// from the filesystem the directory lies on. Blank lines and lines starting
// with # are ignored; a malformed line is skipped with a message on stderr.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ztq::platform {

struct DriveMapping {
  char letter;            // 'A' to 'Z'
  std::string directory;  // host directory of the drive's root
  std::string type;       // declared type, or empty
};

// The drives of the current prefix, in letter order (C: always present).
std::vector<DriveMapping> MappedDrives();

// The mapping of one drive letter (either case), if any.
std::optional<DriveMapping> FindDrive(char letter);

// The host path of a DOS path ("C:\ztqdata\a.ini", "c:/x", "%SystemRoot%\y"):
// the drive's directory followed by the components; each component that does
// not exist as written is matched without regard to case, as Windows does.
// Relative paths (no drive) are taken relative to drive C:'s root. Empty when
// the path names no mapped drive, climbs above the drive root with "..", or is
// a device or UNC path.
std::string HostPathOf(const char* dosPath);

}  // namespace ztq::platform
