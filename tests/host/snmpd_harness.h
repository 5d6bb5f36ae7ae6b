// Runs a ztq-snmpd of the build on a free loopback port, and net-snmp's
// command-line tools against it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ztq::test {

// A UDP port on 127.0.0.1 that was free a moment ago.
int FreeUdpPort();
// A TCP port on 127.0.0.1 that was free a moment ago.
int FreeTcpPort();

struct CommandResult {
  int status = -1;     // exit status, or -1 when it did not exit normally
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Starts a program in the background (found on PATH unless its name holds a
// slash), standard input from /dev/null and standard output and error to
// `logFile` (created or emptied), with `environment` set for it; its process
// id, or -1.
pid_t StartLogged(const std::vector<std::string>& argv, const std::string& logFile,
                  const std::vector<std::pair<std::string, std::string>>& environment = {});
// Sends `signal` to child `pid` and reaps it, killing it when it has not
// exited within `seconds`; its exit status, or -1 when it had to be killed or
// did not exit normally.
int StopChild(pid_t pid, int signal, int seconds);

// Runs a program (found on PATH) with its arguments, waiting at most
// `timeoutSeconds`. net-snmp's tools read no configuration of the machine's
// or the user's and load no MIB files.
CommandResult RunCommand(const std::vector<std::string>& argv, int timeoutSeconds = 30);

class SnmpDaemon {
 public:
  // Starts build/bin/ztq-snmpd -f --prefix PREFIX --listen udp:127.0.0.1:PORT
  // ARGS... and waits until it says it listens (or has exited). With
  // `listen` false, no --listen is given. `program` names another ztq-snmpd
  // (an installed one); `launcher` words go before it (setpriv ... --).
  SnmpDaemon(const std::string& prefix, const std::vector<std::string>& args, bool listen = true,
             const std::string& program = "", const std::vector<std::string>& launcher = {});
  ~SnmpDaemon();
  SnmpDaemon(const SnmpDaemon&) = delete;
  SnmpDaemon& operator=(const SnmpDaemon&) = delete;

  int port() const { return port_; }
  // The service's process id while it runs.
  pid_t pid() const { return pid_; }
  // "udp:127.0.0.1:PORT", the agent address for the tools.
  std::string address() const;
  bool started() const { return started_; }
  bool running();
  // Sends `signal` (SIGTERM by default), then waits; the exit status, or -1
  // when it had to be killed or did not exit normally.
  int Stop(int signal = 15);
  // Everything it wrote to standard error so far.
  std::string Log() const;
  // Waits until the log contains `text`.
  bool WaitForLog(const std::string& text, int timeoutMilliseconds = 10000) const;

 private:
  int port_ = 0;
  pid_t pid_ = -1;
  int exitStatus_ = -1;
  bool started_ = false;
  std::string directory_;
  std::string logFile_;
};

// A snmptrapd of the machine on a free loopback port, with its own
// configuration (no authorization) and log file. Each trap is logged as
//   TRAP1 enterprise=E generic=G specific=.S uptime=T agent=A   (SNMPv1)
//   TRAP2                                                  (SNMPv2c)
// followed by one line per binding ("OID = TYPE: value") and "END".
// The service's coldStart, warmStart and nsNotifyShutdown are left out of
// the log unless `keepStartAndStop`.
class TrapReceiver {
 public:
  explicit TrapReceiver(bool keepStartAndStop = false);
  ~TrapReceiver();
  TrapReceiver(const TrapReceiver&) = delete;
  TrapReceiver& operator=(const TrapReceiver&) = delete;

  bool started() const { return started_; }
  // "127.0.0.1:PORT", as a sink address.
  std::string address() const;
  int port() const { return port_; }
  // The service's process id while it runs.
  pid_t pid() const { return pid_; }
  std::string Log() const;
  // Waits until the log holds `count` occurrences of `text`.
  bool WaitFor(const std::string& text, int count = 1, int timeoutMilliseconds = 10000) const;

 private:
  int port_ = 0;
  pid_t pid_ = -1;
  bool started_ = false;
  bool keepStartAndStop_ = false;
  std::string directory_;
  std::string logFile_;
};

// The first of `candidates` that can be run, or empty.
std::string FindProgram(std::initializer_list<const char*> candidates);

// Waits until `done` says so, at most `seconds`; whether it did.
bool WaitUntil(const std::function<bool()>& done, int seconds = 30);
// How often `part` occurs in `text`.
int Occurrences(const std::string& text, const std::string& part);

// A socket a process holds, as /proc describes it.
struct ProcessSocket {
  std::string protocol;  // "tcp", "udp", "tcp6", "udp6", "unix", or "other"
  std::string local;     // "127.0.0.1:1161", "[::1]:1161", a unix path, or ""
  bool listening = false;  // a stream socket that accepts connections
};
// The sockets of process `pid` (its descriptors matched to /proc/PID/net).
std::vector<ProcessSocket> SocketsOf(pid_t pid);
// How many descriptors process `pid` has open.
int DescriptorCount(pid_t pid);

// The traps in a receiver's log: the header line and the binding lines.
struct ReceivedTrap {
  std::string header;
  std::vector<std::string> bindings;
};
std::vector<ReceivedTrap> ParseReceivedTraps(const std::string& log);

// net-snmp tool arguments for community `public` over v2c against `daemon`.
std::vector<std::string> V2c(const SnmpDaemon& daemon, const char* tool);
std::vector<std::string> V1(const SnmpDaemon& daemon, const char* tool);

struct WalkLine {
  std::string oid;    // numeric, with a leading dot
  std::string value;  // "TYPE: value" as the tool prints it
};

// The response to one request sent with net-snmp's library
// (tests/host/snmp_request.cpp): the tools tell an error status only on
// standard error.
struct SnmpAnswer {
  bool answered = false;
  long errorStatus = -1;  // 0 noError, 2 noSuchName, 5 genErr, ... (SNMP_ERRORSTATUS_*)
  long errorIndex = -1;
  std::vector<WalkLine> bindings;
  std::string output;     // all of it, for messages
};
// `version` "1" or "2c", community "public" unless given; `request` "get",
// "getnext" or "set"; `args` the identifiers (for set: OID TYPE VALUE ...).
SnmpAnswer Request(const std::string& address, const char* version, const char* request,
                   const std::vector<std::string>& args, const char* community = "public");
// The same with any of the options net-snmp's tools take (-v3 -u NAME -l
// LEVEL ..., --clientaddr=ADDRESS); `request` may also be "getbulk", whose
// `args` start with the non-repeaters and the max-repetitions.
SnmpAnswer RequestWith(const std::vector<std::string>& options, const std::string& address, const char* request,
                       const std::vector<std::string>& args);
// The lines "OID = VALUE" of a tool's output.
std::vector<WalkLine> ParseVarBindLines(const std::string& output);
// True when the identifiers are in strictly ascending order.
bool StrictlyAscending(const std::vector<WalkLine>& lines);

}  // namespace ztq::test
