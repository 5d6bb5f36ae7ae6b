#include "host/service/event_loop.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <iterator>

#include "host/network/hosts_access.h"
#include "host/network/udp_listeners.h"

namespace ztq::host {

namespace {
int stopPipe[2] = {-1, -1};

// An agent whose event has no descriptor is looked at this often.
constexpr long kEventPollMicroseconds = 200 * 1000;
// Traps taken from one agent before the sockets get their turn again.
constexpr int kTrapsPerTurn = 256;
// A drain that ended on a busy queue is tried again after this, doubled at
// each further failure up to the longest: a queue held for long costs the
// service one wait of the agent's (100 ms) every two seconds at most.
constexpr std::int64_t kFirstDrainRetryMs = 50;
constexpr std::int64_t kLongestDrainRetryMs = 2000;

// The byte a signal writes into the pipe says which it was.
constexpr char kStopByte = 1;
constexpr char kReloadByte = 2;

void OnSignal(int signal) {
  int saved = errno;
  char byte = signal == SIGHUP ? kReloadByte : kStopByte;
  [[maybe_unused]] ssize_t ignored = write(stopPipe[1], &byte, 1);
  errno = saved;
}

std::int64_t MillisecondsNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t SecondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool Later(const timeval& a, const timeval& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_usec > b.tv_usec);
}
}  // namespace

bool InstallStopSignals() {
  if (pipe(stopPipe) != 0) return false;
  for (int fd : stopPipe) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return true;
}

EventLoop::EventLoop(AgentSet& agents, TrapForwarder& traps, TcpGuard& guard)
    : agents_(agents), traps_(traps), guard_(guard) {
  netsnmp_large_fd_set_init(&readable_, FD_SETSIZE);
  if (HostsAccess::Service() != nullptr) {
    if (!HostsAccess::Interposed())
      snmp_log(LOG_WARNING,
               "TCP wrappers read hosts.allow and hosts.deny for every packet: this build does not export "
               "hosts_ctl\n");
  }
}

EventLoop::~EventLoop() {
  netsnmp_large_fd_set_cleanup(&readable_);
  if (epoll_ >= 0) close(epoll_);
}

bool EventLoop::IsReady(int fd) { return fd >= 0 && NETSNMP_LARGE_FD_ISSET(fd, &readable_); }

void EventLoop::Add(int fd, Wait& wait) {
  NETSNMP_LARGE_FD_SET(fd, &readable_);
  wait.width = std::max(wait.width, fd + 1);
  wanted_.push_back(fd);
}

// net-snmp's sockets and its timeout; the TCP guard looks at them first.
EventLoop::Wait EventLoop::GatherSnmp() {
  Wait wait;
  NETSNMP_LARGE_FD_ZERO(&readable_);
  int block = 1;
  snmp_select_info2(&wait.width, &readable_, &wait.timeout, &block);
  wait.block = block != 0;
  guard_.BeginTurn(SecondsNow());
  wanted_.clear();
  for (int fd = 0; fd < wait.width; ++fd) {
    if (!NETSNMP_LARGE_FD_ISSET(fd, &readable_)) continue;
    wanted_.push_back(fd);
    guard_.Watch(fd);
  }
  guard_.EndTurn();
  return wait;
}

// The agents' trap events; an event without a descriptor is looked at on a
// timer, and traps that may wait are taken at once.
void EventLoop::GatherTrapEvents(Wait& wait) {
  bool polling = false;
  bool hurry = false;
  for (const auto& agent : agents_.agents()) {
    hurry = hurry || agent->trapsMayWait();
    if (!agent->hasTrapEvent()) continue;
    if (agent->trapDescriptor() >= 0)
      Add(agent->trapDescriptor(), wait);
    else
      polling = true;
  }
  if (hurry) {
    WaitAtMost({0, 0}, wait);
  } else if (polling) {
    WaitAtMost({0, kEventPollMicroseconds}, wait);
  }
  if (!drainRetries_.empty()) {
    std::int64_t due = INT64_MAX;
    for (const auto& [agent, retry] : drainRetries_) due = std::min(due, retry.dueMs);
    std::int64_t left = std::max<std::int64_t>(0, due - MillisecondsNow());
    WaitAtMost({static_cast<time_t>(left / 1000), static_cast<suseconds_t>(left % 1000 * 1000)}, wait);
  }
}

