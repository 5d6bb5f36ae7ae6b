// ztq-bench-trap-latency: times the path from a raised event to its trap, in
// one process that raises the events itself and reads what arrives itself,
// so that no interpreter's thread or scheduler stands in the measurement.
//
// usage: ztq-bench-trap-latency [--sleep] PREFIX EVENTS PAUSE_MS SINK_FD NOTIFY -- SNMPTRAPD...
//
// SINK_FD is a UDP socket bound to the port the service sends its traps to.
// 1. "sent": EVENTS events raised with SnmpExtensionNotify (event type 1, as
//    `ztq-notify 1 K`), each timed from the call returning to the datagram at
//    SINK_FD. The last datagram is kept.
// 2. SINK_FD is closed and SNMPTRAPD... started on its port, its standard
//    output a pipe of this process (it must write one line per trap holding
//    "TRAP1", line-buffered, and "NET-SNMP version" once it listens).
// 3. EVENTS times each of, one after another:
//    "floor":  the kept datagram sent from here to snmptrapd, to its line;
//    "logged": SnmpExtensionNotify returning, to the trap's line;
//    "tool":   a NOTIFY process (ztq-notify, given its arguments as
//              NOTIFY "--prefix PREFIX 1 7") exiting, to the trap's line (may be
//              negative: the trap can be logged before the process is reaped).
// Every time is a CLOCK_MONOTONIC difference. While it waits for an arrival
// this process spins (polls without sleeping), so an arrival is stamped the
// moment it happens, not once this process has been woken and scheduled;
// with --sleep it sleeps in poll instead, and its own wake-up counts too.
// PAUSE_MS passes between two events, so that each starts from an idle
// system. Output: one "KIND NANOSECONDS" line per sample. Exit status 1 with
// a message when a trap does not arrive in 5 s.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "agent/ztqagent.h"

extern char** environ;

namespace {

constexpr int kArrivalTimeoutMs = 5000;
constexpr int kStartTimeoutMs = 10000;

long long Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "ztq-bench-trap-latency: %s\n", why.c_str());
  std::exit(1);
}

// Whether waits spin (poll with no timeout, again and again) rather than
// sleep in the kernel: a spinning waiter stamps an arrival the moment it
// happens, where a sleeping one stamps it once its own wake-up is over.
bool spinning = true;

// poll(2), spinning or sleeping; the number ready, 0 at the timeout.
int Await(pollfd* entries, int count, int timeoutMs) {
  if (!spinning) {
    int ready;
    do ready = poll(entries, count, timeoutMs);
    while (ready < 0 && errno == EINTR);
    return ready;
  }
  const long long deadline = Now() + static_cast<long long>(timeoutMs) * 1000000;
  for (;;) {
    int ready = poll(entries, count, 0);
    if (ready != 0 && !(ready < 0 && errno == EINTR)) return ready;
    if (Now() >= deadline) return 0;
  }
}

void Pause(int milliseconds) {
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// snmptrapd's standard output, read as it arrives: each complete line is
// stamped with the time of the read that completed it.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The stamp of the next line holding `text`, -1 at the timeout or the end.
  // With `alsoFd`, returns 0 as soon as that descriptor is readable (and
  // sets *alsoReady), so that the caller can stamp it and call again.
  long long WaitFor(const char* text, int timeoutMs, int alsoFd = -1, bool* alsoReady = nullptr) {
    const long long deadline = Now() + static_cast<long long>(timeoutMs) * 1000000;
    for (;;) {
      if (TakeLine(text)) return lineStamp_;
      long long left = (deadline - Now()) / 1000000;
      if (left < 0) return -1;
      pollfd entries[2] = {{fd_, POLLIN, 0}, {alsoFd, POLLIN, 0}};
      int ready = Await(entries, alsoFd >= 0 ? 2 : 1, static_cast<int>(left));
      if (ready < 0) return -1;
      if ((entries[0].revents & (POLLIN | POLLHUP)) != 0) {
        char chunk[4096];
        ssize_t got = read(fd_, chunk, sizeof chunk);
        long long stamp = Now();
        if (got <= 0) return -1;
        pending_.append(chunk, static_cast<size_t>(got));
        readStamp_ = stamp;
      }
      if (alsoFd >= 0 && (entries[1].revents & (POLLIN | POLLHUP)) != 0) {
        *alsoReady = true;
        return 0;
      }
    }
  }

  const std::string& seen() const { return seen_; }

 private:
  // Takes the lines that are complete; true when one held `text`.
  bool TakeLine(const char* text) {
    size_t end;
    while ((end = pending_.find('\n')) != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (seen_.size() < 8192) seen_ += line + "\n";
      if (line.find(text) != std::string::npos) {
        lineStamp_ = readStamp_;
        return true;
      }
    }
    return false;
  }

  int fd_;
  std::string pending_;
  std::string seen_;
  long long readStamp_ = 0;
  long long lineStamp_ = 0;
};

