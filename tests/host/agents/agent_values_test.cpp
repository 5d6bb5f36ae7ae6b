// What the service copies out of the agent's records, and what it frees.
#include "host/agents/agent_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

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

// Names order as their sub-identifiers do, one by one (std's
// lexicographical order), and one begins another as std::equal says: over
// seeded pairs that share beginnings of every length, differ in one
// sub-identifier (by one, or in its high bits) or in length.
TEST(AgentTypesTest, NamesCompareAsTheirSubIdentifiersDo) {
  const char* chosen = std::getenv("ZTQ_NAME_ORDER_SEED");
  unsigned seed = chosen != nullptr ? static_cast<unsigned>(std::stoul(chosen)) : 8191;
  SCOPED_TRACE("seed " + std::to_string(seed) + " (ZTQ_NAME_ORDER_SEED)");
  std::mt19937 random(seed);
  auto pick = [&](unsigned below) { return std::uniform_int_distribution<unsigned>(0, below - 1)(random); };
  for (int i = 0; i < 50000; ++i) {
    SubIds a(pick(30));
    for (auto& id : a) id = pick(4) == 0 ? 0xFFFFFFFFu - pick(3) : pick(5);
    SubIds b(a.begin(), a.begin() + static_cast<long>(pick(static_cast<unsigned>(a.size()) + 1)));
    if (!b.empty() && pick(2) == 0) {
      std::uint32_t& changed = b[pick(static_cast<unsigned>(b.size()))];
      changed = pick(2) == 0 ? changed + (pick(2) == 0 ? 1u : 0xFFFFFFFFu) : changed ^ 0x80000000u;
    }
    while (pick(3) == 0) b.push_back(pick(5));
    if (pick(2) == 0) std::swap(a, b);
    NameView x{a.data(), a.size()};
    NameView y{b.data(), b.size()};
    int expected = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end())   ? -1
                   : std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end()) ? 1
                                                                                          : 0;
    int compared = CompareNames(x, y);
    ASSERT_EQ(compared < 0 ? -1 : compared > 0 ? 1 : 0, expected) << OidText(a) << " against " << OidText(b);
    bool begins = a.size() >= b.size() && std::equal(b.begin(), b.end(), a.begin());
    ASSERT_EQ(HasPrefix(x, y), begins) << OidText(a) << " beginning with " << OidText(b);
  }
}

}  // namespace
}  // namespace ztq::host
