// TCP wrappers' answers, kept. net-snmp asks TCP wrappers (libwrap's
// hosts_ctl) about every packet it receives, and libwrap opens and reads
// hosts.allow and hosts.deny for every question. The service keeps each
// answer, per question (daemon name, client name, address and user), and
// asks libwrap again
//   - when hosts.allow or hosts.deny changes: their folders are watched on
//     the process's one inotify instance (platform/files/change_watch.h),
//     which the event loop polls; where a file is a symbolic link, a folder
//     cannot be watched or the kernel refused the instance, both files are
//     looked at (stat) for every question instead, and a change of
//     identity, size or time counts;
//   - when the answer is a minute old, for what a rule may name besides the
//     two files (files of patterns, netgroups);
//   - for every question once more than kMaxQuestions different ones were
//     asked since the last change (a flood of spoofed addresses costs what
//     it cost before, and no memory).
// So options of a rule that run something (spawn) run once per client and
// minute, not once per packet.
//
// ztq-snmpd defines hosts_ctl itself (hosts_access.cpp), so that net-snmp's
// call reaches the kept answers; they come from libwrap's own hosts_ctl.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace ztq::host {

class HostsAccess {
 public:
  // libwrap's answer to a question: daemon, client name, address, user.
  using Decide = std::function<bool(const char*, const char*, const char*, const char*)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::size_t kMaxQuestions = 1024;
  static constexpr std::chrono::seconds kLongest{60};

  HostsAccess(std::string allowPath, std::string denyPath, Decide decide,
              Clock now = [] { return std::chrono::steady_clock::now(); });
  ~HostsAccess();
  HostsAccess(const HostsAccess&) = delete;
  HostsAccess& operator=(const HostsAccess&) = delete;

  // The one that net-snmp's questions reach, when libwrap is loaded (null
  // otherwise: nothing asks).
  static HostsAccess* Service();
  // Whether net-snmp's calls of hosts_ctl reach the service's own (false
  // when the build did not export it). For a start-up warning.
  static bool Interposed();

  bool Allowed(const char* daemon, const char* name, const char* address, const char* user);

  // The descriptor that polls readable when either folder (or another
  // folder of the shared instance) changed, or -1 when the files are looked
  // at for every question instead.
  int watchDescriptor() const { return watch_; }
  // Reads what the instance holds; forgets every answer when a file changed.
  void TakeChanges();

  bool watching() const { return watch_ >= 0; }
  std::size_t questionsKept() const { return answers_.size(); }

 private:
  struct Answer {
    bool allowed = false;
    std::chrono::steady_clock::time_point taken;
  };
  struct FileState {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    std::int64_t changed = 0;
    bool operator==(const FileState&) const = default;
  };
  void Watch();
  void StopWatching();
  // Applies what has been read for the two folders.
  void ApplyChanges();
  FileState StateOf(const std::string& path) const;
  // Takes both files' state; whether it differs from the state taken before.
  bool LookAtFiles();

  std::string allowPath_;
  std::string denyPath_;
  Decide decide_;
  Clock now_;
  int watch_ = -1;        // the shared instance's descriptor
  int allowFolder_ = -1;  // the folder watches (change_watch.h)
  int denyFolder_ = -1;
  FileState allowState_;
  FileState denyState_;
  std::unordered_map<std::string, Answer> answers_;
  std::string question_;
};

}  // namespace ztq::host
