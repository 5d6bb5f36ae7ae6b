// Change notification for what the layer keeps between calls: the prefix's
// drive map file and the mount table. One epoll descriptor per process holds
// an inotify watch on the prefix directory and /proc/self/mountinfo (which
// the kernel marks after every mount or unmount), so that one system call
// with no wait (about 0.15 us, against 1 us for a stat) tells whether either
// may have changed. Internal to the layer.
#pragma once

#include <string>

namespace ztq::platform {

struct ChangeCounts {
  // Each moves on whenever its source may have changed.
  unsigned long driveMap = 0;
  unsigned long mounts = 0;
  // False when the drive map file cannot be watched (no inotify, or the
  // file is a symbolic link, whose target the watch would not see): the
  // caller then checks the file itself on every call. Mounts are watched
  // whenever /proc/self/mountinfo can be opened, else `mounts` moves on at
  // every look.
  bool driveMapWatched = false;
};

// Looks for changes and answers the counts. `prefix` is the directory whose
// drive map file ("drives") is watched; a different one moves the watch (and
// the count); null leaves the watch where it is. A child made by fork makes
// a watch of its own.
ChangeCounts LookForChanges(const std::string* prefix);

}  // namespace ztq::platform
