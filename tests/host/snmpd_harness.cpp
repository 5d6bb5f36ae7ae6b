#include "tests/host/snmpd_harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "tests/support/file_text.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {

namespace {

// The pointers lead into the strings of `args`, so `args` must outlive the result and stay
// unchanged. execvp finds the end of the list by the closing null.
std::vector<char*> ArgvOf(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// An empty directory for net-snmp's tools to look for configuration in.
const std::string& ToolConfigDirectory() {
  static const TemporaryDirectory directory("ztq-snmptools");
  return directory.path();
}

// Skips the empty part before a leading dot: ".1.3.6" gives {1, 3, 6}. Numbers rather than text
// make .10 sort after .9.
std::vector<unsigned long> OidNumbers(const std::string& text) {
  std::vector<unsigned long> numbers;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, '.'))
    if (!part.empty()) numbers.push_back(std::stoul(part));
  return numbers;
}

// "0100007F:0489" (IPv4) or 32 hex digits and a port (IPv6) as /proc/net
// writes a local address: "127.0.0.1:1161" or "[::1]:1161".
std::string InetAddressText(const std::string& field) {
  size_t colon = field.find(':');
  if (colon == std::string::npos) return field;
  std::string hex = field.substr(0, colon);
  int port = std::stoi(field.substr(colon + 1), nullptr, 16);
  unsigned char bytes[16] = {};
  // Eight hex digits make a word: one word is an IPv4 address, four are IPv6.
  size_t words = hex.size() / 8;
  for (size_t w = 0; w < words && w < 4; ++w) {
    std::uint32_t word = static_cast<std::uint32_t>(std::stoul(hex.substr(w * 8, 8), nullptr, 16));
    // On a little-endian machine "0100007F" becomes the bytes 7F 00 00 01, the network order
    // inet_ntop expects for 127.0.0.1.
    std::memcpy(bytes + 4 * w, &word, 4);  // the kernel writes each word in host order
  }
  char text[INET6_ADDRSTRLEN] = {};
  if (words == 1) {
    inet_ntop(AF_INET, bytes, text, sizeof text);
    return std::string(text) + ":" + std::to_string(port);
  }
  inet_ntop(AF_INET6, bytes, text, sizeof text);
  return "[" + std::string(text) + "]:" + std::to_string(port);
}

}  // namespace

std::string FindProgram(std::initializer_list<const char*> candidates) {
  for (const char* candidate : candidates)
    if (access(candidate, X_OK) == 0) return candidate;
  return {};
}

// `done` is asked at least once, even with 0 seconds, and once more after the last sleep, so a
// condition met during that sleep still counts.
bool WaitUntil(const std::function<bool()>& done, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  // Moving on by one character counts overlapping matches: "aa" occurs twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

int DescriptorCount(pid_t pid) {
  int count = 0;
  std::error_code error;
  // With the error_code overloads a process that has gone gives 0 instead of an exception.
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error))
    ++count;
  return count;
}

std::vector<ProcessSocket> SocketsOf(pid_t pid) {
  std::string proc = "/proc/" + std::to_string(pid);
  // The inode number joins the two halves: the tables under /proc/PID/net give address and state
  // by inode, the links under /proc/PID/fd tell which inodes the process holds. The tables list
  // the whole network namespace, so they are not enough alone.
  std::map<std::string, ProcessSocket> byInode;
  for (const char* protocol : {"tcp", "udp", "tcp6", "udp6"}) {
    std::stringstream table(ReadWholeFile(proc + "/net/" + protocol));
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
      std::stringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      // 0A is the kernel's listen state for TCP. The prefix test covers tcp6 as well, and keeps
      // UDP sockets from being reported as listening.
      bool listening = std::string(protocol).rfind("tcp", 0) == 0 && state == "0A";
      byInode[inode] = {protocol, InetAddressText(local), listening};
    }
  }
  std::stringstream unixTable(ReadWholeFile(proc + "/net/unix"));
  std::string line;
  std::getline(unixTable, line);
  while (std::getline(unixTable, line)) {
    std::stringstream fields(line);
    std::string slot, references, protocol, flags, type, state, inode, path;
    fields >> slot >> references >> protocol >> flags >> type >> state >> inode >> path;
    // The kernel sets this flag on unix sockets that accept connections. An unnamed socket has no
    // last column, which leaves `path` empty.
    bool listening = (std::stoul(flags, nullptr, 16) & 0x10000) != 0;
    byInode[inode] = {"unix", path, listening};
  }
  std::vector<ProcessSocket> sockets;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(proc + "/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::string target = std::filesystem::read_symlink(it->path(), error).string();
    // A descriptor closed since the directory was read sets `error`. The increment overwrites it
    // before the loop condition looks, so the scan goes on with the next entry.
    if (error || target.rfind("socket:[", 0) != 0) continue;
    // "socket:[4711]" has 13 characters: 8 go in front and the bracket at the end, which leaves
    // the 4 of "4711".
    std::string inode = target.substr(8, target.size() - 9);
    auto found = byInode.find(inode);
    // One entry per descriptor, so a duplicated socket appears twice. Kinds without a table here,
    // netlink for example, become "other".
    sockets.push_back(found != byInode.end() ? found->second : ProcessSocket{"other", "", false});
  }
  return sockets;
}

