// The service's encoder of SNMPv1 and SNMPv2c responses against net-snmp's
// snmp_build: the same bytes for every answer it takes, and nothing touched
// for one it leaves to snmp_build.
//
// A failure of the seeded comparison prints the seed, the case's number and
// the answer. To replay: ZTQ_ENCODER_SEED=SEED (and ZTQ_ENCODER_CASES=N).
#include "host/snmp/answer_sender.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace ztq::host {
namespace {

using Bytes = std::vector<u_char>;

struct Binding {
  std::vector<oid> name;
  u_char type = ASN_NULL;
  Bytes value;
  // A value pointer of nullptr, whatever its length says.
  bool noValue = false;
  size_t valueLength = 0;  // of a value with no bytes
};

struct AnswerPdu {
  long version = SNMP_VERSION_2c;
  int command = SNMP_MSG_RESPONSE;
  std::string community = "public";
  bool noCommunity = false;
  // The session's own community, which snmp_build may use in the answer's
  // place (empty: the session has none).
  std::string sessionCommunity;
  long requestId = 1;
  long errorStatus = 0;
  long errorIndex = 0;
  u_long flags = 0;
  std::vector<Binding> bindings;
};

template <typename T>
Bytes BytesOf(const T& value) {
  Bytes out(sizeof(T));
  memcpy(out.data(), &value, sizeof(T));
  return out;
}

Binding Of(std::vector<oid> name, u_char type, Bytes value = {}) { return {std::move(name), type, std::move(value)}; }
Binding Integer(std::vector<oid> name, long value) { return Of(std::move(name), ASN_INTEGER, BytesOf(value)); }
Binding Unsigned(std::vector<oid> name, u_char type, u_long value) {
  return Of(std::move(name), type, BytesOf(value));
}
Binding Counter64(std::vector<oid> name, u_long high, u_long low) {
  struct counter64 value {};
  value.high = high;
  value.low = low;
  return Of(std::move(name), ASN_COUNTER64, BytesOf(value));
}
Binding Identifier(std::vector<oid> name, const std::vector<oid>& value) {
  Bytes bytes(value.size() * sizeof(oid));
  if (!value.empty()) memcpy(bytes.data(), value.data(), bytes.size());
  return Of(std::move(name), ASN_OBJECT_ID, std::move(bytes));
}
Binding Text(std::vector<oid> name, u_char type, size_t length, u_char fill = 'x') {
  return Of(std::move(name), type, Bytes(length, fill));
}

struct PduFree {
  void operator()(netsnmp_pdu* pdu) const { snmp_free_pdu(pdu); }
};
using Pdu = std::unique_ptr<netsnmp_pdu, PduFree>;

// The answer as net-snmp's records hold it, each value in memory of its own
// (or in the binding's own buffer where it fits, as net-snmp keeps it).
Pdu MakePdu(const AnswerPdu& answer) {
  Pdu pdu(snmp_pdu_create(answer.command));
  pdu->version = answer.version;
  pdu->reqid = answer.requestId;
  pdu->errstat = answer.errorStatus;
  pdu->errindex = answer.errorIndex;
  pdu->flags = answer.flags;
  if (answer.noCommunity) {
    pdu->community = nullptr;
    pdu->community_len = answer.community.size();
  } else {
    pdu->community = static_cast<u_char*>(malloc(answer.community.size() + 1));
    memcpy(pdu->community, answer.community.data(), answer.community.size());
    pdu->community_len = answer.community.size();
  }
  netsnmp_variable_list** tail = &pdu->variables;
  for (const Binding& binding : answer.bindings) {
    auto* variable = static_cast<netsnmp_variable_list*>(calloc(1, sizeof(netsnmp_variable_list)));
    snmp_set_var_objid(variable, binding.name.data(), binding.name.size());
    variable->type = binding.type;
    if (binding.noValue) {
      variable->val.string = nullptr;
      variable->val_len = binding.valueLength;
    } else {
      variable->val_len = binding.value.size();
      variable->val.string = binding.value.size() <= sizeof(variable->buf)
                                 ? variable->buf
                                 : static_cast<u_char*>(malloc(binding.value.size()));
      if (!binding.value.empty()) memcpy(variable->val.string, binding.value.data(), binding.value.size());
    }
    *tail = variable;
    tail = &variable->next_variable;
  }
  return pdu;
}

// What an encoding left: its bytes and what it did to the PDU and session.
struct Built {
  bool done = false;
  Bytes bytes;
  long errorStatus = 0;
  long errorIndex = 0;
  u_long flags = 0;
  int snmpErrno = 0;
  int systemErrno = 0;
};

bool operator==(const Built& a, const Built& b) {
  return a.done == b.done && a.bytes == b.bytes && a.errorStatus == b.errorStatus && a.errorIndex == b.errorIndex &&
         a.flags == b.flags && a.snmpErrno == b.snmpErrno && a.systemErrno == b.systemErrno;
}

// A buffer smaller than most answers: both encoders must grow it.
constexpr size_t kFirstBufferLength = 64;

template <typename Encode>
Built Build(const AnswerPdu& answer, Encode encode) {
  Pdu pdu = MakePdu(answer);
  netsnmp_session session;
  snmp_sess_init(&session);
  session.s_snmp_errno = SNMPERR_GENERR;
  session.s_errno = EINTR;
  std::string sessionCommunity = answer.sessionCommunity;
  if (!sessionCommunity.empty()) {
    session.community = reinterpret_cast<u_char*>(sessionCommunity.data());
    session.community_len = sessionCommunity.size();
  }
  size_t bufferLength = kFirstBufferLength;
  auto* buffer = static_cast<u_char*>(malloc(bufferLength));
  Built built;
  built.done = encode(&session, pdu.get(), &buffer, &bufferLength, built.bytes);
  built.errorStatus = pdu->errstat;
  built.errorIndex = pdu->errindex;
  built.flags = pdu->flags;
  built.snmpErrno = session.s_snmp_errno;
  built.systemErrno = session.s_errno;
  free(buffer);
  return built;
}

Built BySnmpBuild(const AnswerPdu& answer) {
  return Build(answer, [](netsnmp_session* session, netsnmp_pdu* pdu, u_char** buffer, size_t* length, Bytes& out) {
    size_t offset = 0;
    if (snmp_build(buffer, length, &offset, session, pdu) != 0) return false;
    out.assign(*buffer + *length - offset, *buffer + *length);
    return true;
  });
}

Built ByEncoder(const AnswerPdu& answer) {
  return Build(answer, [](netsnmp_session* session, netsnmp_pdu* pdu, u_char** buffer, size_t* length, Bytes& out) {
    size_t encoded = 0;
    if (!EncodeResponseAsSnmpBuild(session, pdu, buffer, length, &encoded)) return false;
    out.assign(*buffer, *buffer + encoded);
    return true;
  });
}

std::string Hex(const u_char* data, size_t length, size_t most = 48) {
  std::string out;
  char two[4];
  for (size_t i = 0; i < length && i < most; ++i) {
    snprintf(two, sizeof two, "%02x", data[i]);
    out += (i == 0 ? "" : " ") + std::string(two);
  }
  if (length > most) out += " ... (" + std::to_string(length) + " bytes)";
  return out;
}
std::string Hex(const Bytes& bytes, size_t most = 48) { return Hex(bytes.data(), bytes.size(), most); }

std::string Describe(const AnswerPdu& answer) {
  std::string out = "version " + std::to_string(answer.version) + ", command " + std::to_string(answer.command) +
                    ", community [" +
                    Hex(reinterpret_cast<const u_char*>(answer.community.data()), answer.community.size()) +
                    "], request id " + std::to_string(answer.requestId) + ", error status " +
                    std::to_string(answer.errorStatus) + ", error index " + std::to_string(answer.errorIndex) +
                    ", flags " + std::to_string(answer.flags) + ", " + std::to_string(answer.bindings.size()) +
                    " bindings";
  for (const Binding& binding : answer.bindings) {
    out += "\n  ";
    for (size_t i = 0; i < binding.name.size(); ++i) out += (i == 0 ? "" : ".") + std::to_string(binding.name[i]);
    char type[8];
    snprintf(type, sizeof type, "%02x", binding.type);
    out += " type " + std::string(type) + " [" + Hex(binding.value) + "]";
  }
  return out;
}

// Where two encodings part, with the bytes around it.
std::string Difference(const Built& expected, const Built& actual) {
  size_t at = 0;
  while (at < expected.bytes.size() && at < actual.bytes.size() && expected.bytes[at] == actual.bytes[at]) ++at;
  size_t from = at < 8 ? 0 : at - 8;
  auto around = [&](const Bytes& bytes) {
    return from < bytes.size() ? Hex(bytes.data() + from, bytes.size() - from, 24) : std::string("(ends)");
  };
  return "lengths " + std::to_string(expected.bytes.size()) + " (snmp_build) and " +
         std::to_string(actual.bytes.size()) + ", first difference at byte " + std::to_string(at) +
         "\n  snmp_build from byte " + std::to_string(from) + ": " + around(expected.bytes) + "\n  encoder    from byte " +
         std::to_string(from) + ": " + around(actual.bytes) + "\n  error status " +
         std::to_string(expected.errorStatus) + "/" + std::to_string(actual.errorStatus) + ", error index " +
         std::to_string(expected.errorIndex) + "/" + std::to_string(actual.errorIndex) + ", flags " +
         std::to_string(expected.flags) + "/" + std::to_string(actual.flags) + ", session errors " +
         std::to_string(expected.snmpErrno) + "," + std::to_string(expected.systemErrno) + "/" +
         std::to_string(actual.snmpErrno) + "," + std::to_string(actual.systemErrno);
}

class AnswerEncoderTest : public ::testing::Test {
 protected:
  // As net-snmp's start-up sets it (its default direction, reverse).
  void SetUp() override {
    reverse_ = netsnmp_ds_get_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_REVERSE_ENCODE);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_REVERSE_ENCODE, 1);
  }
  void TearDown() override { netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_REVERSE_ENCODE, reverse_); }

 private:
  int reverse_ = 0;
};

