// The service's values in net-snmp's form.
#include "host/snmp/netsnmp_values.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ztq::host {
namespace {

template <typename T>
T As(const NetSnmpValue& value) {
  T out{};
  EXPECT_EQ(value.bytes.size(), sizeof(T));
  std::memcpy(&out, value.bytes.data(), sizeof(T));
  return out;
}

TEST(NetSnmpValuesTest, NumbersTakeNetSnmpsWidths) {
  Value integer{ValueKind::Integer, 2, -7, 0, "", {}};
  std::optional<NetSnmpValue> out = ToNetSnmpValue(integer);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->type, ASN_INTEGER);
  EXPECT_EQ(As<long>(*out), -7);
  Value gauge{ValueKind::Gauge32, 0x42, 0xFFFFFFFFll, 0, "", {}};
  out = ToNetSnmpValue(gauge);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->type, ASN_GAUGE);
  EXPECT_EQ(As<u_long>(*out), 0xFFFFFFFFul);
  Value big{ValueKind::Counter64, 0x46, 0, 0x0000000500000007ull, "", {}};
  out = ToNetSnmpValue(big);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->type, ASN_COUNTER64);
  struct counter64 c = As<struct counter64>(*out);
  EXPECT_EQ(c.high, 5ul);
  EXPECT_EQ(c.low, 7ul);
}

TEST(NetSnmpValuesTest, IdentifierValues) {
  Value empty{ValueKind::ObjectId, 6, 0, 0, "", {}};
  std::optional<NetSnmpValue> out = ToNetSnmpValue(empty);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->bytes.size(), 2 * sizeof(oid));  // 0.0
  Value tooLong{ValueKind::ObjectId, 6, 0, 0, "", SubIds(MAX_OID_LEN + 1, 1)};
  EXPECT_FALSE(ToNetSnmpValue(tooLong));
  EXPECT_FALSE(FromNetSnmpOid(std::vector<oid>{1, 0x100000000ul}.data(), 2));
  std::vector<oid> name = {1, 3, 0xFFFFFFFFul};
  EXPECT_EQ(FromNetSnmpOid(name.data(), name.size()), (SubIds{1, 3, 0xFFFFFFFFu}));
}

TEST(NetSnmpValuesTest, ExceptionsAndUnsupportedValuesAreNotValues) {
  for (ValueKind kind : {ValueKind::NoSuchObject, ValueKind::NoSuchInstance, ValueKind::EndOfMibView,
                         ValueKind::Unsupported})
    EXPECT_FALSE(ToNetSnmpValue(Value{kind, 0, 0, 0, "", {}}));
  EXPECT_FALSE(ToNetSnmpValue(Value{ValueKind::IpAddress, 0x40, 0, 0, "abc", {}}));
}

}  // namespace
}  // namespace ztq::host
