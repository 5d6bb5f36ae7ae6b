// One UDP source floods ztq-snmpd with GETBULKs of everything at the
// largest max-repetitions, each as costly as an answer may be: a poller at
// another address is still answered, because the requests waiting are
// served one per source in turn and the flood's own oldest are dropped.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <chrono>
#include <thread>

#include "tests/host/service_fixture.h"
#include "tests/security/snmp_messages.h"

namespace ztq::test {
namespace {

// Sends the flood from 127.0.0.1 until stopped, `perMillisecond` datagrams
// a millisecond: many times what the service can answer, less than it can
// read (a flood faster than that fills the socket before the service's
// next turn, and the system drops what finds it full from every sender).
class Flood {
 public:
  Flood(int port, int perMillisecond) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    thread_ = std::thread([this, to, perMillisecond] {
      std::string bulk = BulkOfEverything();
      auto next = std::chrono::steady_clock::now();
      while (!stop_) {
        for (int i = 0; i < perMillisecond; ++i)
          if (sendto(fd_, bulk.data(), bulk.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) > 0) ++sent_;
        next += std::chrono::milliseconds(1);
        std::this_thread::sleep_until(next);
      }
    });
  }
  ~Flood() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  long sent() const { return sent_; }

 private:
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<long> sent_{0};
  std::thread thread_;
};

TEST_F(ServiceTest, APollerAtAnotherAddressIsAnsweredDuringAOneSourceBulkFlood) {
  // Each GETBULK answers as many bindings as one answer may hold.
  std::string config =
      WriteTemporaryFile("flood.conf", "rocommunity public 127.0.0.0/8\nmaxGetbulkResponses -1\n");
  Start({"--config", config, "--agent", ZTQ_FAKE_AGENT_A});
  Flood flood(daemon_->port(), 10);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  int answered = 0;
  const int polls = 6;
  for (int i = 0; i < polls; ++i) {
    SnmpAnswer answer = RequestWith({"-v2c", "-c", "public", "-t", "1", "-r", "1", "--clientaddr=127.0.0.2"},
                                    daemon_->address(), "get", {kViewA + ".1.0"});
    if (answer.answered && answer.errorStatus == 0) ++answered;
  }
  long sent = flood.sent();
  EXPECT_GT(sent, 1000) << "the flood did not flood";
  std::cout << answered << " of " << polls << " answered during a flood of " << sent << std::endl;
  EXPECT_GE(answered, polls / 2) << answered << " of " << polls << " answered during a flood of " << sent;
  // The flood's excess was dropped from its own turn, and the log says so.
  EXPECT_TRUE(daemon_->WaitForLog("requests dropped unanswered")) << daemon_->Log();
}

// A manager alone that sends a burst of requests at once loses none of
// them to the turns: a source's share is as large as a socket's buffer.
TEST_F(ServiceTest, AManagerAloneHasItsWholeBurstAnswered) {
  Start({"--agent", ZTQ_FAKE_AGENT_A});
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<std::uint16_t>(daemon_->port()));
  const int burst = 100;
  std::string request = WholeGetRequest();
  for (int i = 0; i < burst; ++i)
    sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  int answers = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (answers < burst && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 200) != 1) continue;
    char answer[1500];
    if (recv(fd, answer, sizeof answer, 0) > 0) ++answers;
  }
  close(fd);
  EXPECT_EQ(answers, burst) << daemon_->Log();
  EXPECT_EQ(daemon_->Log().find("requests dropped"), std::string::npos) << daemon_->Log();
}

}  // namespace
}  // namespace ztq::test
