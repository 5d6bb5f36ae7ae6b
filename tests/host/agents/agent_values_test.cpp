// What the service copies out of the agent's records, and what it frees.
#include "host/agents/agent_values.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ztq::host {
namespace {

AsnAny StringValue(BYTE type, const char* bytes, UINT length, bool onHeap) {
  AsnAny any{};
  any.asnType = type;
  if (onHeap) {
    any.asnValue.string.stream = static_cast<BYTE*>(GlobalAlloc(GPTR, length));
    std::memcpy(any.asnValue.string.stream, bytes, length);
  } else {
    any.asnValue.string.stream = reinterpret_cast<BYTE*>(const_cast<char*>(bytes));
  }
  any.asnValue.string.length = length;
  any.asnValue.string.dynamic = onHeap ? TRUE : FALSE;
  return any;
}

TEST(AgentValuesTest, EveryTypeIsClassified) {
  struct Case {
    BYTE type;
    ValueKind kind;
  } cases[] = {
      {ASN_INTEGER, ValueKind::Integer},           {ASN_NULL, ValueKind::Null},
      {ASN_COUNTER32, ValueKind::Counter32},       {ASN_GAUGE32, ValueKind::Gauge32},
      {ASN_UNSIGNED32, ValueKind::Gauge32},        {ASN_TIMETICKS, ValueKind::TimeTicks},
      {ASN_COUNTER64, ValueKind::Counter64},       {SNMP_EXCEPTION_NOSUCHOBJECT, ValueKind::NoSuchObject},
      {SNMP_EXCEPTION_NOSUCHINSTANCE, ValueKind::NoSuchInstance},
      {SNMP_EXCEPTION_ENDOFMIBVIEW, ValueKind::EndOfMibView},
      {ASN_SEQUENCE, ValueKind::Unsupported},      {0x99, ValueKind::Unsupported},
  };
  for (const Case& c : cases) {
    AsnAny any{};
    any.asnType = c.type;
    EXPECT_EQ(CopyAgentValue(any).kind, c.kind) << int(c.type);
  }
}

TEST(AgentValuesTest, NumbersKeepTheirSignAndWidth) {
  AsnAny any{};
  any.asnType = ASN_INTEGER;
  any.asnValue.number = -5;
  EXPECT_EQ(CopyAgentValue(any).number, -5);
  any.asnType = ASN_COUNTER32;
  any.asnValue.counter = 0xFFFFFFFFu;
  EXPECT_EQ(CopyAgentValue(any).number, 0xFFFFFFFFll);
  any.asnType = ASN_COUNTER64;
  any.asnValue.counter64.QuadPart = 0x123456789ull;
  EXPECT_EQ(CopyAgentValue(any).counter64, 0x123456789ull);
}

TEST(AgentValuesTest, StringsAreCopiedAndOnlyDynamicStreamsFreed) {
  static const char kConstant[] = "constant";
  AsnAny borrowed = StringValue(ASN_OCTETSTRING, kConstant, 8, false);
  EXPECT_EQ(CopyAgentValue(borrowed).bytes, "constant");
  FreeAgentValue(borrowed);  // not the agent's heap: must not be freed
  AsnAny owned = StringValue(ASN_OPAQUE, "\x00\x01\x02", 3, true);
  Value copy = CopyAgentValue(owned);
  EXPECT_EQ(copy.kind, ValueKind::Opaque);
  EXPECT_EQ(copy.bytes, std::string("\x00\x01\x02", 3));
  FreeAgentValue(owned);
  EXPECT_EQ(owned.asnValue.string.stream, nullptr);
}

// A freed record is asked with again (a walk goes on from it): an agent that
// sets the type and not the number must read zero, not the last answer's.
TEST(AgentValuesTest, AFreedValueKeepsNothingOfTheOldOne) {
  struct Case {
    BYTE type;
    bool string;
  };
  for (Case c : {Case{ASN_INTEGER, false}, Case{ASN_COUNTER32, false}, Case{ASN_COUNTER64, false},
                 Case{ASN_OCTETSTRING, true}, Case{ASN_OPAQUE, true}}) {
    AsnAny value{};
    if (c.string) {
      value = StringValue(c.type, "abc", 3, true);
    } else {
      value.asnType = c.type;
      value.asnValue.counter64.QuadPart = 0x0123456789ABCDEFull;
    }
    FreeAgentValue(value);
    EXPECT_EQ(value.asnType, ASN_NULL);
    EXPECT_EQ(value.asnValue.counter64.QuadPart, 0u) << "type " << int(c.type);
    EXPECT_EQ(value.asnValue.string.stream, nullptr) << "type " << int(c.type);
    EXPECT_EQ(value.asnValue.string.length, 0u) << "type " << int(c.type);
    value.asnType = ASN_INTEGER;
    EXPECT_EQ(CopyAgentValue(value).number, 0) << "type " << int(c.type);
  }
}

TEST(AgentValuesTest, ValuesThatCannotBeReadOrSentAreUnsupported) {
  AsnAny shortAddress = StringValue(ASN_IPADDRESS, "\x0a\x00\x00", 3, true);
  EXPECT_EQ(CopyAgentValue(shortAddress).kind, ValueKind::Unsupported);
  FreeAgentValue(shortAddress);
  AsnAny address = StringValue(ASN_IPADDRESS, "\x0a\x00\x00\x01", 4, true);
  EXPECT_EQ(CopyAgentValue(address).kind, ValueKind::IpAddress);
  FreeAgentValue(address);
  AsnAny missingStream{};
  missingStream.asnType = ASN_OCTETSTRING;
  missingStream.asnValue.string.length = 10;
  EXPECT_EQ(CopyAgentValue(missingStream).kind, ValueKind::Unsupported);
  AsnAny missingIds{};
  missingIds.asnType = ASN_OBJECTIDENTIFIER;
  missingIds.asnValue.object.idLength = 4;
  EXPECT_EQ(CopyAgentValue(missingIds).kind, ValueKind::Unsupported);
}

TEST(AgentValuesTest, IdentifiersRoundTripThroughTheGlobalHeap) {
  SubIds ids = {1, 3, 6, 1, 4, 1, 4294967295u};
  AsnObjectIdentifier oid{};
  ASSERT_TRUE(MakeAgentOid(ids, oid));
  EXPECT_EQ(oid.idLength, 7u);
  EXPECT_EQ(GlobalSize(oid.ids), 7 * sizeof(UINT));
  EXPECT_EQ(CopyAgentOid(oid), ids);
  RFC1157VarBind bind{oid, {}};
  bind.value.asnType = ASN_OBJECTIDENTIFIER;
  ASSERT_TRUE(MakeAgentOid({1, 3}, bind.value.asnValue.object));
  FreeAgentVarBind(bind);
  EXPECT_EQ(bind.name.ids, nullptr);
  EXPECT_EQ(bind.value.asnType, ASN_NULL);
  AsnObjectIdentifier empty{};
  ASSERT_TRUE(MakeAgentOid(SubIds{}, empty));
  EXPECT_EQ(empty.ids, nullptr);
}

}  // namespace
}  // namespace ztq::host