void EventLoop::ScheduleDrainRetry(const AgentLibrary& agent, bool failed) {
  if (!failed) {
    drainRetries_.erase(&agent);
    return;
  }
  auto [entry, fresh] = drainRetries_.try_emplace(&agent);
  DrainRetry& retry = entry->second;
  retry.backoffMs = fresh ? kFirstDrainRetryMs : std::min(retry.backoffMs * 2, kLongestDrainRetryMs);
  retry.dueMs = MillisecondsNow() + retry.backoffMs;
}

bool EventLoop::DrainRetryDue(const AgentLibrary& agent, std::int64_t nowMs) const {
  auto entry = drainRetries_.find(&agent);
  return entry != drainRetries_.end() && entry->second.dueMs <= nowMs;
}

void EventLoop::WaitAtMost(const timeval& limit, Wait& wait) {
  if (wait.block || Later(wait.timeout, limit)) {
    wait.timeout = limit;
    wait.block = false;
  }
}

EventLoop::Wait EventLoop::Gather() {
  Wait wait = GatherSnmp();
  Add(stopPipe[0], wait);
  // The watch may end (its folder went away): asked again every turn.
  HostsAccess* hosts = HostsAccess::Service();
  hostsWatch_ = hosts != nullptr ? hosts->watchDescriptor() : -1;
  if (hostsWatch_ >= 0) Add(hostsWatch_, wait);
  // Idle connections end on time even when nothing else happens (a second
  // late at most: the guard counts whole seconds).
  std::int64_t idleEnd = guard_.SecondsToNextIdleEnd();
  if (idleEnd >= 0) WaitAtMost({static_cast<time_t>(idleEnd + 1), 0}, wait);
  GatherTrapEvents(wait);
  // UDP requests read and waiting their source's turn are served at once.
  if (UdpRequestsWaiting()) WaitAtMost({0, 0}, wait);
  return wait;
}

bool EventLoop::TakeStopSignal() {
  if (!IsReady(stopPipe[0])) return false;
  char bytes[16];
  bool stop = false;
  ssize_t length = 0;
  while ((length = read(stopPipe[0], bytes, sizeof bytes)) > 0)
    for (ssize_t i = 0; i < length; ++i) {
      if (bytes[i] == kReloadByte)
        reloadAsked_ = true;
      else
        stop = true;
    }
  NETSNMP_LARGE_FD_CLR(stopPipe[0], &readable_);
  return stop;
}

bool EventLoop::DrainTraps(AgentLibrary& agent) {
  for (int taken = 0; taken < kTrapsPerTurn; ++taken) {
    std::optional<TrapRecord> trap = agent.NextTrap();
    if (!trap) {
      ScheduleDrainRetry(agent, agent.lastTrapCallFailed());
      return false;
    }
    traps_.Send(*trap, agent.view());
  }
  ScheduleDrainRetry(agent, false);
  return true;
}

// An event whose descriptor polls readable has its traps sent before its
// signal is taken, so that nothing stands between the wake-up and the first
// trap going out. The signal is taken after them, and when there was one
// the ring is drained again: a producer queues its event before it signals,
// so the events of every signal taken are in the ring by then. An event
// without a descriptor is asked first.
void EventLoop::ServeTraps(bool ready) {
  std::int64_t now = drainRetries_.empty() ? 0 : MillisecondsNow();
  for (const auto& agent : agents_.agents()) {
    if (!agent->hasTrapEvent() && !agent->trapsMayWait()) continue;
    int fd = agent->trapDescriptor();
    bool readable = fd >= 0 && ready && IsReady(fd);
    if (readable) NETSNMP_LARGE_FD_CLR(fd, &readable_);
    bool signalled = fd < 0 && agent->TakeTrapSignal();
    bool retry = DrainRetryDue(*agent, now);
    if (!readable && !signalled && !retry && !agent->trapsMayWait()) continue;
    bool limited = DrainTraps(*agent);
    if (readable && agent->TakeTrapSignal() && !limited) limited = DrainTraps(*agent);
    agent->setTrapsMayWait(limited);
  }
}