long long Raise(int number) {
  if (!SnmpExtensionNotify(1, static_cast<DWORD_PTR>(number))) Fail("SnmpExtensionNotify could not raise the event");
  return Now();
}

pid_t Spawn(const std::vector<std::string>& command, int stdoutFd) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  pid_t pid = -1;
  int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) Fail("cannot start " + command[0] + ": " + std::strerror(error));
  return pid;
}

void Print(const char* kind, long long nanoseconds) { std::printf("%s %lld\n", kind, nanoseconds); }

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--sleep") == 0) {
    spinning = false;
    --argc;
    ++argv;
  }
  if (argc < 8 || std::strcmp(argv[6], "--") != 0) {
    std::fprintf(stderr, "usage: %s [--sleep] PREFIX EVENTS PAUSE_MS SINK_FD NOTIFY -- SNMPTRAPD...\n", argv[0]);
    return 2;
  }
  const std::string prefix = argv[1];
  const int events = std::atoi(argv[2]);
  const int pauseMs = std::atoi(argv[3]);
  const int sink = std::atoi(argv[4]);
  const std::string notify = argv[5];
  std::vector<std::string> trapd(argv + 7, argv + argc);
  setenv("ZTQ_PREFIX", prefix.c_str(), 1);
  signal(SIGPIPE, SIG_IGN);

  sockaddr_in sinkAddress{};
  socklen_t sinkLength = sizeof sinkAddress;
  if (getsockname(sink, reinterpret_cast<sockaddr*>(&sinkAddress), &sinkLength) != 0)
    Fail(std::string("SINK_FD is not a bound socket: ") + std::strerror(errno));

  // 1. To the datagram leaving the service.
  std::vector<char> datagram;
  for (int k = 0; k < events; ++k) {
    long long returned = Raise(k);
    pollfd entry{sink, POLLIN, 0};
    if (Await(&entry, 1, kArrivalTimeoutMs) != 1) Fail("no trap datagram reached the sink");
    char buffer[65536];
    ssize_t got = recv(sink, buffer, sizeof buffer, 0);
    long long arrived = Now();
    if (got <= 0) Fail(std::string("receiving the trap failed: ") + std::strerror(errno));
    Print("sent", arrived - returned);
    datagram.assign(buffer, buffer + got);
    Pause(pauseMs);
  }
  close(sink);

  // 2. snmptrapd on the sink's port.
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) Fail("no pipe");
  pid_t trapdPid = Spawn(trapd, output[1]);
  close(output[1]);
  LineReader lines(output[0]);
  if (lines.WaitFor("NET-SNMP version", kStartTimeoutMs) < 0) {
    kill(trapdPid, SIGTERM);
    Fail("snmptrapd did not start:\n" + lines.seen());
  }

  // 3. The floor, the service and the tool, in turn.
  int sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  std::vector<std::string> tool = {notify, "--prefix", prefix, "1", "7"};
  auto arrived = [&](const char* what) {
    long long stamp = lines.WaitFor("TRAP1", kArrivalTimeoutMs);
    if (stamp < 0) {
      kill(trapdPid, SIGTERM);
      Fail(std::string("snmptrapd logged no trap for ") + what + ":\n" + lines.seen());
    }
    return stamp;
  };
  for (int k = 0; k < events; ++k) {
    long long sent = Now();
    if (sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&sinkAddress), sinkLength) < 0)
      Fail(std::string("replaying the trap failed: ") + std::strerror(errno));
    Print("floor", arrived("the replayed datagram") - sent);
    Pause(pauseMs);

    long long returned = Raise(events + k);
    Print("logged", arrived("the raised event") - returned);
    Pause(pauseMs);

    pid_t child = Spawn(tool, -1);
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    int status = 0;
    long long exited = -1, logged = -1;
    if (pidfd < 0) {  // no pidfd: the exit as waitpid sees it
      waitpid(child, &status, 0);
      exited = Now();
    }
    while (exited < 0 || logged < 0) {
      bool childDone = false;
      long long stamp = lines.WaitFor("TRAP1", kArrivalTimeoutMs, exited < 0 ? pidfd : -1, &childDone);
      if (childDone) {
        exited = Now();
        continue;
      }
      if (stamp < 0) {
        kill(trapdPid, SIGTERM);
        Fail("snmptrapd logged no trap for ztq-notify:\n" + lines.seen());
      }
      logged = stamp;
    }
    if (pidfd >= 0) {
      waitpid(child, &status, 0);
      close(pidfd);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("ztq-notify failed");
    Print("tool", logged - exited);
    Pause(pauseMs);
  }
  close(sender);
  kill(trapdPid, SIGTERM);
  waitpid(trapdPid, nullptr, 0);
  return 0;
}