// Under the enterprise number kept for documentation.
const std::vector<oid> kName = {1, 3, 6, 1, 4, 1, 32473, 1, 0};

// Answers whose every byte is known, each also held to snmp_build.
TEST_F(AnswerEncoderTest, EncodesTheFormsAtTheirEdges) {
  struct Case {
    const char* label;
    AnswerPdu answer;
    const char* hex;  // the whole message
  };
  auto with = [](std::vector<Binding> bindings, long version = SNMP_VERSION_2c) {
    AnswerPdu answer;
    answer.version = version;
    answer.community = "p";
    answer.bindings = std::move(bindings);
    return answer;
  };
  AnswerPdu extremes = with({});
  extremes.requestId = INT32_MIN;
  extremes.errorStatus = SNMP_DEFAULT_ERRSTAT;
  extremes.errorIndex = INT32_MAX;
  const Case cases[] = {
      {"no bindings", with({}), "30 13 02 01 01 04 01 70 a2 0b 02 01 01 02 01 00 02 01 00 30 00"},
      {"SNMPv1", with({}, SNMP_VERSION_1), "30 13 02 01 00 04 01 70 a2 0b 02 01 01 02 01 00 02 01 00 30 00"},
      {"request id, error status and index at their extremes (a defaulted status is 0)", extremes,
       "30 19 02 01 01 04 01 70 a2 11 02 04 80 00 00 00 02 01 00 02 04 7f ff ff ff 30 00"},
      {"integers 128 and -129", with({Integer({1, 3}, 128), Integer({1, 3}, -129)}),
       "30 25 02 01 01 04 01 70 a2 1d 02 01 01 02 01 00 02 01 00 30 12 30 07 06 01 2b 02 02 00 80 "
       "30 07 06 01 2b 02 02 ff 7f"},
      {"a gauge of 2^32 - 1 and a counter of 0", with({Unsigned({1, 3}, ASN_GAUGE, 0xFFFFFFFFul),
                                                       Unsigned({1, 3}, ASN_COUNTER, 0)}),
       "30 27 02 01 01 04 01 70 a2 1f 02 01 01 02 01 00 02 01 00 30 14 30 0a 06 01 2b 42 05 00 ff ff ff ff "
       "30 06 06 01 2b 41 01 00"},
      {"Counter64 with a high half: the low half in four bytes", with({Counter64({1, 3}, 1, 0)}),
       "30 1f 02 01 01 04 01 70 a2 17 02 01 01 02 01 00 02 01 00 30 0c 30 0a 06 01 2b 46 05 01 00 00 00 00"},
      {"Counter64 of 2^64 - 1", with({Counter64({1, 3}, 0xFFFFFFFFul, 0xFFFFFFFFul)}),
       "30 23 02 01 01 04 01 70 a2 1b 02 01 01 02 01 00 02 01 00 30 10 30 0e 06 01 2b 46 09 00 ff ff ff ff ff ff ff ff"},
      {"the first two arcs of 2.(2^32 - 1) in one sub-identifier", with({Of({2, 0xFFFFFFFFul}, ASN_NULL)}),
       "30 1e 02 01 01 04 01 70 a2 16 02 01 01 02 01 00 02 01 00 30 0b 30 09 06 05 90 80 80 80 4f 05 00"},
      {"a sub-identifier of 2^32 - 1 and of 128, in an identifier value",
       with({Identifier({0, 39}, {1, 3, 0xFFFFFFFFul, 128})}),
       "30 22 02 01 01 04 01 70 a2 1a 02 01 01 02 01 00 02 01 00 30 0f 30 0d 06 01 27 06 08 2b 8f ff ff ff 7f 81 00"},
      {"the three exceptions", with({Of({1, 3}, SNMP_NOSUCHOBJECT), Of({1, 3}, SNMP_NOSUCHINSTANCE),
                                     Of({1, 3}, SNMP_ENDOFMIBVIEW)}),
       "30 28 02 01 01 04 01 70 a2 20 02 01 01 02 01 00 02 01 00 30 15 30 05 06 01 2b 80 00 30 05 06 01 2b 81 00 "
       "30 05 06 01 2b 82 00"},
      {"an IpAddress and an empty Opaque", with({Of({1, 3}, ASN_IPADDRESS, {127, 0, 0, 1}), Of({1, 3}, ASN_OPAQUE)}),
       "30 25 02 01 01 04 01 70 a2 1d 02 01 01 02 01 00 02 01 00 30 12 30 09 06 01 2b 40 04 7f 00 00 01 "
       "30 05 06 01 2b 44 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Built encoded = ByEncoder(c.answer);
    ASSERT_TRUE(encoded.done);
    EXPECT_EQ(Hex(encoded.bytes, 1000), c.hex);
    Built reference = BySnmpBuild(c.answer);
    EXPECT_TRUE(reference == encoded) << Difference(reference, encoded);
  }
}

// The length forms at 127/128, 255/256 and 65535/65536 bytes, in a value, a
// binding, the list of bindings, the PDU and the message: each of them is
// at most 60 bytes longer than the value, so a value from 64 bytes short of
// a boundary to one past it takes every one of them across it.
TEST_F(AnswerEncoderTest, EncodesEveryLengthFormAtItsBoundary) {
  struct Case {
    size_t boundary;
    const char* header;  // of a value of that length
  } cases[] = {{127, "04 7f"}, {128, "04 81 80"}, {255, "04 81 ff"}, {256, "04 82 01 00"},
               {65535, "04 82 ff ff"}, {65536, "04 83 01 00 00"}};
  for (const Case& c : cases) {
    for (size_t length = c.boundary - 64; length <= c.boundary + 1; ++length) {
      AnswerPdu answer;
      answer.bindings = {Text(kName, ASN_OCTET_STR, length)};
      SCOPED_TRACE(std::to_string(length) + " bytes");
      Built encoded = ByEncoder(answer);
      ASSERT_TRUE(encoded.done);
      Built reference = BySnmpBuild(answer);
      ASSERT_TRUE(reference == encoded) << Difference(reference, encoded);
      if (length == c.boundary) {
        std::string header = Hex(encoded.bytes, 64);
        EXPECT_NE(header.find("2b 06 01 04 01 81 fd 59 01 00 " + std::string(c.header)), std::string::npos) << header;
      }
    }
  }
}

// A seeded stream of answers of every value type, with numbers, lengths and
// sub-identifiers at their edges.
class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  AnswerPdu Next() {
    AnswerPdu answer;
    answer.version = Chance(2) ? SNMP_VERSION_1 : SNMP_VERSION_2c;
    answer.community = Community();
    if (Chance(3)) answer.sessionCommunity = "session";
    answer.requestId = Signed32();
    answer.errorStatus = Chance(8) ? SNMP_DEFAULT_ERRSTAT : Signed32();
    answer.errorIndex = Chance(8) ? SNMP_DEFAULT_ERRINDEX : Signed32();
    size_t count = Chance(20) ? Below(400) : Chance(3) ? Below(4) : Below(40);
    for (size_t i = 0; i < count; ++i) answer.bindings.push_back(AnyBinding());
    return answer;
  }

 private:
  bool Chance(unsigned oneIn) { return Below(oneIn) == 0; }
  size_t Below(size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(random_); }
  template <typename T>
  T Pick(std::initializer_list<T> values) {
    return values.begin()[Below(values.size())];
  }

  // A length at an edge of a length form, or a short one.
  size_t Length() {
    if (Chance(3)) return Below(12);
    if (Chance(200)) return Pick<size_t>({65534, 65535, 65536, 65537});
    return Pick<size_t>({126, 127, 128, 129, 254, 255, 256, 257}) - Below(3);
  }

  std::string Community() {
    size_t length = Chance(4) ? Pick<size_t>({0, 1, 6, 127, 128, 255, 256, 300}) : Below(40);
    std::string text(length, '\0');
    for (char& c : text) c = static_cast<char>(Below(256));
    return text;
  }

  long Signed32() {
    if (Chance(2))
      return Pick<long>({INT32_MIN, INT32_MIN + 1, INT32_MAX, INT32_MAX - 1, 0, -1, 1, 127, 128, -128, -129, 255, 256,
                         32767, 32768, -32768, -32769, 0x7FFFFF, 0x800000, -0x800000, -0x800001});
    return static_cast<int32_t>(random_());
  }

  u_long Unsigned32() {
    if (Chance(2))
      return Pick<u_long>({0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x7FFFFF, 0x800000,
                           0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF});
    return static_cast<uint32_t>(random_() >> Below(32));
  }

  oid SubIdentifier() {
    if (Chance(2))
      return Pick<oid>({0, 1, 127, 128, 16383, 16384, 0x1FFFFF, 0x200000, 0xFFFFFFF, 0x10000000, 0xFFFFFFFF});
    return Chance(2) ? Below(300) : static_cast<uint32_t>(random_());
  }

  // An identifier snmp_build encodes as usual: at least two sub-identifiers,
  // a first of 0 to 2, a second below 40 unless the first is 2.
  std::vector<oid> AnyIdentifier() {
    size_t length = Chance(30) ? 2 + Below(200) : 2 + Below(16);
    std::vector<oid> identifier(length);
    identifier[0] = Below(3);
    identifier[1] = identifier[0] == 2 ? SubIdentifier() : Below(40);
    for (size_t i = 2; i < length; ++i) identifier[i] = SubIdentifier();
    return identifier;
  }

  Binding AnyBinding() {
    std::vector<oid> name = Chance(3) ? std::vector<oid>{1, 3, 6, 1, 4, 1, 32473, Below(20), Below(5), Below(300)}
                                      : AnyIdentifier();
    switch (Below(16)) {
      case 0:
      case 1:
        return Integer(name, Signed32());
      case 2:
        return Unsigned(name, ASN_GAUGE, Unsigned32());
      case 3:
        return Unsigned(name, ASN_COUNTER, Unsigned32());
      case 4:
        return Unsigned(name, ASN_TIMETICKS, Unsigned32());
      case 5:
        return Unsigned(name, ASN_UINTEGER, Unsigned32());
      case 6:
        return Counter64(name, Chance(3) ? 0 : Unsigned32(), Unsigned32());
      case 7:
      case 8: {
        Binding text = Text(name, ASN_OCTET_STR, Length());
        for (u_char& byte : text.value) byte = static_cast<u_char>(Below(256));
        return text;
      }
      case 9:
        return Text(name, ASN_IPADDRESS, Chance(8) ? Below(9) : 4, static_cast<u_char>(Below(256)));
      case 10:
        return Text(name, Pick<u_char>({ASN_OPAQUE, ASN_NSAP, ASN_BIT_STR}), Length(), static_cast<u_char>(Below(256)));
      case 11:
        return Identifier(name, AnyIdentifier());
      case 12:
        return Of(name, ASN_NULL);
      default:
        return Of(name, Pick<u_char>({SNMP_NOSUCHOBJECT, SNMP_NOSUCHINSTANCE, SNMP_ENDOFMIBVIEW}));
    }
  }

  std::mt19937 random_;
};

