#include "platform/files/change_watch.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <utility>

#include "platform/core/process_generation.h"

namespace ztq::platform {
namespace {

constexpr char kDriveMapName[] = "drives";
constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE |
                                   IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kFolderGone = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF;
// Names kept per watch between takes; past that the watch counts as
// overflowed (its owner looks at everything again), so a busy folder costs
// no memory.
constexpr std::size_t kNamesKept = 64;

struct FolderWatch {
  std::string folder;
  int kernelWatch = -1;  // -1 once the kernel ended it
  FolderChanges pending;
};

struct State {
  std::mutex lock;
  // The shared inotify instance, per process.
  unsigned long instanceGeneration = 0;
  int inotify = -1;
  bool refused = false;  // the kernel refused it in this process: not asked again
  int nextId = 0;
  std::map<int, FolderWatch> folders;
  // LookForChanges: its epoll set and the prefix's watch.
  unsigned long generation = 0;
  int epoll = -1;
  bool epollHasInotify = false;
  int mountinfo = -1;
  int prefixWatch = -1;
  std::string prefix;
  bool linkedMap = false;
  ChangeCounts counts;
};

State& TheState() {
  static auto* state = new State();  // never destroyed: calls may come during exit
  return *state;
}

std::string InstanceLimit() {
  std::ifstream in("/proc/sys/fs/inotify/max_user_instances");
  std::string limit;
  return std::getline(in, limit) ? limit : "unknown";
}

// The instance, made when there is none; false when the kernel refuses it.
bool MakeInstance(State& s) {
  if (s.inotify >= 0) return true;
  if (s.refused) return false;
  s.inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (s.inotify >= 0) return true;
  int error = errno;
  s.refused = true;
  std::fprintf(stderr,
               "ztqagent: the kernel refused an inotify instance (%s; fs.inotify.max_user_instances is %s): "
               "watched files (the drive map, hosts.allow and hosts.deny) are looked at on every call instead\n",
               std::strerror(error), InstanceLimit().c_str());
  errno = error;
  return false;
}

// In the child of a fork the parent's instance would share its events: the
// child makes its own and watches the same folders, each watch marked
// overflowed since anything may have changed in between.
void FollowFork(State& s) {
  if (s.instanceGeneration == ProcessGeneration()) return;
  s.instanceGeneration = ProcessGeneration();
  if (s.inotify >= 0) close(s.inotify);
  s.inotify = -1;
  s.refused = false;
  s.epollHasInotify = false;
  if (s.folders.empty()) return;
  bool made = MakeInstance(s);
  for (auto& [id, watch] : s.folders) {
    watch.kernelWatch = made ? inotify_add_watch(s.inotify, watch.folder.c_str(), kFolderEvents) : -1;
    watch.pending.overflow = true;
    if (watch.kernelWatch < 0) watch.pending.lost = true;
  }
}

int WatchFolderLocked(State& s, const std::string& folder) {
  FollowFork(s);
  if (!MakeInstance(s)) return -1;
  int kernelWatch = inotify_add_watch(s.inotify, folder.c_str(), kFolderEvents);
  if (kernelWatch < 0) return -1;
  int id = s.nextId++;
  s.folders[id] = FolderWatch{folder, kernelWatch, {}};
  return id;
}

void EndFolderWatchLocked(State& s, int id) {
  auto found = s.folders.find(id);
  if (found == s.folders.end()) return;
  int kernelWatch = found->second.kernelWatch;
  s.folders.erase(found);
  // The kernel gives one watch for one folder: it ends with the last of ours.
  bool shared = std::any_of(s.folders.begin(), s.folders.end(),
                            [&](const auto& entry) { return entry.second.kernelWatch == kernelWatch; });
  if (kernelWatch >= 0 && !shared && s.inotify >= 0) inotify_rm_watch(s.inotify, kernelWatch);
}

void Note(FolderChanges& changes, const char* name) {
  if (std::find(changes.names.begin(), changes.names.end(), name) != changes.names.end()) return;
  if (changes.names.size() >= kNamesKept)
    changes.overflow = true;
  else
    changes.names.emplace_back(name);
}

void ReadFolderEventsLocked(State& s) {
  if (s.inotify < 0) return;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    ssize_t got = read(s.inotify, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (char* at = buffer; at + sizeof(inotify_event) <= buffer + got;) {
      auto* event = reinterpret_cast<inotify_event*>(at);
      at += sizeof(inotify_event) + event->len;
      if (event->mask & IN_Q_OVERFLOW) {
        for (auto& entry : s.folders) entry.second.pending.overflow = true;
        continue;
      }
      for (auto& entry : s.folders) {
        FolderWatch& watch = entry.second;
        if (watch.kernelWatch != event->wd) continue;
        if (event->mask & kFolderGone) watch.pending.lost = true;
        if (event->mask & IN_IGNORED) watch.kernelWatch = -1;
        if (event->len > 0) Note(watch.pending, event->name);
      }
    }
  }
}

void CloseEpoll(State& s) {
  for (int* fd : {&s.epoll, &s.mountinfo}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  s.epollHasInotify = false;
}

// `fd` in the epoll set; false when it cannot be added.
bool AddToEpoll(State& s, int fd, uint32_t events) {
  epoll_event event{};
  event.events = events;
  event.data.fd = fd;
  return epoll_ctl(s.epoll, EPOLL_CTL_ADD, fd, &event) == 0;
}

void OpenEpoll(State& s) {
  CloseEpoll(s);
  s.generation = ProcessGeneration();
  s.epoll = epoll_create1(EPOLL_CLOEXEC);
  if (s.epoll < 0) return;
  s.mountinfo = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (s.mountinfo >= 0 && !AddToEpoll(s, s.mountinfo, EPOLLPRI)) {
    close(s.mountinfo);
    s.mountinfo = -1;
  }
}

// The drive map may have changed: the count moves on, and whether the file
// is a link (which the watch cannot see through) is looked at again.
void DriveMapMayHaveChanged(State& s) {
  ++s.counts.driveMap;
  struct stat st {};
  s.linkedMap = lstat((s.prefix + "/" + kDriveMapName).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void WatchPrefix(State& s, const std::string& prefix) {
  EndFolderWatchLocked(s, s.prefixWatch);
  s.prefixWatch = WatchFolderLocked(s, prefix);
  s.prefix = prefix;
  DriveMapMayHaveChanged(s);
}

// What came for the prefix's watch: whether it concerns the drive map (or
// the directory itself, or events were lost). A lost watch is made again
// at the next look.
void TakePrefixChanges(State& s) {
  auto found = s.folders.find(s.prefixWatch);
  if (found == s.folders.end()) return;
  FolderChanges& pending = found->second.pending;
  if (!pending.overflow && !pending.lost && pending.names.empty()) return;
  FolderChanges changes = std::exchange(pending, FolderChanges{});
  if (changes.lost) {
    EndFolderWatchLocked(s, s.prefixWatch);
    s.prefixWatch = -1;
  }
  if (changes.overflow || changes.lost ||
      std::find(changes.names.begin(), changes.names.end(), kDriveMapName) != changes.names.end())
    DriveMapMayHaveChanged(s);
}

}  // namespace

int WatchFolder(const std::string& folder) {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  return WatchFolderLocked(s, folder);
}

void EndFolderWatch(int id) {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  FollowFork(s);
  EndFolderWatchLocked(s, id);
}

void ReadFolderEvents() {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  FollowFork(s);
  ReadFolderEventsLocked(s);
}

FolderChanges TakeFolderChanges(int id) {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  FollowFork(s);
  auto found = s.folders.find(id);
  if (found == s.folders.end()) return FolderChanges{};
  return std::exchange(found->second.pending, FolderChanges{});
}

int FolderWatchDescriptor() {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  FollowFork(s);
  return s.inotify;
}

ChangeCounts LookForChanges(const std::string* prefix) {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.generation != ProcessGeneration()) OpenEpoll(s);
  FollowFork(s);
  if (prefix != nullptr && (s.prefix != *prefix || (s.prefixWatch < 0 && !s.refused))) WatchPrefix(s, *prefix);
  if (s.epoll >= 0 && s.inotify >= 0 && !s.epollHasInotify) s.epollHasInotify = AddToEpoll(s, s.inotify, EPOLLIN);
  epoll_event events[2];
  int ready = s.epoll >= 0 ? epoll_wait(s.epoll, events, 2, 0) : 0;
  for (int i = 0; i < ready; ++i) {
    if (events[i].data.fd == s.mountinfo) ++s.counts.mounts;
    if (events[i].data.fd == s.inotify) ReadFolderEventsLocked(s);
  }
  // Without the epoll set the instance is read on every look.
  if (s.inotify >= 0 && !s.epollHasInotify) ReadFolderEventsLocked(s);
  // Also what another reader of the instance (the service's loop) read.
  TakePrefixChanges(s);
  if (s.mountinfo < 0) ++s.counts.mounts;
  s.counts.driveMapWatched = s.prefixWatch >= 0 && !s.linkedMap;
  if (!s.counts.driveMapWatched) ++s.counts.driveMap;
  return s.counts;
}

}  // namespace ztq::platform
