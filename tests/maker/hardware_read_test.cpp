// The hardware read call of the ztqhci stand-in.
#include <atomic>
#include <thread>

#include "maker/machine.h"
#include "tests/maker/hardware_fixture.h"

namespace ztq::test {
namespace {

using Bytes = std::vector<uint8_t>;

// One instance of every key form, each holding its own marker byte at offset 3.
const char* kEveryKeyForm = R"({
  "records": {
    "27": { "fields": [ { "at": 3, "u8": 27 } ] },
    "6":  { "instances": [ { "key": 3, "fields": [ { "at": 3, "u8": 6 } ] } ] },
    "0":  { "instances": [ { "key": 2, "fields": [ { "at": 3, "u8": 1 } ] },
                           { "key": 4000000000, "fields": [ { "at": 3, "u8": 2 } ] },
                           { "key": -1, "fields": [ { "at": 3, "u8": 3 } ] } ] },
    "1":  { "instances": [ { "key": [1, 2], "fields": [ { "at": 3, "u8": 11 } ] },
                           { "key": [2, 1], "fields": [ { "at": 3, "u8": 12 } ] } ] },
    "21": { "instances": [ { "key": [0], "fields": [ { "at": 3, "u8": 21 } ] } ] },
    "22": { "instances": [ { "key": [0, 1], "fields": [ { "at": 3, "u8": 22 } ] } ] },
    "29": { "instances": [ { "key": [0, 1, 5], "fields": [ { "at": 3, "u8": 29 } ] } ] },
    "30": { "instances": [ { "key": [0, 1, 5, 2], "fields": [ { "at": 3, "u8": 30 } ] } ] },
    "31": { "instances": [ { "key": [0, 1, 5, 2], "fields": [ { "at": 3, "u8": 31 } ] } ] }
  }
})";

// The marker is the byte expected at offset 3 and matters only when status is 0; failing cases
// leave it 0 and it is not compared.
struct KeyCase {
  int record;
  Bytes key;
  int status;
  uint8_t marker;
};

// Keys are passed as raw bytes whose number depends on the record: none, one to four single bytes,
// one little-endian 32-bit number, or two of them. For record 1 the bytes {1,0,0,0,2,0,0,0} match
// the profile's [1, 2] and return marker 11, while the bytes for [2, 1] return 12.
TEST_F(HardwareTest, EveryRecordIsAddressedByTheKeyFormItsIdImplies) {
  UseProfile(kEveryKeyForm);
  const KeyCase cases[] = {
      {27, {}, 0, 27},
      {6, {3}, 0, 6},
      {6, {4}, kHciNoInstance, 0},
      {0, Le32(2), 0, 1},
      {0, Le32(4000000000u), 0, 2},
      {0, Le32(0xFFFFFFFFu), 0, 3},  // the key -1 as an int holds it
      {0, Le32(3), kHciNoInstance, 0},
      {1, {1, 0, 0, 0, 2, 0, 0, 0}, 0, 11},
      {1, {2, 0, 0, 0, 1, 0, 0, 0}, 0, 12},  // the pair is ordered
      {1, {1, 0, 0, 0, 3, 0, 0, 0}, kHciNoInstance, 0},
      {21, {0}, 0, 21},
      {21, {1}, kHciNoInstance, 0},
      {22, {0, 1}, 0, 22},
      {22, {1, 0}, kHciNoInstance, 0},
      {29, {0, 1, 5}, 0, 29},
      {30, {0, 1, 5, 2}, 0, 30},
      {31, {0, 1, 5, 2}, 0, 31},
      {31, {0, 1, 5, 3}, kHciNoInstance, 0},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE("record " + std::to_string(c.record) + " key size " + std::to_string(c.key.size()));
    ReadResult r = ReadHardware(c.record, 3, 1, c.key);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(r.bytes, Bytes{c.marker});
    } else {
      EXPECT_EQ(r.bytes, Bytes{0xCC}) << "a failed read writes nothing";
    }
  }
}

TEST_F(HardwareTest, AbsentRecordsAndRecordsOfNoKnownIdAnswerTen) {
  UseProfile(kEveryKeyForm);
  EXPECT_EQ(ReadHardware(4, 0, 1).status, kHciNoInstance);
  EXPECT_EQ(ReadHardware(20, 0, 1, {0}).status, kHciNoInstance);
  EXPECT_EQ(ReadHardware(7, 0, 1, Le32(0)).status, kHciNoInstance);
  EXPECT_EQ(ReadHardware(-1, 0, 1).status, kHciNoInstance);
}

