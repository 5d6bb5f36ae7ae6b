// Hostile packets, huge identifiers, bursts and broken agent libraries do not
// stop the service.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "tests/host/service_fixture.h"

namespace ztq::test {
namespace {

using Bytes = std::string;

Bytes Tlv(unsigned char tag, const Bytes& content) {
  Bytes out(1, static_cast<char>(tag));
  size_t length = content.size();
  if (length < 0x80) {
    out += static_cast<char>(length);
  } else {
    Bytes digits;
    for (; length > 0; length >>= 8) digits.insert(digits.begin(), static_cast<char>(length & 0xFF));
    out += static_cast<char>(0x80 | digits.size());
    out += digits;
  }
  return out + content;
}

Bytes Integer(int value) { return Tlv(0x02, Bytes(1, static_cast<char>(value))); }

Bytes ObjectId(const std::vector<std::uint32_t>& ids) {
  Bytes content(1, static_cast<char>(40 * ids[0] + ids[1]));
  for (size_t i = 2; i < ids.size(); ++i) {
    Bytes digits;
    std::uint32_t value = ids[i];
    digits.insert(digits.begin(), static_cast<char>(value & 0x7F));
    for (value >>= 7; value > 0; value >>= 7) digits.insert(digits.begin(), static_cast<char>(0x80 | (value & 0x7F)));
    content += digits;
  }
  return Tlv(0x06, content);
}

// An SNMPv2c request (GET 0xA0, GETNEXT 0xA1) for one name.
Bytes Request(unsigned char pduType, const std::vector<std::uint32_t>& name, int requestId = 1) {
  Bytes binding = Tlv(0x30, ObjectId(name) + Tlv(0x05, ""));
  Bytes pdu = Tlv(pduType, Integer(requestId) + Integer(0) + Integer(0) + Tlv(0x30, binding));
  return Tlv(0x30, Integer(1) + Tlv(0x04, "public") + pdu);
}

class Datagrams {
 public:
  explicit Datagrams(int port) : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
    address_.sin_family = AF_INET;
    address_.sin_port = htons(static_cast<std::uint16_t>(port));
    address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  ~Datagrams() { close(fd_); }
  void Send(const Bytes& packet) {
    sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&address_), sizeof address_);
  }
  // Replies that arrive within `milliseconds` of quiet.
  int CountReplies(int milliseconds) {
    int count = 0;
    pollfd fd{fd_, POLLIN, 0};
    char buffer[65536];
    while (poll(&fd, 1, milliseconds) > 0 && recv(fd_, buffer, sizeof buffer, 0) > 0) ++count;
    return count;
  }

 private:
  int fd_;
  sockaddr_in address_{};
};

std::vector<std::uint32_t> ViewA(std::initializer_list<std::uint32_t> more) {
  std::vector<std::uint32_t> name = {1, 3, 6, 1, 4, 1, 99990};
  name.insert(name.end(), more);
  return name;
}

class BadInputTest : public ServiceTest {
 protected:
  void ExpectStillServing() {
    ASSERT_TRUE(daemon_->running()) << daemon_->Log();
    CommandResult got = Tool(V2c(*daemon_, "snmpget"), {kViewA + ".1.0"});
    EXPECT_NE(got.output.find("INTEGER: -42"), std::string::npos) << got.output << got.errors << daemon_->Log();
  }
};

TEST_F(BadInputTest, MalformedPacketsAreDropped) {
  Start();
  Datagrams socket(daemon_->port());
  Bytes valid = Request(0xA0, ViewA({1, 0}));
  std::vector<Bytes> packets = {
      "",
      Bytes("\x30\x84\x7f\xff\xff\xff\x02\x01\x01", 9),  // a length far beyond the packet
      Bytes("\x30\x80\x30\x80\x30\x80\x30\x80", 8),      // indefinite lengths
      Tlv(0x30, Integer(1) + Tlv(0x04, "public") + Tlv(0xA0, "\x02\x01")),
      Tlv(0x30, Integer(1) + Tlv(0x04, "public") + Tlv(0xA0, Integer(1) + Integer(0) + Integer(0) + Tlv(0x30, Tlv(0x30, Tlv(0x06, ""))))),
      Tlv(0x30, Integer(1) + Tlv(0x04, "public") + Tlv(0xA7, Integer(1))),  // a trap sent to the agent
  };
  for (size_t cut = 1; cut < valid.size(); cut += 3) packets.push_back(valid.substr(0, cut));
  std::mt19937 random(20261222);
  for (int i = 0; i < 200; ++i) {
    Bytes noise(1 + random() % 300, '\0');
    for (char& byte : noise) byte = static_cast<char>(random());
    if (i % 2 == 0) noise[0] = 0x30;  // looks like a message
    packets.push_back(noise);
  }
  for (const Bytes& packet : packets) socket.Send(packet);
  socket.CountReplies(300);
  ExpectStillServing();
}

