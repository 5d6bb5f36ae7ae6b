// TCP peers against ztq-snmpd: more connections than a select() set holds
// neither stop the service nor stay behind when closed, the connection
// limits hold (in all, and per source) without shutting out a newcomer from
// another address, a connection that completes no request is closed however
// it trickles bytes, and the partial requests of all connections fit a
// budget.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "host/daemon/log_rate_limit.h"
#include "tests/host/service_fixture.h"
#include "tests/security/snmp_messages.h"

namespace ztq::test {
namespace {

constexpr int kManyConnections = 1100;

// Connections of the test's own, closed when it ends.
class Peers {
 public:
  ~Peers() { CloseAll(); }
  // `count` connections from `source` (an address of 127/8).
  bool Open(int port, int count, const char* source = "127.0.0.1") {
    for (int i = 0; i < count; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in from{};
      from.sin_family = AF_INET;
      inet_pton(AF_INET, source, &from.sin_addr);
      if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        ADD_FAILURE() << "bind to " << source << ": " << std::strerror(errno);
        close(fd);
        return false;
      }
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(port));
      if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ADD_FAILURE() << "connection " << i << " to port " << port << ": " << std::strerror(errno);
        if (fd >= 0) close(fd);
        return false;
      }
      fds_.push_back(fd);
    }
    return true;
  }
  int fd(size_t i) const { return fds_[i]; }
  size_t size() const { return fds_.size(); }
  // Writes `bytes` to every connection.
  void SendToAll(const std::string& bytes) {
    for (int fd : fds_) [[maybe_unused]] ssize_t ignored = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  void CloseAll() {
    for (int fd : fds_) close(fd);
    fds_.clear();
  }
  // How many of the connections the service has ended (the peer reads the
  // end, or a reset).
  int EndedByService() const {
    int ended = 0;
    for (int fd : fds_) {
      pollfd ready{fd, POLLIN, 0};
      if (poll(&ready, 1, 0) != 1) continue;
      char byte;
      ssize_t got = recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
      if (got == 0 || (got < 0 && errno == ECONNRESET)) ++ended;
    }
    return ended;
  }

 private:
  std::vector<int> fds_;
};

class TcpPeersTest : public ServiceTest {
 protected:
  void SetUp() override {
    // The test holds as many descriptors as the service.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 2 * kManyConnections)
      GTEST_SKIP() << "the descriptor limit (" << limit.rlim_max << ") is below " << 2 * kManyConnections;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  // The service with a TCP address beside its UDP one, and `directives`.
  void StartWithTcp(const std::string& directives) {
    std::string config = WriteTemporaryFile("tcp.conf", "rocommunity public 127.0.0.1\n" + directives);
    // A free port may be taken by another process before the service binds
    // it: then another.
    for (int attempt = 0; attempt < 5; ++attempt) {
      tcpPort_ = FreeTcpPort();
      daemon_ = std::make_unique<SnmpDaemon>(
          prefix_.path(), std::vector<std::string>{"--config", config, "--agent", ZTQ_FAKE_AGENT_A, "--listen",
                                                   "tcp:127.0.0.1:" + std::to_string(tcpPort_)});
      if (daemon_->started() || daemon_->Log().find("cannot listen on") == std::string::npos) break;
    }
    ASSERT_TRUE(daemon_->started()) << daemon_->Log();
  }
  bool Answers(const std::string& address) {
    CommandResult got = RunCommand(
        {"snmpget", "-v2c", "-c", "public", "-On", "-r", "2", "-t", "2", address, kViewA + ".1.0"});
    return got.output.find("INTEGER: -42") != std::string::npos;
  }
  // Whether a GET over TCP from `source` (net-snmp's tools cannot choose
  // theirs for TCP) is answered within 10 s.
  bool AnswersOverTcpFrom(const char* source) {
    Peers manager;
    if (!manager.Open(tcpPort_, 1, source)) return false;
    manager.SendToAll(WholeGetRequest());
    std::string answer;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd ready{manager.fd(0), POLLIN, 100};
      if (poll(&ready, 1, 100) != 1) continue;
      char bytes[512];
      ssize_t got = recv(manager.fd(0), bytes, sizeof bytes, 0);
      if (got <= 0) return false;
      answer.append(bytes, static_cast<size_t>(got));
      if (answer.find("\x02\x01\xd6") != std::string::npos) return true;  // INTEGER -42
    }
    return false;
  }

