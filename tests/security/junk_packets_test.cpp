// Junk datagrams against ztq-snmpd: each is counted in the standard snmp
// group, the log reports them at a bounded rate, and requests are answered
// throughout.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "host/daemon/log_rate_limit.h"
#include "tests/host/service_fixture.h"

namespace ztq::test {
namespace {

constexpr int kJunk = 3000;
const std::string kSnmpInPkts = ".1.3.6.1.2.1.11.1.0";
const std::string kSnmpInAsnParseErrs = ".1.3.6.1.2.1.11.6.0";

std::string Tlv(unsigned char tag, const std::string& content) {
  return std::string(1, static_cast<char>(tag)) + static_cast<char>(content.size()) + content;
}

// A v2c message whose PDU tag names no PDU: net-snmp logs "Bad PDU type
// received" for each.
std::string BadPduType(unsigned char tag) {
  std::string integer0 = Tlv(0x02, std::string(1, '\0'));
  std::string pdu = Tlv(tag, Tlv(0x02, "\x01") + integer0 + integer0 + Tlv(0x30, ""));
  return Tlv(0x30, Tlv(0x02, "\x01") + Tlv(0x04, "public") + pdu);
}

long Counter(const SnmpDaemon& daemon, const std::string& name) {
  std::vector<std::string> command = V2c(daemon, "snmpget");
  command.push_back(name);
  std::vector<WalkLine> lines = ParseVarBindLines(RunCommand(command).output);
  if (lines.size() != 1 || lines[0].value.rfind("Counter32: ", 0) != 0) return -1;
  return std::stol(lines[0].value.substr(11));
}

class JunkPacketsTest : public ServiceTest {};

TEST_F(JunkPacketsTest, JunkIsCountedAndLoggedAtABoundedRate) {
  Start();
  long parseErrorsBefore = Counter(*daemon_, kSnmpInAsnParseErrs);
  ASSERT_GE(parseErrorsBefore, 0) << daemon_->Log();

  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(daemon_->port()));
  std::mt19937 random(24);
  for (int i = 0; i < kJunk; ++i) {
    std::string datagram = BadPduType(static_cast<unsigned char>(0xA9 + i % 5));
    if (i % 2 == 1) {  // and bytes of no meaning at all
      datagram.assign(1 + random() % 80, '\0');
      for (char& c : datagram) c = static_cast<char>(random());
    }
    sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // A pause now and then, so that the datagrams reach the service rather
    // than overflow its socket's buffer.
    if (i % 200 == 199) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  close(fd);

  // Answered throughout, and counted: a parse error for each bad PDU.
  CommandResult got = Tool(V2c(*daemon_, "snmpget"), {kViewA + ".1.0"});
  EXPECT_NE(got.output.find("INTEGER: -42"), std::string::npos) << got.output << daemon_->Log();
  long parseErrors = Counter(*daemon_, kSnmpInAsnParseErrs) - parseErrorsBefore;
  EXPECT_GE(parseErrors, kJunk / 4) << daemon_->Log();
  EXPECT_GT(Counter(*daemon_, kSnmpInPkts), 0);

  std::string log = daemon_->Log();
  int logged = Occurrences(log, "Bad PDU type received");
  EXPECT_GE(logged, 1) << log;
  EXPECT_LE(logged, ztq::host::LogRateLimiter::kBurst) << log;
}

}  // namespace
}  // namespace ztq::test
