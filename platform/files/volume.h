// What the layer tells about the volume behind a drive letter: its drive
// type, file-system name and label, taken from the mount table, sysfs and
// udev's label links unless the drive map declares them.
//
// Derived drive types: iso9660 and udf are CD-ROM; network filesystems (nfs,
// cifs, smb, 9p, afs, ceph, glusterfs, sshfs and other fuse network mounts)
// are remote; tmpfs and ramfs are RAM disks; a filesystem on a block device
// that sysfs marks removable is removable; everything else is fixed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/files/dos_path.h"

namespace ztq::platform {

// One line of /proc/self/mountinfo.
struct MountEntry {
  unsigned major = 0;
  unsigned minor = 0;
  std::string mountPoint;  // unescaped
  std::string fsType;      // as the kernel names it ("ext4", "fuse.sshfs")
  std::string source;      // unescaped ("/dev/sda1", "server:/export", "tmpfs")
};

// The entries of a mountinfo text, in order; malformed lines are skipped.
std::vector<MountEntry> ParseMountInfo(const std::string& text);
// The mount that holds the absolute, resolved path: the longest mount point
// that is the path or a parent of it, the last such when mounts stack.
std::optional<MountEntry> MountHolding(const std::string& resolvedPath, const std::vector<MountEntry>& mounts);

// DRIVE_FIXED, DRIVE_REMOVABLE, DRIVE_REMOTE, DRIVE_CDROM or DRIVE_RAMDISK for
// a filesystem type, given whether its device is removable.
unsigned DriveTypeOfFilesystem(const std::string& fsType, bool removableDevice);
// Whether sysfs (below `sysRoot`, normally "/sys") marks the block device
// major:minor, or the disk it is a partition of, removable.
bool RemovableDevice(unsigned major, unsigned minor, const std::string& sysRoot = "/sys");
// The label of the block device major:minor (or whose node is `source`) from
// the label links in `labelDirectory` (normally /dev/disk/by-label), or empty.
std::string LabelOfDevice(unsigned major, unsigned minor, const std::string& source,
                          const std::string& labelDirectory = "/dev/disk/by-label");

// Labels are cut to the 32 characters that Windows volumes hold at most
// (btrfs and declared labels can be longer).
constexpr size_t kMaxLabelLength = 32;

struct VolumeFacts {
  bool present = false;    // the drive's directory exists
  unsigned driveType = 0;  // DRIVE_*; DRIVE_NO_ROOT_DIR when the drive is not present and declares no type
  std::string fileSystem;  // upper case, e.g. "EXT4"
  std::string label;
};

// The facts of a mapped drive; declared values win over derived ones. The
// label is looked up only when asked for.
VolumeFacts DescribeVolume(const DriveMapping& drive, bool withLabel = true);

}  // namespace ztq::platform
