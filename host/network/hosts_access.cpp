#include "host/network/hosts_access.h"

#include <dlfcn.h>

#include <algorithm>
#include <memory>

#include "platform/files/change_watch.h"

// ztq-snmpd's own, below.
extern "C" int hosts_ctl(char* daemon, char* name, char* address, char* user);

namespace ztq::host {

namespace {

using HostsCtl = int (*)(char*, char*, char*, char*);

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameIn(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// libwrap's own hosts_ctl and file names, found past ztq-snmpd's.
HostsCtl LibwrapHostsCtl() { return reinterpret_cast<HostsCtl>(dlsym(RTLD_NEXT, "hosts_ctl")); }

std::string LibwrapTable(const char* symbol, const char* fallback) {
  auto* table = static_cast<char**>(dlsym(RTLD_NEXT, symbol));
  return table != nullptr && *table != nullptr ? *table : fallback;
}

}  // namespace

HostsAccess::HostsAccess(std::string allowPath, std::string denyPath, Decide decide, Clock now)
    : allowPath_(std::move(allowPath)), denyPath_(std::move(denyPath)), decide_(std::move(decide)),
      now_(std::move(now)) {
  Watch();
  LookAtFiles();
}

HostsAccess::~HostsAccess() { StopWatching(); }

HostsAccess* HostsAccess::Service() {
  static std::unique_ptr<HostsAccess> service = []() -> std::unique_ptr<HostsAccess> {
    HostsCtl libwrap = LibwrapHostsCtl();
    if (libwrap == nullptr) return nullptr;
    // libwrap takes its arguments as writable texts and changes none.
    Decide decide = [libwrap](const char* daemon, const char* name, const char* address, const char* user) {
      return libwrap(const_cast<char*>(daemon), const_cast<char*>(name), const_cast<char*>(address),
                     const_cast<char*>(user)) != 0;
    };
    return std::make_unique<HostsAccess>(LibwrapTable("hosts_allow_table", "/etc/hosts.allow"),
                                         LibwrapTable("hosts_deny_table", "/etc/hosts.deny"), decide);
  }();
  return service.get();
}

void HostsAccess::Watch() {
  if (IsLink(allowPath_) || IsLink(denyPath_)) return;
  allowFolder_ = platform::WatchFolder(FolderOf(allowPath_));
  denyFolder_ = platform::WatchFolder(FolderOf(denyPath_));
  watch_ = platform::FolderWatchDescriptor();
  if (allowFolder_ < 0 || denyFolder_ < 0 || watch_ < 0) StopWatching();
}

void HostsAccess::StopWatching() {
  platform::EndFolderWatch(allowFolder_);
  platform::EndFolderWatch(denyFolder_);
  watch_ = allowFolder_ = denyFolder_ = -1;
}

HostsAccess::FileState HostsAccess::StateOf(const std::string& path) const {
  FileState state;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return state;
  state.exists = true;
  state.device = st.st_dev;
  state.inode = st.st_ino;
  state.size = st.st_size;
  state.modified = Nanoseconds(st.st_mtim);
  state.changed = Nanoseconds(st.st_ctim);
  return state;
}

bool HostsAccess::LookAtFiles() {
  FileState allow = StateOf(allowPath_);
  FileState deny = StateOf(denyPath_);
  bool changed = !(allow == allowState_) || !(deny == denyState_);
  allowState_ = allow;
  denyState_ = deny;
  return changed;
}

void HostsAccess::TakeChanges() {
  if (watch_ < 0) return;
  platform::ReadFolderEvents();
  ApplyChanges();
}

void HostsAccess::ApplyChanges() {
  platform::FolderChanges allow = platform::TakeFolderChanges(allowFolder_);
  platform::FolderChanges deny = platform::TakeFolderChanges(denyFolder_);
  // The common case, once per packet: nothing came.
  if (!allow.overflow && !deny.overflow && !allow.lost && !deny.lost && allow.names.empty() && deny.names.empty())
    return;
  auto names = [](const platform::FolderChanges& changes, const std::string& name) {
    return std::find(changes.names.begin(), changes.names.end(), name) != changes.names.end();
  };
  bool lost = allow.lost || deny.lost;
  bool changed = allow.overflow || deny.overflow || names(allow, NameIn(allowPath_)) || names(deny, NameIn(denyPath_));
  // A folder that went away, or a file that is now a link, is looked at
  // for every question from here on.
  if (lost || (changed && (IsLink(allowPath_) || IsLink(denyPath_)))) {
    StopWatching();
    changed = true;
  }
  if (changed) {
    answers_.clear();
    LookAtFiles();
  }
}

bool HostsAccess::Allowed(const char* daemon, const char* name, const char* address, const char* user) {
  if (watch_ < 0) {
    if (LookAtFiles()) answers_.clear();
  } else {
    // What another reader of the shared instance (the drive map's watch)
    // has read for these folders.
    ApplyChanges();
  }
  // The question as one text, in a buffer kept between calls.
  std::string& question = question_;
  question.clear();
  for (const char* part : {daemon, name, address, user}) {
    if (part != nullptr) question.append(part);
    question.push_back('\0');
  }
  auto now = now_();
  auto known = answers_.find(question);
  if (known != answers_.end() && now - known->second.taken < kLongest) return known->second.allowed;
  bool allowed = decide_(daemon, name, address, user);
  if (known == answers_.end() && answers_.size() >= kMaxQuestions) answers_.clear();
  answers_[question] = {allowed, now};
  return allowed;
}

bool HostsAccess::Interposed() {
  return dlsym(RTLD_DEFAULT, "hosts_ctl") == reinterpret_cast<void*>(&hosts_ctl);
}

}  // namespace ztq::host

// net-snmp's question for each packet. Defined by the service, ahead of
// libwrap's (ztq-snmpd exports it), so that the kept answers serve it.
extern "C" int hosts_ctl(char* daemon, char* name, char* address, char* user) {
  ztq::host::HostsAccess* access = ztq::host::HostsAccess::Service();
  // Without libwrap nothing reaches here; should something, it is refused.
  return access != nullptr && access->Allowed(daemon, name, address, user) ? 1 : 0;
}