namespace {
// Binding to port 0 lets the kernel choose, and getsockname reads the choice back. The socket is
// closed so that the program under test can bind the port; nothing reserves it in between.
int FreePort(int type) {
  int fd = socket(AF_INET, type, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}
}  // namespace

int FreeUdpPort() { return FreePort(SOCK_DGRAM); }
int FreeTcpPort() { return FreePort(SOCK_STREAM); }

pid_t StartLogged(const std::vector<std::string>& args, const std::string& logFile,
                  const std::vector<std::pair<std::string, std::string>>& environment) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    // Truncating matters because callers search the log for a start message, which an earlier run
    // could have left. Output and errors share one open file and so one offset, and do not
    // overwrite each other.
    int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(log, 1);
    dup2(log, 2);
    // Set after the fork, so the test process keeps its own environment.
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv = ArgvOf(args);
    execvp(argv[0], argv.data());
    // Reached when the program could not be run; 127 is the shell's status for that. _exit skips
    // the exit handlers and buffered output inherited from the parent.
    _exit(127);
  }
  return pid;
}

int StopChild(pid_t pid, int signal, int seconds) {
  // kill would take 0 as the caller's process group and -1 as every process it may signal, so
  // neither may reach it.
  if (pid <= 0) return -1;
  kill(pid, signal);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  pid_t done = 0;
  // waitpid gives 0 while the child runs, its id once reaped, and -1 when there is no such child;
  // the last two end the loop.
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (done == 0) {
    // SIGKILL cannot be caught, so the wait after it may block; without that wait a zombie would
    // remain.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Both pipes are read in one poll loop, since a child that fills one while the parent waits on the
// other would block. A failed pipe returns the default status of -1.
CommandResult RunCommand(const std::vector<std::string>& args, int timeoutSeconds) {
  CommandResult result;
  // Made here, before the fork: a child would make a directory of its own
  // and never remove it.
  const std::string& toolDirectory = ToolConfigDirectory();
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Only standard output and error lead back to the pipes, so that a
    // program that leaves a process behind (a daemon) and closes those ends
    // its output.
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    setenv("MIBS", "", 1);
    setenv("SNMPCONFPATH", toolDirectory.c_str(), 1);
    setenv("SNMP_PERSISTENT_DIR", toolDirectory.c_str(), 1);
    std::vector<char*> argv = ArgvOf(args);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // The parent's copies of the write ends must go, or read would not report the end of output
  // after the child exits.
  close(out[1]);
  close(err[1]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    // Waking at least every 200 ms lets the loop check the deadline even when the child is silent.
    if (poll(fds, 2, 200) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        // poll ignores a negative descriptor, so the finished pipe drops out while the other is
        // still read.
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.output : result.errors).append(buffer, static_cast<size_t>(n));
      }
    }
  }
  for (pollfd& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  // A pipe still open here means the deadline passed. The kill comes before the blocking wait, and
  // the result is -1 with the output read so far.
  if (open > 0) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = open == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

SnmpDaemon::SnmpDaemon(const std::string& prefix, const std::vector<std::string>& args, bool listen,
                       const std::string& program, const std::vector<std::string>& launcher)
    : port_(FreeUdpPort()), directory_(MakeTemporaryDirectory("ztq-snmpd")) {
  logFile_ = directory_ + "/ztq-snmpd.log";
  std::vector<std::string> command = launcher;
  // The order is launcher, program, fixed options, --listen, then the caller's arguments. The
  // launcher comes first because it is what execvp runs.
  for (const std::string& word : {program.empty() ? BinaryDir() + "/bin/ztq-snmpd" : program, std::string("-f"),
                                  std::string("--prefix"), prefix})
    command.push_back(word);
  if (listen) {
    command.push_back("--listen");
    command.push_back(address());
  }
  command.insert(command.end(), args.begin(), args.end());
  pid_ = StartLogged(command, logFile_);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string log = Log();
    if (log.find("started") != std::string::npos) {
      started_ = true;
      break;
    }
    // running() also reaps an early exit and stores its status, so a daemon that fails at startup
    // ends the wait at once and leaves started_ false.
    if (!running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The log file lies in the directory, so the daemon stops before the directory is removed.
SnmpDaemon::~SnmpDaemon() {
  Stop();
  RemoveTree(directory_);
}

std::string SnmpDaemon::address() const { return "udp:127.0.0.1:" + std::to_string(port_); }

// Not a pure query: the first call after the exit reaps the child, keeps its status and sets pid_
// to -1. That keeps later calls from signalling a process that has been given the same id.
bool SnmpDaemon::running() {
  if (pid_ < 0) return false;
  int status = 0;
  pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == 0) return true;
  exitStatus_ = done == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  pid_ = -1;
  return false;
}

// May be called again, or after the daemon exited by itself: it then returns the stored status and
// sends nothing.
int SnmpDaemon::Stop(int signal) {
  if (!running()) return exitStatus_;
  exitStatus_ = StopChild(pid_, signal, 20);
  pid_ = -1;
  return exitStatus_;
}

std::string SnmpDaemon::Log() const { return ReadWholeFile(logFile_); }

bool SnmpDaemon::WaitForLog(const std::string& text, int timeoutMilliseconds) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Log().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A last look finds text written during the final sleep.
  return Log().find(text) != std::string::npos;
}

TrapReceiver::TrapReceiver(bool keepStartAndStop)
    : port_(FreeUdpPort()), keepStartAndStop_(keepStartAndStop), directory_(MakeTemporaryDirectory("ztq-snmptrapd")) {
  logFile_ = directory_ + "/traps.log";
  std::string config = directory_ + "/snmptrapd.conf";
  {
    std::ofstream out(config);
    out << "disableAuthorization yes\n"
        << "format1 TRAP1 enterprise=%N generic=%w specific=%q uptime=%T agent=%a\\n%V\\n%v\\nEND\\n\n"
        << "format2 TRAP2\\n%V\\n%v\\nEND\\n\n";
  }
  std::vector<std::string> command = {"snmptrapd", "-f",  "-C", "-c", config, "-Lf", logFile_, "-On",
                                      "--persistentDir=" + directory_, "udp:127.0.0.1:" + std::to_string(port_)};
  pid_ = StartLogged(command, "/dev/null", {{"MIBS", ""}, {"SNMPCONFPATH", directory_}});
  started_ = WaitFor("NET-SNMP version");
}

TrapReceiver::~TrapReceiver() {
  StopChild(pid_, SIGTERM, 20);
  RemoveTree(directory_);
}

std::string TrapReceiver::address() const { return "127.0.0.1:" + std::to_string(port_); }

namespace {

// Whether a logged trap (its lines from the header to END) is ztq-snmpd's
// coldStart, warmStart or nsNotifyShutdown.
bool IsStartOrStop(const std::vector<std::string>& block) {
  const std::string& header = block.front();
  if (header.rfind("TRAP1 ", 0) == 0)
    return header.find(" generic=0 ") != std::string::npos || header.find(" generic=1 ") != std::string::npos ||
           header.find("enterprise=.1.3.6.1.4.1.8072.4 ") != std::string::npos;
  for (const std::string& line : block)
    if (line.rfind(".1.3.6.1.6.3.1.1.4.1.0 = OID: ", 0) == 0) {
      std::string trap = line.substr(std::strlen(".1.3.6.1.6.3.1.1.4.1.0 = OID: "));
      return trap == ".1.3.6.1.6.3.1.1.5.1" || trap == ".1.3.6.1.6.3.1.1.5.2" || trap == ".1.3.6.1.4.1.8072.4.0.2";
    }
  return false;
}

// The log without the traps of the service's start, reload and stop.
std::string WithoutStartAndStop(const std::string& log) {
  std::stringstream in(log);
  std::string kept;
  std::string line;
  std::vector<std::string> block;
  while (std::getline(in, line)) {
    if (block.empty() && line.rfind("TRAP1 ", 0) != 0 && line != "TRAP2") {
      kept += line + "\n";
      continue;
    }
    block.push_back(line);
    if (line != "END") continue;
    if (!IsStartOrStop(block))
      for (const std::string& held : block) kept += held + "\n";
    block.clear();
  }
  for (const std::string& held : block) kept += held + "\n";
  return kept;
}

}  // namespace

std::string TrapReceiver::Log() const {
  std::string log = ReadWholeFile(logFile_);
  return keepStartAndStop_ ? log : WithoutStartAndStop(log);
}

bool TrapReceiver::WaitFor(const std::string& text, int count, int timeoutMilliseconds) const {
  auto occurrences = [&] {
    std::string log = Log();
    int found = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++found;
    return found;
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (occurrences() >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return occurrences() >= count;
}

// `current` is the trap being filled, null between traps, so the banner and other log lines
// outside a trap are dropped. So are further lines of a multi-line value, unless they begin with a
// dot.
std::vector<ReceivedTrap> ParseReceivedTraps(const std::string& log) {
  std::vector<ReceivedTrap> traps;
  std::stringstream in(log);
  std::string line;
  ReceivedTrap* current = nullptr;
  while (std::getline(in, line)) {
    if (line.rfind("TRAP1", 0) == 0 || line.rfind("TRAP2", 0) == 0) {
      traps.push_back({line, {}});
      // Taken anew after each push_back, which may move the elements.
      current = &traps.back();
    } else if (line == "END") {
      current = nullptr;
    } else if (current != nullptr && !line.empty() && line[0] == '.') {
      current->bindings.push_back(line);
    }
  }
  return traps;
}

// The caller appends the identifiers, since the agent address is already last. One retry at 2
// seconds each lets a silent agent fail after about 4 seconds.
std::vector<std::string> V2c(const SnmpDaemon& daemon, const char* tool) {
  return {tool, "-v2c", "-c", "public", "-On", "-r", "1", "-t", "2", daemon.address()};
}

std::vector<std::string> V1(const SnmpDaemon& daemon, const char* tool) {
  return {tool, "-v1", "-c", "public", "-On", "-r", "1", "-t", "2", daemon.address()};
}

SnmpAnswer Request(const std::string& address, const char* version, const char* request,
                   const std::vector<std::string>& args, const char* community) {
  return RequestWith({"-v", version, "-c", community, "-r", "1", "-t", "2"}, address, request, args);
}

SnmpAnswer RequestWith(const std::vector<std::string>& options, const std::string& address, const char* request,
                       const std::vector<std::string>& args) {
  std::vector<std::string> command = {ZTQ_SNMP_REQUEST};
  command.insert(command.end(), options.begin(), options.end());
  command.push_back(address);
  command.push_back(request);
  command.insert(command.end(), args.begin(), args.end());
  CommandResult run = RunCommand(command);
  SnmpAnswer answer;
  answer.output = run.output;
  // An SNMP error status can still count as answered: this asks for exit status 0, and the error
  // fields are filled separately.
  answer.answered = run.status == 0;
  std::stringstream in(run.output);
  std::string line;
  std::string bindings;
  while (std::getline(in, line)) {
    // 13 is the length of "error-status " and 12 that of "error-index ", so "error-status 2" gives
    // 2. A missing line leaves the field at -1.
    if (line.rfind("error-status ", 0) == 0)
      answer.errorStatus = std::stol(line.substr(13));
    else if (line.rfind("error-index ", 0) == 0)
      answer.errorIndex = std::stol(line.substr(12));
    else
      bindings += line + "\n";
  }
  answer.bindings = ParseVarBindLines(bindings);
  return answer;
}

std::vector<WalkLine> ParseVarBindLines(const std::string& output) {
  std::vector<WalkLine> lines;
  std::stringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    // The first " = " splits the line, so a value may hold another one: ".1.3 = STRING: a = b" has
    // the value "STRING: a = b".
    size_t equals = line.find(" = ");
    if (line.empty() || line[0] != '.' || equals == std::string::npos) {
      // A continuation of a multi-line value.
      if (!lines.empty()) lines.back().value += "\n" + line;
      continue;
    }
    lines.push_back({line.substr(0, equals), line.substr(equals + 3)});
  }
  return lines;
}

// Vectors compare number by number and a prefix comes first, so .1.3 precedes .1.3.1. Equal
// neighbours give false; an empty or single-line list gives true.
bool StrictlyAscending(const std::vector<WalkLine>& lines) {
  for (size_t i = 1; i < lines.size(); ++i)
    if (!(OidNumbers(lines[i - 1].oid) < OidNumbers(lines[i].oid))) return false;
  return true;
}

}  // namespace ztq::test