void EventLoop::ServeSnmp(int ready) {
  if (ready > 0)
    snmp_read2(&readable_);
  else if (ready == 0)
    snmp_timeout();
  run_alarms();
  netsnmp_check_outstanding_agent_requests();
}

bool EventLoop::Steady(int fd) {
  auto known = steady_.find(fd);
  if (known != steady_.end()) return known->second;
  struct stat st {};
  int type = 0;
  socklen_t length = sizeof type;
  bool stream = fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode) &&
                (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type == SOCK_STREAM);
  return steady_[fd] = !stream;
}

void EventLoop::ForgetRegistrations() {
  if (epoll_ >= 0) close(epoll_);
  epoll_ = -1;
  registered_.clear();
}

bool EventLoop::Register(const std::vector<int>& wanted) {
  if (epoll_ < 0) epoll_ = epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0) return false;
  // Both lists ascend: what is new is added, what is gone removed (a
  // closed descriptor has left the set already).
  std::vector<int> gone;
  std::set_difference(registered_.begin(), registered_.end(), wanted.begin(), wanted.end(), std::back_inserter(gone));
  for (int fd : gone) epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  for (int fd : wanted) {
    if (std::binary_search(registered_.begin(), registered_.end(), fd)) continue;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0 && errno != EEXIST) {
      ForgetRegistrations();
      return false;
    }
  }
  registered_ = wanted;
  return true;
}

int EventLoop::WaitForReady(const Wait& wait) {
  std::vector<int>& wanted = wanted_;
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  ready_.clear();
  // The same descriptors as the turn before are registered already.
  bool registered = epoll_ >= 0 && wanted == registered_;
  if (!registered) {
    bool steady = true;
    for (int fd : wanted) steady = Steady(fd) && steady;
    // Those no longer waited on are forgotten.
    for (auto it = steady_.begin(); it != steady_.end();)
      it = std::binary_search(wanted.begin(), wanted.end(), it->first) ? std::next(it) : steady_.erase(it);
    registered = steady && Register(wanted);
  }
  if (!registered) {
    ForgetRegistrations();
    timeval timeout = wait.timeout;
    int ready = netsnmp_large_fd_set_select(wait.width, &readable_, nullptr, nullptr, wait.block ? nullptr : &timeout);
    if (ready > 0)
      for (int fd : wanted)
        if (NETSNMP_LARGE_FD_ISSET(fd, &readable_)) ready_.push_back(fd);
    return ready;
  }
  int milliseconds = -1;
  if (!wait.block) {
    std::int64_t rounded = static_cast<std::int64_t>(wait.timeout.tv_sec) * 1000 + (wait.timeout.tv_usec + 999) / 1000;
    milliseconds = static_cast<int>(std::min<std::int64_t>(rounded, 24 * 3600 * 1000));
  }
  epoll_event events[64];
  int ready = epoll_wait(epoll_, events, 64, milliseconds);
  if (ready < 0) return ready;
  NETSNMP_LARGE_FD_ZERO(&readable_);
  for (int i = 0; i < ready; ++i) {
    NETSNMP_LARGE_FD_SET(events[i].data.fd, &readable_);
    ready_.push_back(events[i].data.fd);
  }
  return ready;
}

void EventLoop::Run() {
  for (;;) {
    Wait wait = Gather();
    int ready = WaitForReady(wait);
    if (ready >= 0) ready += MarkListenersWithRequestsWaiting(&readable_);
    if (ready < 0) {
      if (errno == EINTR) continue;
      snmp_log(LOG_ERR, "waiting for requests failed: %s\n", std::strerror(errno));
      return;
    }
    bool stop = ready > 0 && TakeStopSignal();
    // Before the packets: a change of hosts.allow or hosts.deny counts for
    // the packets that came with it.
    if (ready > 0 && IsReady(hostsWatch_)) {
      NETSNMP_LARGE_FD_CLR(hostsWatch_, &readable_);
      HostsAccess::Service()->TakeChanges();
    }
    for (int fd : ready_) guard_.Readable(fd);
    ServeTraps(ready > 0);
    ServeSnmp(ready);
    if (stop) return;
    if (reloadAsked_) {
      reloadAsked_ = false;
      if (onReload_) onReload_();
    }
  }
}

}  // namespace ztq::host
