#include "host/event_loop.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

namespace ztq::host {

namespace {
int stopPipe[2] = {-1, -1};

// An agent whose event has no descriptor is looked at this often.
constexpr long kEventPollMicroseconds = 200 * 1000;
// Traps taken from one agent before the sockets get their turn again.
constexpr int kTrapsPerTurn = 256;

void OnStopSignal(int) {
  int saved = errno;
  char byte = 1;
  [[maybe_unused]] ssize_t ignored = write(stopPipe[1], &byte, 1);
  errno = saved;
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
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return true;
}

EventLoop::EventLoop(AgentSet& agents, TrapForwarder& traps, TcpGuard& guard)
    : agents_(agents), traps_(traps), guard_(guard) {
  netsnmp_large_fd_set_init(&readable_, FD_SETSIZE);
}

EventLoop::~EventLoop() { netsnmp_large_fd_set_cleanup(&readable_); }

bool EventLoop::IsReady(int fd) { return fd >= 0 && NETSNMP_LARGE_FD_ISSET(fd, &readable_); }

void EventLoop::Add(int fd, Wait& wait) {
  NETSNMP_LARGE_FD_SET(fd, &readable_);
  wait.width = std::max(wait.width, fd + 1);
}

// net-snmp's sockets and its timeout; the TCP guard looks at them first.
EventLoop::Wait EventLoop::GatherSnmp() {
  Wait wait;
  NETSNMP_LARGE_FD_ZERO(&readable_);
  int block = 1;
  snmp_select_info2(&wait.width, &readable_, &wait.timeout, &block);
  wait.block = block != 0;
  guard_.BeginTurn(SecondsNow());
  for (int fd = 0; fd < wait.width; ++fd)
    if (NETSNMP_LARGE_FD_ISSET(fd, &readable_)) guard_.Watch(fd);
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
  // Idle connections end on time even when nothing else happens (a second
  // late at most: the guard counts whole seconds).
  std::int64_t idleEnd = guard_.SecondsToNextIdleEnd();
  if (idleEnd >= 0) WaitAtMost({static_cast<time_t>(idleEnd + 1), 0}, wait);
  GatherTrapEvents(wait);
  return wait;
}

bool EventLoop::TakeStopSignal() {
  if (!IsReady(stopPipe[0])) return false;
  char bytes[16];
  while (read(stopPipe[0], bytes, sizeof bytes) > 0) {
  }
  NETSNMP_LARGE_FD_CLR(stopPipe[0], &readable_);
  return true;
}

bool EventLoop::DrainTraps(AgentLibrary& agent) {
  for (int taken = 0; taken < kTrapsPerTurn; ++taken) {
    std::optional<TrapRecord> trap = agent.NextTrap();
    if (!trap) return false;
    traps_.Send(*trap, agent.view());
  }
  return true;
}

void EventLoop::ServeTraps(bool ready) {
  for (const auto& agent : agents_.agents()) {
    if (!agent->hasTrapEvent() && !agent->trapsMayWait()) continue;
    bool signalled = false;
    int fd = agent->trapDescriptor();
    if (fd >= 0) {
      if (ready && IsReady(fd)) {
        NETSNMP_LARGE_FD_CLR(fd, &readable_);
        signalled = agent->TakeTrapSignal();
      }
    } else {
      signalled = agent->TakeTrapSignal();
    }
    if (signalled || agent->trapsMayWait()) agent->setTrapsMayWait(DrainTraps(*agent));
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

void EventLoop::Run() {
  for (;;) {
    Wait wait = Gather();
    int ready = netsnmp_large_fd_set_select(wait.width, &readable_, nullptr, nullptr,
                                            wait.block ? nullptr : &wait.timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      snmp_log(LOG_ERR, "waiting for requests failed: %s\n", std::strerror(errno));
      return;
    }
    bool stop = ready > 0 && TakeStopSignal();
    if (ready > 0)
      for (int fd = 0; fd < wait.width; ++fd)
        if (NETSNMP_LARGE_FD_ISSET(fd, &readable_)) guard_.Readable(fd);
    ServeTraps(ready > 0);
    ServeSnmp(ready);
    if (stop) return;
  }
}

}  // namespace ztq::host