TEST_F(HardwareTest, FieldsAreWrittenByTypeAndReadByOffsetAndWidthWithZerosWhereNothingIsWritten) {
  // The fields leave byte 11 and bytes 28 to 39 unwritten, and the last one sits at 40; the reads
  // below cover a gap, the end and offsets far beyond it.
  UseProfile(R"({
    "records": { "14": { "fields": [
      { "at": 0, "u8": 200 },
      { "at": 1, "u16": 513 },
      { "at": 3, "u32": 4000000000 },
      { "at": 7, "i32": -2 },
      { "at": 12, "text": "abc" },
      { "at": 16, "text": "xy", "width": 5 },
      { "at": 21, "text": "toolong", "width": 3 },
      { "at": 24, "hex": "de AD:be-ef" },
      { "at": 40, "u8": 1 }
    ] } }
  })");
  EXPECT_EQ(ReadHardware(14, 0, 1).bytes, (Bytes{200}));
  // 513 is 0x0201, stored low byte first.
  EXPECT_EQ(ReadHardware(14, 1, 2).bytes, (Bytes{0x01, 0x02}));
  EXPECT_EQ(ReadHardware(14, 3, 4).bytes, Le32(4000000000u));
  // In two's complement -2 is 0xFFFFFFFE.
  EXPECT_EQ(ReadHardware(14, 7, 4).bytes, Le32(0xFFFFFFFEu));
  EXPECT_EQ(ReadHardware(14, 12, 4).bytes, (Bytes{'a', 'b', 'c', 0}));
  EXPECT_EQ(ReadHardware(14, 16, 5).bytes, (Bytes{'x', 'y', 0, 0, 0}));
  EXPECT_EQ(ReadHardware(14, 21, 3).bytes, (Bytes{'t', 'o', 'o'})) << "cut to its width, no zero byte";
  // Hex digits of either case are read, and the space, colon and dash between pairs are skipped.
  EXPECT_EQ(ReadHardware(14, 24, 4).bytes, (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
  EXPECT_EQ(ReadHardware(14, 28, 12).bytes, Bytes(12, 0)) << "the gap between fields";
  EXPECT_EQ(ReadHardware(14, 39, 4).bytes, (Bytes{0, 1, 0, 0})) << "past the last field";
  EXPECT_EQ(ReadHardware(14, 5000, 3).bytes, Bytes(3, 0));
  // Adding the length 1 to this offset overflows a 32-bit int, so a bounds check must not form
  // that sum in int.
  EXPECT_EQ(ReadHardware(14, 0x7FFFFFFF, 1).bytes, Bytes(1, 0));
}

TEST_F(HardwareTest, LengthZeroOnlyTellsWhetherTheInstanceExists) {
  UseProfile(R"({ "records": { "20": { "instances": [
      { "key": 0 }, { "key": 1, "fields": [ { "at": 0, "u8": 9 } ] }, { "key": 2, "status": 31 } ] } } })");
  // A sentinel passed as the output: a call that wrote to it despite length 0 would change it and
  // fail the last check.
  int untouched = 0x5A5A5A5A;
  EXPECT_EQ(ZTQReadRecord(0, 20, 0, 0, "\x00", &untouched), 0) << "an instance without fields exists";
  EXPECT_EQ(ZTQReadRecord(0, 20, 0, 0, "\x01", &untouched), 0);
  EXPECT_EQ(ZTQReadRecord(0, 20, 0, 0, "\x02", &untouched), 31);
  EXPECT_EQ(ZTQReadRecord(0, 20, 0, 0, "\x03", &untouched), kHciNoInstance);
  EXPECT_EQ(ZTQReadRecord(0, 20, 0, 0, "\x01", nullptr), 0) << "no output is needed for length 0";
  EXPECT_EQ(untouched, 0x5A5A5A5A);
}

