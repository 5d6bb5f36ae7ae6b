// TCP peers against ztq-snmpd: more connections than a select() set holds
// neither stop the service nor stay behind when closed, the connection
// limit holds, and an idle connection is closed.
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

namespace ztq::test {
namespace {

constexpr int kManyConnections = 1100;

// Connections of the test's own, closed when it ends.
class Peers {
 public:
  ~Peers() { CloseAll(); }
  bool Open(int port, int count) {
    for (int i = 0; i < count; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

  int tcpPort_ = 0;
  Peers peers_;
};

TEST_F(TcpPeersTest, ElevenHundredConnectionsLeaveUdpAnsweringAndGoWhenClosed) {
  StartWithTcp("maxTcpConnections 2000\n");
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
  StartWithTcp("maxTcpConnections 8\n");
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
  EXPECT_NE(daemon_->Log().find("nothing received for 1 s (tcpIdleTimeout)"), std::string::npos) << daemon_->Log();
}

}  // namespace
}  // namespace ztq::test