unsigned FromEnvironment(const char* name, unsigned otherwise) {
  const char* text = getenv(name);
  return text != nullptr && *text != '\0' ? static_cast<unsigned>(strtoul(text, nullptr, 10)) : otherwise;
}

TEST_F(AnswerEncoderTest, EncodesSeededAnswersAsSnmpBuildDoes) {
  unsigned seed = FromEnvironment("ZTQ_ENCODER_SEED", 20270105);
  unsigned cases = FromEnvironment("ZTQ_ENCODER_CASES", 10000);
  std::string replay = "seed " + std::to_string(seed) + " (ZTQ_ENCODER_SEED=" + std::to_string(seed) + ")";
  printf("%s, %u answers\n", replay.c_str(), cases);
  Generator generator(seed);
  for (unsigned number = 1; number <= cases; ++number) {
    AnswerPdu answer = generator.Next();
    Built reference = BySnmpBuild(answer);
    ASSERT_TRUE(reference.done) << replay << ", answer " << number << ": snmp_build failed\n" << Describe(answer);
    Built encoded = ByEncoder(answer);
    ASSERT_TRUE(encoded.done) << replay << ", answer " << number << " was left to snmp_build\n" << Describe(answer);
    ASSERT_TRUE(reference == encoded) << replay << ", answer " << number << ": " << Difference(reference, encoded)
                                      << "\n"
                                      << Describe(answer);
  }
}

