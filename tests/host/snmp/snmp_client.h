// A manager in the test's own process, on net-snmp's library: one session per
// principal (community or SNMPv3 user, source address, msgMaxSize), requests
// built and answers decoded field by field, so that thousands of them take
// seconds, and two services' answers can be compared exactly.
#pragma once

#include <string>
#include <vector>

namespace ztq::test {

using Name = std::vector<unsigned long>;

// Who asks, and how.
struct Principal {
  std::string label;          // for messages
  long version = 1;           // 0 (SNMPv1), 1 (SNMPv2c) or 3
  std::string community;      // v1, v2c
  std::string user;           // v3
  std::string authKey;        // v3, SHA; empty for noAuthNoPriv
  std::string privKey;        // v3, AES; empty for no privacy
  std::string clientAddress;  // the source, empty for the default
  long msgMaxSize = 0;        // v3: the largest answer it takes (0: the library's default)
  double timeoutSeconds = 2;  // with no retry
};

struct RequestPdu {
  int command = 0;  // SNMP_MSG_GET, SNMP_MSG_GETNEXT, SNMP_MSG_GETBULK or SNMP_MSG_SET
  long nonRepeaters = 0;
  long maxRepetitions = 0;
  std::vector<Name> names;
  std::vector<long> integers;  // SNMP_MSG_SET: the INTEGER each name is set to
};

struct Binding {
  Name name;
  int type = 0;       // the BER tag as received
  std::string value;  // the value's contents as received
};

struct Answer {
  enum Outcome { kAnswered, kTimeout, kError } outcome = kError;
  std::string error;  // kError: the library's reason
  int command = 0;
  long errorStatus = 0;
  long errorIndex = 0;
  std::vector<Binding> bindings;
};

std::string NameText(const Name& name);
// "GETBULK n=1 r=4 .1.3... .1.3..."; and the answer, one binding a line.
std::string RequestText(const RequestPdu& request);
std::string AnswerText(const Answer& answer);

class SnmpClient {
 public:
  // `peer` as net-snmp names it ("udp:127.0.0.1:1161"). On failure valid()
  // is false and error() says why.
  SnmpClient(const std::string& peer, const Principal& principal);
  ~SnmpClient();
  SnmpClient(const SnmpClient&) = delete;
  SnmpClient& operator=(const SnmpClient&) = delete;

  bool valid() const { return session_ != nullptr; }
  const std::string& error() const { return error_; }
  Answer Ask(const RequestPdu& request);

 private:
  void* session_ = nullptr;
  std::string error_;
};

}  // namespace ztq::test
