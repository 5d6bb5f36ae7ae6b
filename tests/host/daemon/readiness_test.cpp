// Under systemd (Type=notify): READY only once every address is open, a
// STATUS line, RELOADING and READY around a reload, STOPPING at the end.
// The notification socket is the test's own (NOTIFY_SOCKET); the service
// listens on both loopbacks, and answers over IPv6.
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/service_fixture.h"
#include "tests/support/file_text.h"

namespace ztq::test {
namespace {

// Whether this machine has an IPv6 loopback to listen on.
bool HasIpv6Loopback() {
  int fd = socket(AF_INET6, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return bound;
}

// A datagram socket standing in for systemd's notification socket.
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& path) : path_(path) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~NotifySocket() {
    if (fd_ >= 0) close(fd_);
    unlink(path_.c_str());
  }
  bool bound() const { return bound_; }
  // The next message, or "" after `seconds`.
  std::string Next(int seconds = 20) {
    pollfd wait{fd_, POLLIN, 0};
    if (poll(&wait, 1, seconds * 1000) != 1) return "";
    char buffer[4096];
    ssize_t length = recv(fd_, buffer, sizeof buffer, 0);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : "";
  }
  // Messages until one holds `state` ("READY=1"); all of them.
  std::vector<std::string> Until(const std::string& state) {
    std::vector<std::string> messages;
    for (std::string message = Next(); !message.empty(); message = Next()) {
      messages.push_back(message);
      if (message.find(state) != std::string::npos) break;
    }
    return messages;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool bound_ = false;
};

std::string Joined(const std::vector<std::string>& messages) {
  std::string text;
  for (const std::string& m : messages) text += "[" + m + "] ";
  return text;
}

TEST(ReadinessTest, ReadyComesOnceEveryAddressIsOpenAndReloadAndStopAreTold) {
  if (!HasIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback on this machine";
  TestPrefix prefix;
  int port = FreeUdpPort();
  std::string p = std::to_string(port);
  prefix.WriteFile("z.conf", "agentaddress udp:127.0.0.1:" + p + ",udp6:[::1]:" + p +
                                 "\nrocommunity public 127.0.0.1\nrocommunity6 public ::1\n");
  NotifySocket notify(prefix.path() + "/notify.socket");
  ASSERT_TRUE(notify.bound());
  std::string log = prefix.path() + "/ztq-snmpd.log";
  pid_t pid = StartLogged({BinaryDir() + "/bin/ztq-snmpd", "-f", "--prefix", prefix.path(), "--config",
                           prefix.path() + "/z.conf", "--agent", ZTQ_FAKE_AGENT_A},
                          log, {{"NOTIFY_SOCKET", prefix.path() + "/notify.socket"}});
  ASSERT_GT(pid, 0);

  std::vector<std::string> messages = notify.Until("READY=1");
  ASSERT_FALSE(messages.empty()) << ReadWholeFile(log);
  // At that moment both addresses are open.
  std::vector<std::string> open;
  for (const ProcessSocket& s : SocketsOf(pid))
    if (s.protocol == "udp" || s.protocol == "udp6") open.push_back(s.protocol + " " + s.local);
  std::sort(open.begin(), open.end());
  EXPECT_EQ(open, (std::vector<std::string>{"udp 127.0.0.1:" + p, "udp6 [::1]:" + p})) << ReadWholeFile(log);
  EXPECT_NE(messages.back().find("STATUS=serving 1 extension agent on udp:127.0.0.1:" + p + ",udp6:[::1]:" + p),
            std::string::npos)
      << Joined(messages);

  // The IPv6 listener answers.
  CommandResult got = RunCommand({"snmpget", "-v2c", "-c", "public", "-On", "-r", "1", "-t", "2",
                                  "udp6:[::1]:" + p, ".1.3.6.1.4.1.99990.1.0"});
  EXPECT_NE(got.output.find("INTEGER: -42"), std::string::npos) << got.output << ReadWholeFile(log);

  kill(pid, SIGHUP);
  std::vector<std::string> reload = notify.Until("READY=1");
  ASSERT_GE(reload.size(), 2u) << Joined(reload);
  EXPECT_NE(reload.front().find("RELOADING=1"), std::string::npos) << Joined(reload);
  EXPECT_NE(reload.front().find("MONOTONIC_USEC="), std::string::npos) << Joined(reload);

  kill(pid, SIGTERM);
  std::vector<std::string> stop = notify.Until("STOPPING=1");
  ASSERT_FALSE(stop.empty());
  EXPECT_NE(stop.back().find("STOPPING=1"), std::string::npos) << Joined(stop);
  EXPECT_EQ(StopChild(pid, SIGTERM, 20), 0) << ReadWholeFile(log);
}

// Where standard error is the journal's stream (JOURNAL_STREAM names it),
// every line carries its priority as the journal reads it: "<5>" a notice,
// "<3>" an error, ...
TEST(ReadinessTest, UnderTheJournalEveryLineCarriesItsPriority) {
  TestPrefix prefix;
  std::string log = prefix.path() + "/ztq-snmpd.log";
  std::ofstream(log).flush();
  struct stat st {};
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  std::string stream = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  std::string config = prefix.path() + "/z.conf";
  std::ofstream(config) << "rocommunity public 127.0.0.1\n";
  pid_t pid = StartLogged({BinaryDir() + "/bin/ztq-snmpd", "-f", "--prefix", prefix.path(), "--config", config,
                           "--listen", "udp:127.0.0.1:" + std::to_string(FreeUdpPort()), "--agent", ZTQ_FAKE_AGENT_A},
                          log, {{"JOURNAL_STREAM", stream}});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitUntil([&] { return ReadWholeFile(log).find("<6>ztq-snmpd started\n") != std::string::npos; }, 20))
      << ReadWholeFile(log);
  std::remove(config.c_str());
  kill(pid, SIGHUP);
  ASSERT_TRUE(WaitUntil([&] { return ReadWholeFile(log).find("<3>configuration not reloaded") != std::string::npos; }, 20))
      << ReadWholeFile(log);
  EXPECT_EQ(StopChild(pid, SIGTERM, 20), 0);
  std::stringstream lines(ReadWholeFile(log));
  std::string line;
  while (std::getline(lines, line))
    EXPECT_TRUE(line.size() > 3 && line[0] == '<' && line[1] >= '0' && line[1] <= '7' && line[2] == '>') << line;
}

// Without any address given, the service listens on both loopbacks' port
// 1161 (only checked where that port is free).
TEST(ReadinessTest, TheDefaultAddressesAreBothLoopbacks) {
  if (!HasIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback on this machine";
  int probe = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(1161);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool free = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  if (!free) GTEST_SKIP() << "port 1161 is in use";
  TestPrefix prefix;
  SnmpDaemon daemon(prefix.path(), {"--agent", ZTQ_FAKE_AGENT_A}, false);
  if (!daemon.started() && daemon.Log().find("cannot listen") != std::string::npos)
    GTEST_SKIP() << "port 1161 was taken meanwhile";
  ASSERT_TRUE(daemon.started()) << daemon.Log();
  EXPECT_NE(daemon.Log().find("listening on udp:127.0.0.1:1161,udp6:[::1]:1161"), std::string::npos) << daemon.Log();
  EXPECT_EQ(daemon.Stop(), 0);
}

}  // namespace
}  // namespace ztq::test
