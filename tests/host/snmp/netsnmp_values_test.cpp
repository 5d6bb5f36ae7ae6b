// The service's values in net-snmp's form.
#include "host/snmp/netsnmp_values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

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

// A seeded stream of names and values of every kind, with lengths around
// the variable's own buffer and MAX_OID_LEN, numbers past 32 bits: filled
// into an emptied variable directly and through net-snmp's setters, each
// binding must come out alike.
class FreshVariables {
 public:
  explicit FreshVariables(unsigned seed) : random_(seed) {}

  // The name and value of the next case, into storage kept until the next.
  void Next(NameView& name, ValueView& value) {
    static constexpr size_t kNameLengths[] = {0, 1, 3, 4, 5, 17, 127, 128, 129};
    nameIds_ = Ids(Pick(3) == 0 ? kNameLengths[Pick(9)] : Pick(40));
    name = {nameIds_.data(), nameIds_.size()};
    value = ValueView();
    value.kind = static_cast<ValueKind>(Pick(static_cast<int>(ValueKind::Unsupported) + 1));
    value.rawType = static_cast<std::uint8_t>(Pick(256));
    std::int64_t numbers[] = {0, -1, 1, INT32_MIN, INT32_MAX, 0xFFFFFFFFll, 0x100000000ll, -0x100000000ll,
                              static_cast<std::int64_t>(random_())};
    value.number = numbers[Pick(9)];
    value.counter64 = (static_cast<std::uint64_t>(random_()) << 32) | random_();
    static constexpr size_t kByteLengths[] = {0, 1, 4, 15, 16, 38, 39, 40, 41, 200};
    bytes_.resize(kByteLengths[Pick(10)]);
    for (auto& byte : bytes_) byte = static_cast<unsigned char>(Pick(256));
    value.length = bytes_.size();
    value.bytes = Pick(10) == 0 ? nullptr : bytes_.data();
    static constexpr size_t kIdCounts[] = {0, 1, 2, 5, 6, 128, 129};
    valueIds_ = Ids(kIdCounts[Pick(7)]);
    value.ids = {valueIds_.data(), valueIds_.size()};
  }

 private:
  int Pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }
  SubIds Ids(size_t count) {
    SubIds ids(count);
    for (auto& id : ids) id = Pick(4) == 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(Pick(300));
    return ids;
  }

  std::mt19937 random_;
  SubIds nameIds_;
  SubIds valueIds_;
  std::vector<unsigned char> bytes_;
};

// What of a filled variable goes into an answer.
std::string VariableText(bool set, const netsnmp_variable_list& variable) {
  if (!set) return "refused";
  std::string text = "name";
  for (size_t i = 0; i < variable.name_length; ++i) text += "." + std::to_string(variable.name[i]);
  text += " type " + std::to_string(variable.type) + " length " + std::to_string(variable.val_len) + ":";
  for (size_t i = 0; i < variable.val_len; ++i) text += " " + std::to_string(variable.val.string[i]);
  // net-snmp ends a string with a zero past its length.
  bool string = variable.type == ASN_OCTET_STR || variable.type == ASN_OPAQUE || variable.type == ASN_IPADDRESS;
  if (string) text += " then " + std::to_string(variable.val.string[variable.val_len]);
  return text;
}

TEST(NetSnmpValuesTest, FreshVariablesAreFilledAsNetSnmpsSettersFillThem) {
  const char* chosen = std::getenv("ZTQ_FRESH_VARIABLES_SEED");
  unsigned seed = chosen != nullptr ? static_cast<unsigned>(std::stoul(chosen)) : 4099;
  SCOPED_TRACE("seed " + std::to_string(seed) + " (ZTQ_FRESH_VARIABLES_SEED)");
  FreshVariables cases(seed);
  netsnmp_variable_list direct{};
  netsnmp_variable_list reference{};
  for (int i = 0; i < 20000; ++i) {
    NameView name;
    ValueView value;
    cases.Next(name, value);
    ResetVariable(&direct);
    ResetVariable(&reference);
    bool directSet = SetFreshVariable(&direct, name, value);
    bool referenceSet = SetVariableName(&reference, name) && SetVariableValue(&reference, value);
    ASSERT_EQ(VariableText(directSet, direct), VariableText(referenceSet, reference))
        << "case " << i << ": kind " << static_cast<int>(value.kind) << ", name length " << name.length;
    snmp_free_var_internals(&direct);
    snmp_free_var_internals(&reference);
  }
}

}  // namespace
}  // namespace ztq::host