  int tcpPort_ = 0;
  Peers peers_;
};

TEST_F(TcpPeersTest, ElevenHundredConnectionsLeaveUdpAnsweringAndGoWhenClosed) {
  StartWithTcp("maxTcpConnections 2000\nmaxTcpConnectionsPerSource 2000\n");
  int before = DescriptorCount(daemon_->pid());
  ASSERT_TRUE(peers_.Open(tcpPort_, kManyConnections));
  // The service holds every one of them, past any select() set.
  EXPECT_TRUE(WaitUntil([&] { return DescriptorCount(daemon_->pid()) >= before + kManyConnections; }))
      << DescriptorCount(daemon_->pid()) << daemon_->Log();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Answers(daemon_->address())) << daemon_->Log();
  EXPECT_TRUE(Answers("tcp:127.0.0.1:" + std::to_string(tcpPort_)));
  peers_.CloseAll();
  // Closed by the peers, released by the service: nothing stays behind.
  EXPECT_TRUE(WaitUntil([&] { return DescriptorCount(daemon_->pid()) == before; }))
      << DescriptorCount(daemon_->pid()) << " descriptors, " << before << " before";
  EXPECT_TRUE(Answers(daemon_->address()));
}

TEST_F(TcpPeersTest, ConnectionsBeyondTheLimitAreClosedAtOnce) {
  StartWithTcp("maxTcpConnections 8\nmaxTcpConnectionsPerSource 100\n");
  int before = DescriptorCount(daemon_->pid());
  ASSERT_TRUE(peers_.Open(tcpPort_, 40));
  EXPECT_TRUE(WaitUntil([&] { return peers_.EndedByService() == 32; })) << peers_.EndedByService();
  EXPECT_TRUE(WaitUntil([&] { return DescriptorCount(daemon_->pid()) == before + 8; }))
      << DescriptorCount(daemon_->pid()) << " descriptors, " << before << " before";
  EXPECT_TRUE(Answers(daemon_->address()));
  std::string log = daemon_->Log();
  int said = Occurrences(log, "as many as maxTcpConnections allows");
  EXPECT_GE(said, 1) << log;
  EXPECT_LE(said, ztq::host::LogRateLimiter::kBurst) << log;
}

TEST_F(TcpPeersTest, AnIdleConnectionIsClosed) {
  StartWithTcp("tcpIdleTimeout 1\n");
  int before = DescriptorCount(daemon_->pid());
  ASSERT_TRUE(peers_.Open(tcpPort_, 3));
  EXPECT_TRUE(WaitUntil([&] { return peers_.EndedByService() == 3; })) << daemon_->Log();
  EXPECT_TRUE(WaitUntil([&] { return DescriptorCount(daemon_->pid()) == before; }));
  EXPECT_NE(daemon_->Log().find("no request received for 1 s (tcpIdleTimeout)"), std::string::npos) << daemon_->Log();
}

// One source holds every connection it may, which is every one the service
// allows: a manager at another address is still answered over TCP (the
// connection idle longest makes room), and the source gets no more.
TEST_F(TcpPeersTest, OneSourceAtItsLimitLeavesAnotherSourcesTcpGetAnswered) {
  StartWithTcp("rocommunity public 127.0.0.0/8\nmaxTcpConnections 8\n");
  int before = DescriptorCount(daemon_->pid());
  ASSERT_TRUE(peers_.Open(tcpPort_, 12, "127.0.0.1"));
  // The source's share is 8 (the default): its newest 4 are closed.
  EXPECT_TRUE(WaitUntil([&] { return peers_.EndedByService() == 4; })) << peers_.EndedByService();
  EXPECT_TRUE(WaitUntil([&] { return DescriptorCount(daemon_->pid()) == before + 8; }));
  EXPECT_TRUE(AnswersOverTcpFrom("127.0.0.2")) << daemon_->Log();
  EXPECT_TRUE(AnswersOverTcpFrom("127.0.0.3")) << daemon_->Log();
  // Room was made from the source's idle connections, never the newcomer's.
  EXPECT_TRUE(WaitUntil([&] { return peers_.EndedByService() >= 5; })) << peers_.EndedByService();
  std::string log = daemon_->Log();
  EXPECT_NE(log.find("from 127.0.0.1 are open, as many as maxTcpConnectionsPerSource allows"), std::string::npos)
      << log;
  EXPECT_NE(log.find("as many as maxTcpConnections allows, and this one was idle longest"), std::string::npos) << log;
  EXPECT_EQ(log.find("TCP connection from 127.0.0.2"), std::string::npos) << log;
  EXPECT_EQ(log.find("TCP connection from 127.0.0.3"), std::string::npos) << log;
}

