#include "platform/files/change_watch.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/core/process_generation.h"

namespace ztq::platform {
namespace {

constexpr char kDriveMapName[] = "drives";
constexpr uint32_t kDirectoryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                      IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct Watch {
  std::mutex lock;
  unsigned long generation = 0;  // the process that made the descriptors
  int epoll = -1;
  int inotify = -1;
  int mountinfo = -1;
  int watch = -1;  // the prefix directory's watch
  std::string prefix;
  bool linkedMap = false;
  ChangeCounts counts;
};

Watch& TheWatch() {
  static auto* watch = new Watch();  // never destroyed: calls may come during exit
  return *watch;
}

void CloseAll(Watch& w) {
  for (int* fd : {&w.epoll, &w.inotify, &w.mountinfo}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  w.watch = -1;
  w.prefix.clear();
}

// `fd` in the epoll set, or closed (and -1) when it cannot be added.
void AddOrClose(Watch& w, int* fd, uint32_t events) {
  if (*fd < 0) return;
  epoll_event event{};
  event.events = events;
  event.data.fd = *fd;
  if (epoll_ctl(w.epoll, EPOLL_CTL_ADD, *fd, &event) == 0) return;
  close(*fd);
  *fd = -1;
}

void Open(Watch& w) {
  CloseAll(w);
  w.generation = ProcessGeneration();
  w.epoll = epoll_create1(EPOLL_CLOEXEC);
  if (w.epoll < 0) return;
  w.inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  AddOrClose(w, &w.inotify, EPOLLIN);
  w.mountinfo = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  AddOrClose(w, &w.mountinfo, EPOLLPRI);
}

// The drive map may have changed: the count moves on, and whether the file
// is a link (which the watch cannot see through) is looked at again.
void DriveMapMayHaveChanged(Watch& w) {
  ++w.counts.driveMap;
  struct stat st {};
  w.linkedMap = lstat((w.prefix + "/" + kDriveMapName).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Points the inotify watch at `prefix`. Called with the lock held.
void WatchPrefix(Watch& w, const std::string& prefix) {
  if (w.watch >= 0) inotify_rm_watch(w.inotify, w.watch);
  w.watch = w.inotify >= 0 ? inotify_add_watch(w.inotify, prefix.c_str(), kDirectoryEvents) : -1;
  w.prefix = prefix;
  DriveMapMayHaveChanged(w);
}

// Reads the pending inotify events: whether one concerns the drive map (or
// the directory itself, or events were lost).
bool DrainDirectoryEvents(Watch& w) {
  alignas(inotify_event) char buffer[4096];
  bool driveMap = false;
  for (;;) {
    ssize_t got = read(w.inotify, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (char* at = buffer; at < buffer + got;) {
      auto* event = reinterpret_cast<inotify_event*>(at);
      if ((event->mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0 ||
          (event->len > 0 && std::strcmp(event->name, kDriveMapName) == 0))
        driveMap = true;
      if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) w.watch = -1;
      at += sizeof(inotify_event) + event->len;
    }
  }
  return driveMap;
}

}  // namespace

ChangeCounts LookForChanges(const std::string* prefix) {
  Watch& w = TheWatch();
  std::lock_guard<std::mutex> guard(w.lock);
  if (w.generation != ProcessGeneration()) Open(w);
  if (prefix != nullptr && (w.prefix != *prefix || (w.watch < 0 && w.inotify >= 0))) WatchPrefix(w, *prefix);
  epoll_event events[2];
  int ready = w.epoll >= 0 ? epoll_wait(w.epoll, events, 2, 0) : 0;
  for (int i = 0; i < ready; ++i) {
    if (events[i].data.fd == w.mountinfo) ++w.counts.mounts;
    if (events[i].data.fd == w.inotify && DrainDirectoryEvents(w)) DriveMapMayHaveChanged(w);
  }
  if (w.mountinfo < 0) ++w.counts.mounts;
  w.counts.driveMapWatched = w.watch >= 0 && !w.linkedMap;
  if (!w.counts.driveMapWatched) ++w.counts.driveMap;
  return w.counts;
}

}  // namespace ztq::platform