// What the encoder leaves to snmp_build, untouched: the PDU and the session
// as they were (the buffer is snmp_build's to write again).
TEST_F(AnswerEncoderTest, LeavesToSnmpBuildWhatItDoesNotEncodeAlike) {
  auto with = [](std::vector<Binding> bindings) {
    AnswerPdu answer;
    answer.errorStatus = SNMP_DEFAULT_ERRSTAT;
    answer.bindings = std::move(bindings);
    return answer;
  };
  auto changed = [&](auto change) {
    AnswerPdu answer = with({Integer(kName, 1)});
    change(answer);
    return answer;
  };
  Binding noBytes = Of(kName, ASN_OCTET_STR);
  noBytes.noValue = true;
  noBytes.valueLength = 3;
  struct counter64 huge {};
  huge.low = 0x100000000ul;
  struct Case {
    const char* label;
    AnswerPdu answer;
  } cases[] = {
      {"SNMPv3", changed([](AnswerPdu& a) { a.version = SNMP_VERSION_3; })},
      {"a version net-snmp does not know", changed([](AnswerPdu& a) { a.version = 7; })},
      {"a GET", changed([](AnswerPdu& a) { a.command = SNMP_MSG_GET; })},
      {"an SNMPv2 trap", changed([](AnswerPdu& a) { a.command = SNMP_MSG_TRAP2; })},
      {"forward encoding asked for", changed([](AnswerPdu& a) { a.flags = UCD_MSG_FLAG_FORWARD_ENCODE; })},
      {"a GETBULK answer net-snmp may cut short", changed([](AnswerPdu& a) { a.flags = UCD_MSG_FLAG_BULK_TOOBIG; })},
      {"a request id beyond 32 bits", changed([](AnswerPdu& a) { a.requestId = long{INT32_MAX} + 1; })},
      {"an error index below -2^31", changed([](AnswerPdu& a) { a.errorIndex = long{INT32_MIN} - 1; })},
      {"an error status beyond 32 bits", changed([](AnswerPdu& a) { a.errorStatus = 1l << 40; })},
      {"a community with no bytes", changed([](AnswerPdu& a) { a.noCommunity = true; })},
      {"an integer beyond 32 bits", with({Integer(kName, long{INT32_MAX} + 1)})},
      {"an integer below -2^31", with({Integer(kName, long{INT32_MIN} - 1)})},
      {"an integer of four bytes", with({Of(kName, ASN_INTEGER, BytesOf(int32_t{5}))})},
      {"a gauge of 2^32", with({Unsigned(kName, ASN_GAUGE, 0x100000000ul)})},
      {"a time of 2^63", with({Unsigned(kName, ASN_TIMETICKS, 1ul << 63)})},
      {"a Counter64 half beyond 32 bits", with({Of(kName, ASN_COUNTER64, BytesOf(huge))})},
      {"a Counter64 of eight bytes", with({Of(kName, ASN_COUNTER64, BytesOf(uint64_t{5}))})},
      {"an identifier value with a first sub-identifier of 3", with({Identifier(kName, {3, 1})})},
      {"an identifier value 1.40", with({Identifier(kName, {1, 40})})},
      {"an identifier value of one sub-identifier", with({Identifier(kName, {1})})},
      {"an empty identifier value", with({Identifier(kName, {})})},
      {"an identifier value with a sub-identifier of 2^32", with({Identifier(kName, {1, 3, 0x100000000ul})})},
      {"a name of one sub-identifier", with({Integer({1}, 1)})},
      {"a name 0.40", with({Integer({0, 40}, 1)})},
      {"a name with a sub-identifier of 2^32", with({Integer({1, 3, 6, 0x100000000ul}, 1)})},
      {"a name 2.2^32", with({Integer({2, 0x100000000ul}, 1)})},
      {"a boolean", with({Of(kName, ASN_BOOLEAN, BytesOf(1l))})},
      {"an Opaque float", with({Of(kName, ASN_OPAQUE_FLOAT, BytesOf(1.5f))})},
      {"an Opaque double", with({Of(kName, ASN_OPAQUE_DOUBLE, BytesOf(1.5))})},
      {"an Opaque Counter64", with({Of(kName, ASN_OPAQUE_COUNTER64, BytesOf(huge))})},
      {"an Opaque signed 64-bit integer", with({Of(kName, ASN_OPAQUE_I64, BytesOf(huge))})},
      {"an Opaque unsigned 64-bit integer", with({Of(kName, ASN_OPAQUE_U64, BytesOf(huge))})},
      {"an unknown type", with({Of(kName, 0x4F, {1})})},
      {"a text with a length and no bytes", with({noBytes})},
      {"one such binding after a good one", with({Integer(kName, 1), Identifier(kName, {3, 1})})},
      {"a sub-identifier of 2^32 in the last name of two", with({Integer(kName, 1), Integer({1, 3, 0x100000000ul}, 1)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Pdu pdu = MakePdu(c.answer);
    netsnmp_session session;
    snmp_sess_init(&session);
    session.s_snmp_errno = SNMPERR_GENERR;
    session.s_errno = EINTR;
    u_char* buffer = nullptr;
    size_t bufferLength = 0;
    size_t length = 12345;
    EXPECT_FALSE(EncodeResponseAsSnmpBuild(&session, pdu.get(), &buffer, &bufferLength, &length));
    EXPECT_EQ(length, 12345u);
    EXPECT_EQ(pdu->errstat, c.answer.errorStatus);
    EXPECT_EQ(pdu->errindex, c.answer.errorIndex);
    EXPECT_EQ(pdu->flags, c.answer.flags);
    EXPECT_EQ(session.s_snmp_errno, SNMPERR_GENERR);
    EXPECT_EQ(session.s_errno, EINTR);
    free(buffer);
  }
}

// net-snmp's forward encoding (its setting) and its debugging dump of the
// encoding (which the encoder would not write) stay snmp_build's.
TEST_F(AnswerEncoderTest, LeavesForwardEncodingAndDebuggingToSnmpBuild) {
  AnswerPdu answer;
  answer.bindings = {Integer(kName, 1)};
  ASSERT_TRUE(ByEncoder(answer).done);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_REVERSE_ENCODE, 0);
  EXPECT_FALSE(ByEncoder(answer).done);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_REVERSE_ENCODE, 1);
  int debugging = snmp_get_do_debugging();
  snmp_set_do_debugging(1);
  EXPECT_FALSE(ByEncoder(answer).done);
  snmp_set_do_debugging(debugging);
  EXPECT_TRUE(ByEncoder(answer).done);
}

// The buffer grows as the answer needs, from none at all, and is never
// shrunk.
TEST_F(AnswerEncoderTest, GrowsTheBufferAndKeepsALargerOne) {
  AnswerPdu answer;
  answer.bindings = {Text(kName, ASN_OCTET_STR, 3000)};
  Pdu pdu = MakePdu(answer);
  netsnmp_session session;
  snmp_sess_init(&session);
  u_char* buffer = nullptr;
  size_t bufferLength = 0;
  size_t length = 0;
  ASSERT_TRUE(EncodeResponseAsSnmpBuild(&session, pdu.get(), &buffer, &bufferLength, &length));
  EXPECT_GE(bufferLength, length);
  Bytes first(buffer, buffer + length);
  EXPECT_EQ(BySnmpBuild(answer).bytes, first);
  const size_t grown = bufferLength;
  answer.bindings = {Integer(kName, 1)};
  Pdu small = MakePdu(answer);
  ASSERT_TRUE(EncodeResponseAsSnmpBuild(&session, small.get(), &buffer, &bufferLength, &length));
  EXPECT_EQ(bufferLength, grown);
  EXPECT_EQ(Bytes(buffer, buffer + length), BySnmpBuild(answer).bytes);
  free(buffer);
}

}  // namespace
}  // namespace ztq::host
