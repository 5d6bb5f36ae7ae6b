// The value encoder and the answer-identifier setters.
#include <gtest/gtest.h>

#include <cstring>

#include "mib/encode.h"
#include "platform/core/test_control.h"
#include "tests/mib/mib_test_support.h"

namespace ztq::test {
namespace {

// Builds a table entry for the encoder. A fixedLength of 0 selects a zero-terminated string and
// any other value an exact byte count.
MibVariable Variable(BYTE asnType, INT length, INT fixedLength = 0, Ids oid = {2, 2, 4, 5, 1, 3}, INT indexCount = 1) {
  static std::vector<Ids> keep;  // the oid arrays outlive the variables made here
  keep.push_back(oid);
  MibVariable variable{};
  // The pointer must come from the kept copy, since the parameter is gone after the return. When
  // keep grows, its vectors move but their heap arrays stay in place, so entries made earlier
  // remain valid.
  variable.oid = {static_cast<UINT>(keep.back().size()), keep.back().data()};
  variable.asnType = asnType;
  variable.length = length;
  variable.fixedLength = fixedLength;
  variable.indexCount = indexCount;
  return variable;
}

class EncodeTest : public ::testing::Test {
 protected:
  // Switches off a failure that a test armed and did not use up, so it cannot hit the next test.
  void TearDown() override { ZtqTestFailAllocations(0, 0); }
  BYTE buffer[kValueBufferSize] = {};
  Binding binding{Ids{2, 2, 4, 5, 1, 3}};
};

struct NumberCase {
  BYTE asnType;
  INT width;
  std::vector<BYTE> raw;
  AsnInteger32 expected;
};

class EncodeNumberTest : public EncodeTest, public ::testing::WithParamInterface<NumberCase> {};

// Numbers are read with the low byte first and widened without sign, except that a value with all
// bits of its width set becomes -1.
TEST_P(EncodeNumberTest, WidthAndSign) {
  const NumberCase& c = GetParam();
  std::memcpy(buffer, c.raw.data(), c.raw.size());
  std::memset(buffer + c.raw.size(), 0xAB, 8);  // bytes beyond the width are not read
  MibVariable variable = Variable(c.asnType, c.width);
  EXPECT_EQ(EncodeValue(buffer, &variable, binding.get()), 0u);
  EXPECT_EQ(binding.get()->value.asnType, c.asnType);
  EXPECT_EQ(binding.get()->value.asnValue.number, c.expected);
}

// One byte 254 stays 254, but 255 becomes -1. Two bytes FE FF give 65534, while FF FF gives -1,
// and 05 01 gives 0x0105 = 261. The rule does not depend on the type: a one-byte gauge of 255 ends
// up as 0xFFFFFFFF.
INSTANTIATE_TEST_SUITE_P(
    Numbers, EncodeNumberTest,
    ::testing::Values(NumberCase{ASN_INTEGER, 1, {0}, 0}, NumberCase{ASN_INTEGER, 1, {128}, 128},
                      NumberCase{ASN_INTEGER, 1, {254}, 254}, NumberCase{ASN_INTEGER, 1, {255}, -1},
                      NumberCase{ASN_INTEGER, 2, {0x00, 0x80}, 32768}, NumberCase{ASN_INTEGER, 2, {0xFE, 0xFF}, 65534},
                      NumberCase{ASN_INTEGER, 2, {0xFF, 0xFF}, -1}, NumberCase{ASN_INTEGER, 2, {0x05, 0x01}, 261},
                      NumberCase{ASN_INTEGER, 4, {0x78, 0x56, 0x34, 0x12}, 0x12345678},
                      NumberCase{ASN_INTEGER, 4, {0xFE, 0xFF, 0xFF, 0xFF}, -2},
                      NumberCase{ASN_GAUGE32, 1, {255}, -1},  // all 32 bits set
                      NumberCase{ASN_COUNTER32, 4, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
                      NumberCase{ASN_COUNTER32, 2, {0x34, 0x12}, 0x1234}),
    [](const ::testing::TestParamInfo<NumberCase>& info) {
      // Test names must be unique and may hold only letters and digits. Type and width repeat
      // among the cases, so the index tells them apart.
      return "Type" + std::to_string(info.param.asnType) + "Width" + std::to_string(info.param.width) + "Case" +
             std::to_string(info.index);
    });

// Only widths 1, 2 and 4 store a number. Other widths still succeed and set the type, but leave
// the number alone: 4711 survives, and the 9 in the buffer would show up if a byte had been read.
TEST_F(EncodeTest, WidthsWithoutANumberKeepThePreviousOne) {
  for (INT width : {0, 3, 40}) {
    binding.get()->value.asnType = ASN_NULL;
    binding.get()->value.asnValue.number = 4711;
    buffer[0] = 9;
    MibVariable variable = Variable(ASN_INTEGER, width);
    EXPECT_EQ(EncodeValue(buffer, &variable, binding.get()), 0u) << width;
    EXPECT_EQ(binding.get()->value.asnType, ASN_INTEGER);
    EXPECT_EQ(binding.get()->value.asnValue.number, 4711) << width;
  }
}

// The length comes from the terminating zero, here after 16 characters, and not from the entry's
// length of 255.
TEST_F(EncodeTest, ZeroTerminatedString) {
  std::strcpy(reinterpret_cast<char*>(buffer), "C: SYSTEM [NTFS]");
  MibVariable variable = Variable(ASN_OCTETSTRING, 255);
  ASSERT_EQ(EncodeValue(buffer, &variable, binding.get()), 0u);
  const AsnOctetString& string = binding.get()->value.asnValue.string;
  EXPECT_EQ(binding.get()->value.asnType, ASN_OCTETSTRING);
  EXPECT_EQ(string.length, 16u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(string.stream), string.length), "C: SYSTEM [NTFS]");
  EXPECT_TRUE(string.dynamic);
  EXPECT_NE(string.stream, buffer);  // a copy the service owns
}

// An empty string is a valid answer and not an error, and it is marked dynamic like a longer one.
TEST_F(EncodeTest, EmptyString) {
  buffer[0] = 0;
  MibVariable variable = Variable(ASN_OCTETSTRING, 0);
  ASSERT_EQ(EncodeValue(buffer, &variable, binding.get()), 0u);
  EXPECT_EQ(binding.get()->value.asnValue.string.length, 0u);
  EXPECT_TRUE(binding.get()->value.asnValue.string.dynamic);
}

// With a fixed length of 7 the bytes are copied without looking for a terminator. A scan would
// stop at the zero in position 3 and return three bytes. The X behind them must not be taken
// along.
TEST_F(EncodeTest, FixedStringKeepsZeroBytes) {
  const BYTE date[7] = {0x07, 0xD1, 0x05, 0x00, 0x0E, 0x00, 0x09};
  std::memcpy(buffer, date, sizeof date);
  buffer[7] = 'X';
  MibVariable variable = Variable(ASN_OCTETSTRING, 0, 7);
  ASSERT_EQ(EncodeValue(buffer, &variable, binding.get()), 0u);
  const AsnOctetString& string = binding.get()->value.asnValue.string;
  ASSERT_EQ(string.length, 7u);
  EXPECT_EQ(std::memcmp(string.stream, date, 7), 0);
}

TEST_F(EncodeTest, GuidOfZeroBytesAndIpAddress) {
  std::memset(buffer, 0, 16);
  MibVariable guid = Variable(ASN_OCTETSTRING, 0, 16);
  ASSERT_EQ(EncodeValue(buffer, &guid, binding.get()), 0u);
  EXPECT_EQ(binding.get()->value.asnValue.string.length, 16u);
  // The next encode overwrites the value in the same binding, so the first string has to be
  // released here.
  GlobalFree(binding.get()->value.asnValue.string.stream);

  const BYTE address[4] = {10, 1, 0, 3};
  std::memcpy(buffer, address, 4);
  MibVariable ip = Variable(ASN_IPADDRESS, 0, 4);
  ASSERT_EQ(EncodeValue(buffer, &ip, binding.get()), 0u);
  EXPECT_EQ(binding.get()->value.asnType, ASN_IPADDRESS);
  ASSERT_EQ(binding.get()->value.asnValue.string.length, 4u);
  EXPECT_EQ(std::memcmp(binding.get()->value.asnValue.string.stream, address, 4), 0);
}

// Without a zero anywhere in the buffer the scan has to stop at kValueBufferSize, or it would run
// on into the memory behind it.
TEST_F(EncodeTest, UnterminatedStringStopsAtTheBufferEnd) {
  std::memset(buffer, 'a', sizeof buffer);
  MibVariable variable = Variable(ASN_OCTETSTRING, 0);
  ASSERT_EQ(EncodeValue(buffer, &variable, binding.get()), 0u);
  EXPECT_EQ(binding.get()->value.asnValue.string.length, UINT{kValueBufferSize});
}

// The type is set before the memory is requested, so after a failure the binding says string but
// has a null stream. Callers must go by the status and not by the type.
TEST_F(EncodeTest, OutOfMemoryForAStringIsGenErrWithTheTypeSet) {
  std::strcpy(reinterpret_cast<char*>(buffer), "text");
  binding.get()->value.asnType = ASN_NULL;
  MibVariable variable = Variable(ASN_OCTETSTRING, 0);
  ZtqTestFailAllocations(0, 1);
  EXPECT_EQ(EncodeValue(buffer, &variable, binding.get()), UINT{SNMP_ERRORSTATUS_GENERR});
  EXPECT_EQ(binding.get()->value.asnType, ASN_OCTETSTRING);
  EXPECT_EQ(binding.get()->value.asnValue.string.stream, nullptr);
  // The failed encode left the string type behind without a string, so the type is reset before
  // the binding is destroyed.
  binding.get()->value.asnType = ASN_NULL;
}

// A valid width of 4 does not help: the type alone decides the refusal, and it has already been
// written to the binding by then.
TEST_F(EncodeTest, UnservedTypeIsGenErrWithTheTypeSet) {
  for (BYTE type : {BYTE{ASN_NULL}, BYTE{ASN_OBJECTIDENTIFIER}, BYTE{ASN_TIMETICKS}}) {
    MibVariable variable = Variable(type, 4);
    EXPECT_EQ(EncodeValue(buffer, &variable, binding.get()), UINT{SNMP_ERRORSTATUS_GENERR});
    EXPECT_EQ(binding.get()->value.asnType, type);
  }
  binding.get()->value.asnType = ASN_NULL;
}

TEST_F(EncodeTest, AnswerIdWithOneNumber) {
  MibVariable variable = Variable(ASN_INTEGER, 4, 0, {11, 2, 4, 1, 1, 1});
  ASSERT_TRUE(SetAnswerIdNumber(binding.get(), &variable, 4294967295u));
  EXPECT_EQ(binding.Name(), "11.2.4.1.1.1.4294967295");
  // The name has 7 + 6 + 1 = 14 positions, yet the block holds 18, so its size does not follow the
  // length of the name.
  EXPECT_EQ(GlobalSize(binding.get()->name.ids), 18 * sizeof(UINT));
}

// An index count of 3 takes 4, 0 and 2 from the front of the key. The zero counts as an ordinary
// position, and the three bytes of 254 behind them are left out.
TEST_F(EncodeTest, AnswerIdWithAKeyTakesIndexCountPositions) {
  MibVariable variable = Variable(ASN_INTEGER, 1, 0, {1, 2, 5, 3, 1, 4}, 3);
  const BYTE key[kIndexKeyPositions] = {4, 0, 2, 254, 254, 254};
  ASSERT_TRUE(SetAnswerIdKey(binding.get(), &variable, key));
  EXPECT_EQ(binding.Name(), "1.2.5.3.1.4.4.0.2");
}

// Seven prefix positions, six of the identifier and four of the key make 17, which still fits the
// block of 18.
TEST_F(EncodeTest, LongestAnswerId) {
  MibVariable variable = Variable(ASN_INTEGER, 1, 0, {1, 2, 13, 3, 1, 4}, 4);
  const BYTE key[kIndexKeyPositions] = {1, 2, 3, 253, 254, 254};
  ASSERT_TRUE(SetAnswerIdKey(binding.get(), &variable, key));
  EXPECT_EQ(binding.get()->name.idLength, 17u);
  EXPECT_EQ(binding.Name(), "1.2.13.3.1.4.1.2.3.253");
}

TEST_F(EncodeTest, OutOfMemoryForAnIdLeavesTheBinding) {
  MibVariable variable = Variable(ASN_INTEGER, 4, 0, {11, 2, 4, 1, 1, 1});
  const BYTE key[kIndexKeyPositions] = {1, 254, 254, 254, 254, 254};
  UINT* before = binding.get()->name.ids;
  long live = ZtqTestLiveAllocations();
  // Two failures, one for each setter below. The unchanged pointer and live count show that the
  // old name block is neither freed nor replaced when the new one cannot be had.
  ZtqTestFailAllocations(0, 2);
  EXPECT_FALSE(SetAnswerIdNumber(binding.get(), &variable, 3));
  EXPECT_FALSE(SetAnswerIdKey(binding.get(), &variable, key));
  EXPECT_EQ(binding.get()->name.ids, before);
  EXPECT_EQ(binding.Name(), "2.2.4.5.1.3");
  EXPECT_EQ(ZtqTestLiveAllocations(), live);
}

TEST_F(EncodeTest, AnIdThatWouldNotFitIsRefused) {
  // 7 + 11 + 1 = 19 positions exceed the block of 18, so the setter has to refuse before it
  // writes.
  MibVariable variable = Variable(ASN_INTEGER, 4, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 1);
  EXPECT_FALSE(SetAnswerIdNumber(binding.get(), &variable, 1));
  // Here 7 + 2 + 7 = 16 positions would fit, so it is the index count that is refused: 7 is more
  // than a key holds. The array below has 8 bytes, so even a read of seven would stay inside it.
  MibVariable tooManyPositions = Variable(ASN_INTEGER, 4, 0, {1, 2}, 7);
  const BYTE key[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(SetAnswerIdKey(binding.get(), &tooManyPositions, key));
  EXPECT_EQ(binding.Name(), "2.2.4.5.1.3");
}

}  // namespace
}  // namespace ztq::test
