// Change notification for what the layer and the service keep between calls:
// the prefix's drive map file, the mount table, and (for ztq-snmpd) the
// folders of hosts.allow and hosts.deny.
//
// Every folder watch of a process shares one inotify instance: the kernel
// gives each user fs.inotify.max_user_instances of them (128 or 1024 by
// distribution), and a computer that runs many services must not spend them
// one per watched folder. The instance is made at the first watch, so a
// process that watches nothing holds none. When the kernel refuses it, the
// layer says so once per process on standard error and every watch answers
// -1: the callers then look at their files on every call (polling).
//
// One epoll descriptor per process holds the instance and
// /proc/self/mountinfo (which the kernel marks after every mount or unmount),
// so that one system call with no wait (about 0.15 us, against 1 us for a
// stat) tells whether the drive map or the mounts may have changed.
// Internal to the layer and the service.
#pragma once

#include <string>
#include <vector>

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

// --- Folder watches on the shared instance ---------------------------------

// What came for one folder watch since it was last taken.
struct FolderChanges {
  std::vector<std::string> names;  // entries of the folder created, deleted, moved, written or changed; each once
  bool overflow = false;           // events were lost: any entry may have changed
  bool lost = false;               // the folder itself went or moved: the watch has ended
};

// Watches `folder`'s entries; a watch id, or -1 when the kernel refused the
// instance (said once) or the folder cannot be watched (errno tells). Two
// watches of one folder are independent: each takes every change.
int WatchFolder(const std::string& folder);
// Ends a watch (an id of -1 is ignored).
void EndFolderWatch(int id);
// Reads what the instance holds and hands each watch its part, for
// TakeFolderChanges. Never waits.
void ReadFolderEvents();
// What came for watch `id` since its last take, as far as ReadFolderEvents
// (or LookForChanges) has read it; no system call.
FolderChanges TakeFolderChanges(int id);
// The shared instance's descriptor, readable while events wait to be read
// (poll it, then ReadFolderEvents), or -1 while there is none.
int FolderWatchDescriptor();

}  // namespace ztq::platform