TEST_F(BadInputTest, HugeIdentifiersAreAnsweredOrRefused) {
  Start();
  // 128 sub-identifiers, the most an identifier may have, through the tools.
  std::string huge = kViewA;
  for (int i = 0; i < 128 - 7; ++i) huge += i % 2 == 0 ? ".1" : ".4294967295";
  CommandResult get = Tool(V2c(*daemon_, "snmpget"), {huge});
  EXPECT_NE(get.output.find("No Such Object"), std::string::npos) << get.output << get.errors;
  CommandResult next = Tool(V2c(*daemon_, "snmpgetnext"), {huge});
  EXPECT_NE(next.output.find(kViewA + ".2.0 = "), std::string::npos) << next.output << next.errors;
  // Longer than any identifier may be, straight onto the wire.
  Datagrams socket(daemon_->port());
  std::vector<std::uint32_t> longer = ViewA({});
  longer.resize(300, 7);
  socket.Send(Request(0xA0, longer));
  socket.Send(Request(0xA1, longer));
  socket.CountReplies(300);
  ExpectStillServing();
}

TEST_F(BadInputTest, BurstOfRequests) {
  Start();
  Datagrams socket(daemon_->port());
  constexpr int kBurst = 2000;
  for (int i = 0; i < kBurst; ++i) socket.Send(Request(i % 2 == 0 ? 0xA0 : 0xA1, ViewA({1, 0}), i % 100 + 1));
  // Some may be dropped by the socket buffer; those that arrive are answered.
  EXPECT_GT(socket.CountReplies(500), 0);
  ExpectStillServing();
}

TEST_F(BadInputTest, BrokenAgentLibrariesAreNamedAndTheOthersServed) {
  std::string garbage = WriteTemporaryFile("libgarbage.so", "this is not a shared library\n");
  std::string missing = prefix_.path() + "/no-such-dir/libmissing.so";
  Start({"--agent", missing, "--agent", garbage, "--agent", ZTQ_FAKE_NOT_AN_AGENT, "--agent",
         ZTQ_FAKE_AGENT_FAILING, "--agent", ZTQ_FAKE_AGENT_A});
  std::string log = daemon_->Log();
  EXPECT_NE(log.find("extension agent " + missing + " not loaded: "), std::string::npos) << log;
  EXPECT_NE(log.find("extension agent " + garbage + " not loaded: "), std::string::npos) << log;
  EXPECT_NE(log.find(std::string("extension agent ") + ZTQ_FAKE_NOT_AN_AGENT +
                     " not loaded: does not export SnmpExtensionInit"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(std::string("extension agent ") + ZTQ_FAKE_AGENT_FAILING +
                     " not loaded: its start-up (SnmpExtensionInit) returned FALSE"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(std::string("loaded extension agent ") + ZTQ_FAKE_AGENT_A + ": view 1.3.6.1.4.1.99990"),
            std::string::npos)
      << log;
  ExpectStillServing();
}

TEST_F(BadInputTest, WithoutAnyAgentItStillStarts) {
  Start({});
  EXPECT_NE(daemon_->Log().find("no extension agent is loaded"), std::string::npos) << daemon_->Log();
  CommandResult walk = Tool(V2c(*daemon_, "snmpwalk"), {".1.3.6.1"});
  EXPECT_EQ(walk.status, 0) << walk.errors;
}

TEST_F(BadInputTest, StopsCleanlyOnInterrupt) {
  Start();
  EXPECT_EQ(daemon_->Stop(SIGINT), 0) << daemon_->Log();
  EXPECT_NE(daemon_->Log().find("stopping"), std::string::npos);
}

TEST_F(BadInputTest, AnAddressInUseIsReported) {
  Start();
  SnmpDaemon second(prefix_.path(), {"--listen", daemon_->address(), "--agent", ZTQ_FAKE_AGENT_A}, false);
  EXPECT_EQ(second.Stop(), 1) << second.Log();
  EXPECT_NE(second.Log().find("cannot listen on " + daemon_->address()), std::string::npos) << second.Log();
  ExpectStillServing();
}

TEST_F(BadInputTest, WrongCommandLine) {
  CommandResult bad = RunCommand({BinaryDir() + "/bin/ztq-snmpd", "--bogus"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.errors.find("unknown option --bogus"), std::string::npos) << bad.errors;
  CommandResult missing = RunCommand({BinaryDir() + "/bin/ztq-snmpd", "-f", "--config", "/no/such/file.conf"});
  EXPECT_EQ(missing.status, 78);  // a configuration error: no restart mends it
  EXPECT_NE(missing.errors.find("/no/such/file.conf"), std::string::npos) << missing.errors;
  CommandResult help = RunCommand({BinaryDir() + "/bin/ztq-snmpd", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--trap2sink"), std::string::npos);
}

}  // namespace
}  // namespace ztq::test