TEST_F(HardwareTest, AnInstanceMarkedToFailAnswersItsStatusAndWritesNothing) {
  UseProfile(R"({ "records": {
      "5": { "instances": [ { "key": 1, "status": 21, "fields": [ { "at": 0, "u32": 7 } ] } ] },
      "19": { "status": -3, "fields": [ { "at": 0, "u8": 1 } ] } } })");
  // The configured status wins over the fields that are also given. The helper's 0xCC prefill
  // shows that nothing was copied, and -3 below shows that a negative status comes through
  // unchanged.
  ReadResult keyed = ReadHardware(5, 0, 4, Le32(1));
  EXPECT_EQ(keyed.status, 21);
  EXPECT_EQ(keyed.bytes, Bytes(4, 0xCC));
  ReadResult keyless = ReadHardware(19, 0, 1);
  EXPECT_EQ(keyless.status, -3);
  EXPECT_EQ(keyless.bytes, Bytes{0xCC});
}

TEST_F(HardwareTest, RequestsThatCannotBeServedAsAskedAreRefusedNotGuessed) {
  UseProfile(kEveryKeyForm);
  uint8_t out[4] = {0xCC, 0xCC, 0xCC, 0xCC};
  EXPECT_EQ(ZTQReadRecord(0, 0, 3, 1, nullptr, out), maker::kHciBadRequest) << "a keyed record without a key";
  EXPECT_EQ(ZTQReadRecord(0, 21, 3, 1, nullptr, out), maker::kHciBadRequest);
  EXPECT_EQ(ReadHardware(0, -1, 1, Le32(2)).status, maker::kHciBadRequest);
  // ReadHardware allocates no output for a negative length but still passes -1 on, so the call
  // itself has to reject it.
  EXPECT_EQ(ReadHardware(0, 0, -1, Le32(2)).status, maker::kHciBadRequest);
  // The temporary vector from Le32 lives until the full expression ends, so its data pointer is
  // valid during the call.
  EXPECT_EQ(ZTQReadRecord(0, 0, 3, 1, Le32(2).data(), nullptr), maker::kHciBadRequest);
  EXPECT_EQ(out[0], 0xCC);
  // A keyless record takes no key, so any key given is not looked at.
  uint32_t ignoredKey = 12345;
  EXPECT_EQ(ZTQReadRecord(0, 27, 3, 1, &ignoredKey, out), 0);
  EXPECT_EQ(out[0], 27);
}

TEST_F(HardwareTest, EveryReadIsCounted) {
  UseProfile(kEveryKeyForm);
  // The count may already include reads from earlier tests in the process, so only the difference
  // is compared.
  long before = ZtqTestHciReadCount();
  ReadHardware(27, 0, 1);
  ReadHardware(4, 0, 1);
  ReadHardware(0, 0, 1);  // refused for its missing key, still a read
  EXPECT_EQ(ZtqTestHciReadCount() - before, 3);
}

TEST_F(HardwareTest, ConcurrentFirstReadersAllSeeTheSameMachine) {
  // Nothing reads between this reload and the start of the threads, so the first reads of the new
  // profile can happen concurrently.
  UseProfile(kEveryKeyForm);
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t)
    readers.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        // Reset on each pass, so a 6 left from the previous read cannot hide a call that wrote
        // nothing.
        uint8_t key = 3, out = 0;
        // Threads only count mismatches in an atomic; one assertion after the joins covers all
        // 1600 reads.
        if (ZTQReadRecord(0, 6, 3, 1, &key, &out) != 0 || out != 6) ++wrong;
      }
    });
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(HardwareTest, ZtqHardwareNamesAProfileOutsideThePrefix) {
  // Byte 0 of record 4 is 1 in the prefix's profile and 2 in the other, so the value shows which
  // file answered.
  UseProfile(R"({ "records": { "4": { "fields": [ { "at": 0, "u8": 1 } ] } } })");
  prefix_.WriteFile("elsewhere/other.json", R"({ "records": { "4": { "fields": [ { "at": 0, "u8": 2 } ] } } })");
  setenv("ZTQ_HARDWARE", (prefix_.path() + "/elsewhere/other.json").c_str(), 1);
  ZtqTestReloadHardware();
  EXPECT_EQ(ReadHardware(4, 0, 1).bytes, Bytes{2});
  // Clearing the variable changes nothing by itself; the source is chosen again only after a
  // reload, and then hardware.json answers with 1.
  unsetenv("ZTQ_HARDWARE");
  EXPECT_EQ(ReadHardware(4, 0, 1).bytes, Bytes{2}) << "kept until forgotten";
  ZtqTestReloadHardware();
  EXPECT_EQ(ReadHardware(4, 0, 1).bytes, Bytes{1});
}

}  // namespace
}  // namespace ztq::test
