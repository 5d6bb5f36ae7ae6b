#include "host/event_loop.h"

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "host/netsnmp.h"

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

bool UsableDescriptor(int fd) { return fd >= 0 && fd < FD_SETSIZE; }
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

bool DrainTraps(AgentLibrary& agent, TrapForwarder& traps, int limit) {
  for (int taken = 0; taken < limit; ++taken) {
    std::optional<TrapRecord> trap = agent.NextTrap();
    if (!trap) return false;
    traps.Send(*trap, agent.view());
  }
  return true;
}

void RunEventLoop(const std::vector<std::unique_ptr<AgentLibrary>>& agents, TrapForwarder& traps) {
  // Agents whose last drain stopped at the limit: they go again at once.
  // Every agent with a trap event starts that way, so that events left in its
  // ring from before this service started (a notifying process kept the agent
  // loaded across a restart) leave at once instead of waiting for the next one.
  std::vector<bool> unfinished(agents.size(), false);
  for (size_t i = 0; i < agents.size(); ++i) unfinished[i] = agents[i]->hasTrapEvent();
  bool stop = false;
  while (!stop) {
    int width = 0;
    fd_set readable;
    FD_ZERO(&readable);
    struct timeval timeout {};
    int block = 1;
    snmp_select_info(&width, &readable, &timeout, &block);

    FD_SET(stopPipe[0], &readable);
    width = std::max(width, stopPipe[0] + 1);
    bool polling = false;
    for (const auto& agent : agents) {
      if (!agent->hasTrapEvent()) continue;
      if (UsableDescriptor(agent->trapDescriptor())) {
        FD_SET(agent->trapDescriptor(), &readable);
        width = std::max(width, agent->trapDescriptor() + 1);
      } else {
        polling = true;
      }
    }
    bool hurry = std::find(unfinished.begin(), unfinished.end(), true) != unfinished.end();
    if (hurry) {
      timeout = {0, 0};
      block = 0;
    } else if (polling && (block || timeout.tv_sec > 0 || timeout.tv_usec > kEventPollMicroseconds)) {
      timeout = {0, kEventPollMicroseconds};
      block = 0;
    }

    int ready = select(width, &readable, nullptr, nullptr, block ? nullptr : &timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      snmp_log(LOG_ERR, "waiting for requests failed: %s\n", std::strerror(errno));
      break;
    }
    if (ready > 0 && FD_ISSET(stopPipe[0], &readable)) {
      char bytes[16];
      while (read(stopPipe[0], bytes, sizeof bytes) > 0) {
      }
      stop = true;
      FD_CLR(stopPipe[0], &readable);
    }
    for (size_t i = 0; i < agents.size(); ++i) {
      AgentLibrary& agent = *agents[i];
      if (!agent.hasTrapEvent() && !unfinished[i]) continue;
      bool signalled = false;
      int fd = agent.trapDescriptor();
      if (UsableDescriptor(fd)) {
        if (ready > 0 && FD_ISSET(fd, &readable)) {
          FD_CLR(fd, &readable);
          signalled = agent.TakeTrapSignal();
        }
      } else {
        signalled = agent.TakeTrapSignal();
      }
      if (signalled || unfinished[i]) unfinished[i] = DrainTraps(agent, traps, kTrapsPerTurn);
    }
    if (ready > 0)
      snmp_read(&readable);
    else if (ready == 0)
      snmp_timeout();
    run_alarms();
    netsnmp_check_outstanding_agent_requests();
  }
}

}  // namespace ztq::host