// A connection that sends one byte of a request at a time never completes
// one: it is closed after the idle timeout, however often it sends. One
// that sends whole requests as often stays, and is answered.
TEST_F(TcpPeersTest, ABytewiseSlowConnectionIsClosedAfterTheIdleTimeout) {
  StartWithTcp("tcpIdleTimeout 3\n");
  Peers slow, whole;
  ASSERT_TRUE(slow.Open(tcpPort_, 1));
  ASSERT_TRUE(whole.Open(tcpPort_, 1));
  const std::string declared = {'\x30', '\x82', '\x00', '\xc8'};  // a message of 200 bytes to come
  std::string trickle = declared + std::string(196, '\x04');
  size_t sent = 0;
  int answers = 0;
  auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration closedAfter{};
  EXPECT_TRUE(WaitUntil([&] {
    if (std::chrono::steady_clock::now() - last >= std::chrono::milliseconds(250)) {
      last = std::chrono::steady_clock::now();
      if (sent < trickle.size())
        [[maybe_unused]] ssize_t ignored = send(slow.fd(0), trickle.data() + sent++, 1, MSG_NOSIGNAL);
      std::string request = WholeGetRequest();
      [[maybe_unused]] ssize_t ignored = send(whole.fd(0), request.data(), request.size(), MSG_NOSIGNAL);
    }
    char answer[512];
    ssize_t got = recv(whole.fd(0), answer, sizeof answer, MSG_DONTWAIT);
    if (got > 0 && std::string(answer, static_cast<size_t>(got)).find("\x02\x01\xd6") != std::string::npos) ++answers;
    if (slow.EndedByService() == 1 && closedAfter.count() == 0) closedAfter = std::chrono::steady_clock::now() - start;
    // Past the timeout twice over, for the connection of whole requests.
    return closedAfter.count() != 0 && std::chrono::steady_clock::now() - start > std::chrono::seconds(6);
  })) << daemon_->Log();
  EXPECT_GE(closedAfter, std::chrono::seconds(2));  // not before its timeout (counted in whole seconds)
  EXPECT_LT(sent, trickle.size()) << "the request was completed before the connection was closed";
  EXPECT_GT(answers, 0);
  EXPECT_EQ(whole.EndedByService(), 0) << daemon_->Log();
  EXPECT_NE(daemon_->Log().find("no request received for 3 s (tcpIdleTimeout)"), std::string::npos) << daemon_->Log();
}

// Connections that each declare a large request and send a little of it:
// together they may hold no more than maxTcpPartialBytes; the oldest go.
TEST_F(TcpPeersTest, PartialRequestsTogetherStayWithinTheirBudget) {
  StartWithTcp("rocommunity public 127.0.0.0/8\nmaxTcpPartialBytes 200000\nmaxTcpConnectionsPerSource 100\n");
  int before = DescriptorCount(daemon_->pid());
  ASSERT_TRUE(peers_.Open(tcpPort_, 10));
  ASSERT_TRUE(WaitUntil([&] { return DescriptorCount(daemon_->pid()) == before + 10; }));
  const std::string declared = {'\x30', '\x82', '\xea', '\x5c'};  // 60 000 bytes in all
  for (size_t i = 0; i < peers_.size(); ++i) {
    std::string start = declared + std::string(100, '\x04');
    [[maybe_unused]] ssize_t ignored = send(peers_.fd(i), start.data(), start.size(), MSG_NOSIGNAL);
  }
  // 3 of 60 000 fit 200 000.
  EXPECT_TRUE(WaitUntil([&] { return peers_.EndedByService() == 7; })) << peers_.EndedByService() << daemon_->Log();
  EXPECT_TRUE(AnswersOverTcpFrom("127.0.0.2")) << daemon_->Log();
  EXPECT_NE(daemon_->Log().find("more than maxTcpPartialBytes (200000) allows"), std::string::npos) << daemon_->Log();
}

}  // namespace
}  // namespace ztq::test
