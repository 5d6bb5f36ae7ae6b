// The SCSI tables over a small profile: controllers 0 and 1 (2 reports no
// presence), buses (0, 0), (0, 1), (1, 0), devices (0, 0, 0), (0, 0, 3),
// (0, 0, 5), (0, 1, 2), (1, 0, 0). Units: a drive at (0, 0, 0, 0), a drive
// at unit 1 of (0, 0, 3), none under (0, 0, 5), a kind-5 unit under
// (0, 1, 2), and kinds 0, 5 and 7 under (1, 0, 0). Identifiers carry the bus
// counted from 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/test_control.h"
#include "providers/hardware/scsi.h"
#include "providers/hardware/scsi_search.h"
#include "tests/providers/hardware/row_call.h"

namespace ztq::test {
namespace {

using Index = std::vector<UINT>;
using Walk = std::vector<Index>;

constexpr BYTE I = ASN_INTEGER;
constexpr BYTE S = ASN_OCTETSTRING;
constexpr BYTE C = ASN_COUNTER32;
// Marks a key position that has no value. ScsiCompleteKey fills such device and unit positions by
// search, as the completion cases show.
constexpr BYTE E = kIndexKeyEmpty;
// Drive() passes this as the path by default, and the kind-0 filter of the drive table comes with
// it. Column 35 passes another path and lists devices of other kinds too.
const char* const kDrives = "SCSI_PHYS_DRV_TABLE_SRING";

// Keys hold raw positions, with the bus counted from 0, while the tests' indices count it from 1:
// key (0, 1, 2) is index (0, 2, 2). "at" is the byte offset that a column passes as its offset, so
// Row2(3, 21, "", 108, ...) reads the 4 of controller 0. Records 21 and 22 carry their presence in
// byte 1; controller 2 is listed with a 0 there and so counts as absent.
const char* const kScsiProfile = R"({"records": {
  "21": {"instances": [
    {"key": [0], "fields": [{"at": 0, "u8": 0}, {"at": 1, "u8": 1}, {"at": 108, "u8": 4}, {"at": 115, "text": "ABCDEFG", "width": 7}]},
    {"key": [1], "fields": [{"at": 0, "u8": 1}, {"at": 1, "u8": 1}]},
    {"key": [2], "fields": [{"at": 0, "u8": 2}, {"at": 1, "u8": 0}]}]},
  "22": {"instances": [
    {"key": [0, 0], "fields": [{"at": 1, "u8": 1}, {"at": 3, "u32": 4294967295}, {"at": 7, "u32": 12}]},
    {"key": [0, 1], "fields": [{"at": 1, "u8": 1}]},
    {"key": [1, 0], "fields": [{"at": 1, "u8": 1}]}]},
  "29": {"instances": [
    {"key": [0, 0, 0], "fields": [{"at": 0, "u8": 1}, {"at": 3, "u8": 33}]},
    {"key": [0, 0, 3], "fields": [{"at": 0, "u8": 1}, {"at": 3, "u8": 34}]},
    {"key": [0, 0, 5], "fields": [{"at": 0, "u8": 1}, {"at": 3, "u8": 35}]},
    {"key": [0, 1, 2], "fields": [{"at": 0, "u8": 1}, {"at": 3, "u8": 36}]},
    {"key": [1, 0, 0], "fields": [{"at": 0, "u8": 1}, {"at": 3, "u8": 37}]}]},
  "30": {"instances": [
    {"key": [0, 0, 0, 0], "fields": [{"at": 0, "u8": 1}, {"at": 2, "u8": 0}, {"at": 3, "text": "disk zero"}, {"at": 111, "hex": "05010000"}]},
    {"key": [0, 0, 3, 1], "fields": [{"at": 0, "u8": 1}, {"at": 2, "u8": 0}, {"at": 3, "text": "disk three"}]},
    {"key": [0, 1, 2, 0], "fields": [{"at": 0, "u8": 1}, {"at": 2, "u8": 5}]},
    {"key": [1, 0, 0, 0], "fields": [{"at": 0, "u8": 1}, {"at": 2, "u8": 0}]},
    {"key": [1, 0, 0, 2], "fields": [{"at": 0, "u8": 1}, {"at": 2, "u8": 5}]},
    {"key": [1, 0, 0, 6], "fields": [{"at": 0, "u8": 1}, {"at": 2, "u8": 7}]}]},
  "31": {"instances": [
    {"key": [0, 0, 0, 0], "fields": [{"at": 0, "u8": 1}, {"at": 1, "u32": 512}, {"at": 5, "u32": 4294967295}]},
    {"key": [0, 0, 3, 1], "fields": [{"at": 0, "u8": 1}, {"at": 1, "u32": 1024}]},
    {"key": [1, 0, 0, 0], "fields": [{"at": 0, "u8": 1}]}]}
}})";

// gtest builds a new fixture for each test, so the profile is loaded afresh every time. The
// helpers return pointers into `variables`, which stay valid until the fixture goes, however many
// columns a test makes.
class ScsiTest : public testing::Test {
 protected:
  HardwareMachine machine{kScsiProfile};
  Variables variables;
  // E.5.2.t.1.1.c
  MibVariable* Row2(int column, int record, const char* key, int offset, int length, BYTE type, MibHandler handler) {
    // Two index positions: the controller, then the bus counted from 1.
    return variables.Make({{5, 2, 2, 1, 1, static_cast<UINT>(column)}, record, 0, "", key, offset, length, 2, type, 0, handler});
  }
  MibVariable* Drive(int column, int record, const char* key, int offset, int length, BYTE type, MibHandler handler,
                     const char* path = kDrives) {
    // Three index positions: controller, bus from 1, device. The unit is not part of the index and
    // has to be found by the search.
    return variables.Make({{5, 2, 4, 1, 1, static_cast<UINT>(column)}, record, 0, path, key, offset, length, 3, type, 0, handler});
  }
  MibVariable* Device(int column, int record, const char* key, int offset, int length, BYTE type, MibHandler handler) {
    return variables.Make({{5, 2, 5, 1, 1, static_cast<UINT>(column)}, record, 0, "", key, offset, length, 3, type, 0, handler});
  }
};

TEST_F(ScsiTest, TheSecondIndexCountsBusesFromOne) {
  MibVariable* controller = Row2(1, 21, "Index", 0, 1, I, ScsiIndexHandler);
  MibVariable* bus = Row2(2, 22, "", 0, 1, I, ScsiIndexHandler);
  // The raw keys (0, 0), (0, 1) and (1, 0) come out with one added to the bus only.
  EXPECT_EQ(WalkColumn(bus), (Walk{{0, 1}, {0, 2}, {1, 1}}));
  Answer first = GetNext(bus, {});  // starts at (0, 0) itself
  EXPECT_EQ(first.index, (Index{0, 1}));
  EXPECT_EQ(first.number, 1);
  EXPECT_EQ(GetNext(bus, {0, 0}).index, (Index{0, 1}));  // before bus 1: the first bus of the controller
  // After bus 2 of controller 0 comes the first bus of controller 1. The controller position is
  // answered as it is, without the shift.
  EXPECT_EQ(GetNext(controller, {0, 2}).number, 1);
  EXPECT_EQ(Get(bus, {0, 2}).number, 2);
  EXPECT_EQ(Get(controller, {1, 1}).number, 1);
  // A GET does not move on to a neighbour: index 0 lies below the first bus, and 3 would be raw
  // bus 2, which the profile lacks.
  EXPECT_EQ(Get(bus, {0, 0}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  EXPECT_EQ(Get(bus, {0, 3}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  EXPECT_EQ(Get(bus, {2, 1}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));  // presence byte 0
}

TEST_F(ScsiTest, FieldColumnsReadTheirRecordWithTheKeyForm) {
  // Record 21 is keyed by the controller alone, so both buses of controller 0 read the same byte
  // 108.
  EXPECT_EQ(Get(Row2(3, 21, "", 108, 1, I, ScsiFieldHandler), {0, 2}).number, 4);
  EXPECT_EQ(Get(Row2(4, 21, "", 115, 5, S, ScsiFieldHandler), {0, 1}).Text(), "ABCDE");  // at most `length` bytes
  EXPECT_EQ(Get(Row2(8, 22, "L", 3, 4, C, ScsiFieldHandler), {0, 1}).number, 0);       // all bits set
  EXPECT_EQ(Get(Row2(9, 22, "L", 7, 4, C, ScsiFieldHandler), {0, 1}).number, 12);
  // One GETNEXT from the start has to deliver index, value and type together.
  Answer next = GetNext(Row2(9, 22, "L", 7, 4, C, ScsiFieldHandler), {});
  EXPECT_EQ(next.index, (Index{0, 1}));
  EXPECT_EQ(next.number, 12);
  EXPECT_EQ(next.asnType, C);
}

TEST_F(ScsiTest, TheNextInstanceSearchCrossesDevicesBusesAndControllers) {
  MibVariable* device = Device(3, 29, "", 0, 1, I, ScsiIndexHandler);
  EXPECT_EQ(WalkColumn(device), (Walk{{0, 1, 0}, {0, 1, 3}, {0, 1, 5}, {0, 2, 2}, {1, 1, 0}}));
  struct Case {
    Index from;
    Index answered;  // empty: the column ends
  } cases[] = {
      {{0, 1, 3}, {0, 1, 5}},     // a gap among devices
      {{0, 2, 2}, {1, 1, 0}},     // no device above 2, no bus 3: on to controller 1
      {{1, 1, 0}, {}},            // no bus 2, no controller 2 present
      {{0, 1, 0, 5}, {0, 1, 3}},  // more index than the table has: (0, 1, 0) counts as passed
      {{0, 1}, {0, 1, 0}},        // a shorter index: its first instance, itself a candidate
      {{0}, {0, 1, 0}},
      {{0, 1, 15}, {0, 2, 2}},
      {{0, 1, 200}, {0, 2, 2}},
  };
  // An empty `answered` can stand for the end of the column because a real answer here has three
  // positions.
  for (const Case& c : cases) {
    Answer answer = GetNext(device, c.from);
    if (c.answered.empty()) {
      EXPECT_EQ(answer.status, MIB_TRY_NEXT) << testing::PrintToString(c.from);
    } else {
      EXPECT_EQ(answer.index, c.answered) << testing::PrintToString(c.from);
      // The device position is answered unshifted: device 5 gives 5, though its bus 0 appears as 1
      // in the same index.
      EXPECT_EQ(static_cast<UINT>(answer.number), c.answered[2]);
    }
  }
}

// Completion works on raw keys and searches only for the device and the unit. For record 29, (0,
// 1) gains device 2, the first on that bus. For record 31, (0, 0) gains device 0 and then unit 0,
// while record 30 at (0, 0, 3) gains unit 1 because there is no unit 0. A missing controller or
// bus is not searched for, so record 22 with only a controller fails, and so does a gap before a
// filled device. Record 35 fails even with four positions filled.
TEST_F(ScsiTest, CompletionFillsTheDeviceAndUnitPositions) {
  struct Case {
    int record;
    std::vector<int> key;
    bool complete;
    std::vector<int> after;
  } cases[] = {
      {21, {0, E, E, E}, true, {0, E, E, E}},
      {21, {E, E, E, E}, false, {E, E, E, E}},
      {22, {0, E, E, E}, false, {0, E, E, E}},
      {29, {0, 0, E, E}, true, {0, 0, 0, E}},
      {29, {0, 1, E, E}, true, {0, 1, 2, E}},
      {29, {1, 1, E, E}, false, {1, 1, E, E}},
      {29, {0, 0, 9, E}, true, {0, 0, 9, E}},  // a filled position is taken as it is
      {30, {0, 0, 3, E}, true, {0, 0, 3, 1}},
      {31, {0, 0, E, E}, true, {0, 0, 0, 0}},
      {30, {0, 0, 5, E}, false, {0, 0, 5, E}},
      {30, {0, E, 3, E}, false, {0, E, 3, E}},
      {35, {0, 0, 0, 0}, false, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The four positions past the case's key stay empty. Only the first four are compared
    // afterwards.
    TreeKey key = {E, E, E, E, E, E, E, E};
    for (size_t i = 0; i < c.key.size(); ++i) key[i] = static_cast<BYTE>(c.key[i]);
    EXPECT_EQ(ScsiCompleteKey(c.record, key), c.complete) << c.record << " " << testing::PrintToString(c.key);
    std::vector<int> after(key, key + 4);
    // Checked for failures too: in these cases a completion that fails leaves the key as it was
    // given.
    EXPECT_EQ(after, c.after) << c.record << " " << testing::PrintToString(c.key);
  }
}

TEST_F(ScsiTest, RecordsOfTheUnitLevelAnswerAtTheFirstUnitPresent) {
  // Index (0, 1, 3) is device key (0, 0, 3). Its first unit is 1, so the text comes from (0, 0, 3,
  // 1).
  EXPECT_EQ(Get(Device(5, 30, "", 3, 41, S, ScsiFieldHandler), {0, 1, 3}).Text(), "disk three");
  EXPECT_EQ(Get(Drive(7, 31, "", 1, 4, I, ScsiFieldHandler), {0, 1, 3}).number, 1024);
  EXPECT_EQ(Get(Drive(7, 31, "", 1, 4, I, ScsiFieldHandler), {0, 1, 0}).number, 512);
  EXPECT_EQ(Get(Drive(10, 31, "L", 5, 4, C, ScsiFieldHandler), {0, 1, 0}).number, 0);
  // Device 5 exists in record 29, but record 30 has no unit under it, so there is nothing to read.
  EXPECT_EQ(Get(Device(5, 30, "", 3, 41, S, ScsiFieldHandler), {0, 1, 5}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
}

TEST_F(ScsiTest, ThePhysicalDriveTableListsOnlyUnitsOfKindZero) {
  // The filter ends the column where it first fails instead of skipping ahead. The kind-0 unit of
  // controller 1, at index (1, 1, 0), is therefore not reached by this walk.
  MibVariable* filtered = Drive(1, 21, "Index", 0, 1, I, ScsiIndexHandler);
  // (0, 0, 5) has no unit: the filter fails there and the column ends.
  EXPECT_EQ(WalkColumn(filtered), (Walk{{0, 1, 0}, {0, 1, 3}}));
  // From there the next instance is the kind-5 unit: the column ends again.
  EXPECT_EQ(GetNext(filtered, {0, 1, 5}).status, MIB_TRY_NEXT);
  EXPECT_EQ(GetNext(Drive(4, 30, "", 3, 41, S, ScsiFieldHandler), {0, 1, 5}).status, MIB_TRY_NEXT);
  // The filter holds for GET as well: the unit at (0, 1, 2, 0) exists but is of kind 5. The same
  // refusal applies to the index column below, although its own record 21 has no kind.
  EXPECT_EQ(Get(Drive(4, 30, "", 3, 41, S, ScsiFieldHandler), {0, 2, 2}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  EXPECT_EQ(Get(filtered, {0, 2, 2}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  EXPECT_EQ(Get(Drive(4, 30, "", 3, 41, S, ScsiFieldHandler), {1, 1, 0}).Text(), "");

  // Column 35 carries no table name: every device.
  MibVariable* column35 = Drive(35, 29, "", 3, 1, I, ScsiFieldHandler, "");
  // Without the filter the walk passes device 5, which has no unit, and the kind-5 device, since
  // record 29 has an instance for each.
  EXPECT_EQ(WalkColumn(column35), (Walk{{0, 1, 0}, {0, 1, 3}, {0, 1, 5}, {0, 2, 2}, {1, 1, 0}}));
  EXPECT_EQ(Get(column35, {0, 2, 2}).number, 36);
}

// The column text selects the conversion. With "K", 0 and 9 gain two, while 10 and 200 give 1.
// With "L", four bytes of 0xFF become zero and 0xFFFFFFFE is left alone. With "j", only the first
// byte changes: 0 gives 2, and 1 gives 3.
TEST_F(ScsiTest, ConversionsKLAndJ) {
  struct Case {
    const char* column;
    std::vector<BYTE> raw;
    std::vector<BYTE> converted;
  } cases[] = {
      {"K", {0}, {2}},
      {"K", {9}, {11}},
      {"K", {10}, {1}},
      {"K", {200}, {1}},
      {"L", {0xFF, 0xFF, 0xFF, 0xFF}, {0, 0, 0, 0}},
      {"L", {0xFE, 0xFF, 0xFF, 0xFF}, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"j", {0, 7, 7, 7}, {2, 7, 7, 7}},
      {"j", {1, 7, 7, 7}, {3, 7, 7, 7}},
      {"", {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    MibVariable* variable = Device(1, 30, c.column, 0, static_cast<int>(c.raw.size()), I, ScsiFieldHandler);
    BYTE buffer[kValueBufferSize] = {};
    std::copy(c.raw.begin(), c.raw.end(), buffer);
    // The conversion works in place, so the raw bytes are gone afterwards, and the comparison
    // covers just the bytes the case set.
    ScsiConvertValue(buffer, variable);
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + c.raw.size()), c.converted) << c.column << " " << static_cast<int>(c.raw[0]);
  }
  // The same conversion reached through the handler: the unit kind 0 is answered as 2, and kind 5
  // on the next line as 7.
  EXPECT_EQ(Get(Device(4, 30, "K", 2, 1, I, ScsiFieldHandler), {0, 1, 0}).number, 2);
  EXPECT_EQ(Get(Device(4, 30, "K", 2, 1, I, ScsiFieldHandler), {0, 2, 2}).number, 7);
  // The profile stores 05 01 00 00. The first byte 5 becomes 3 and the 1 after it stays, which
  // read as a little-endian number is 0x0103.
  EXPECT_EQ(Get(Drive(36, 30, "j", 111, 4, I, ScsiFieldHandler), {0, 1, 0}).number, 0x0103);
  EXPECT_EQ(Get(Drive(36, 30, "j", 111, 4, I, ScsiFieldHandler), {0, 1, 3}).number, 2);
}

TEST_F(ScsiTest, ComputedColumnsUAndS) {
  MibVariable* u = Drive(32, 29, "u", 0, 4, I, ScsiComputedHandler);
  // The value is the device position plus one, 3 + 1 = 4. It comes from the key: the record's
  // first byte is 1 for each device.
  EXPECT_EQ(Get(u, {0, 1, 3}).number, 4);
  Answer next = GetNext(u, {0, 1, 0});
  EXPECT_EQ(next.index, (Index{0, 1, 3}));
  EXPECT_EQ(next.number, 4);

  MibVariable* s = Device(17, 30, "s", 2, 1, I, ScsiComputedHandler);
  // The units of this device are 0, 2 and 6, of kinds 0, 5 and 7. The search has to go past the
  // first unit and across the gaps to find both kinds; finding only one of them, or neither, gives
  // 1.
  EXPECT_EQ(Get(s, {1, 1, 0}).number, 2);  // kinds 5 and 7 among its units
  EXPECT_EQ(Get(s, {0, 1, 0}).number, 1);
  EXPECT_EQ(Get(s, {0, 2, 2}).number, 1);  // a 5 alone
  EXPECT_EQ(WalkColumn(s), (Walk{{0, 1, 0}, {0, 1, 3}}));  // (0, 0, 5) has no unit of record 30

  // Unit 4 does not exist, and the two kinds lie on either side of it, at units 2 and 6. The scan
  // must therefore cover the units from the start rather than from the position it is given.
  TreeKey key = {1, 0, 0, 4, E, E, E, E};
  EXPECT_TRUE(ScsiBothKindsPresent(s, key));
  EXPECT_EQ(key[3], 4) << "the unit position is restored";

  // A computed column with a code the handler does not know has no value, so GET finds no name and
  // GETNEXT ends the column, even though the device is present.
  MibVariable* other = Device(17, 30, "w", 2, 1, I, ScsiComputedHandler);
  EXPECT_EQ(Get(other, {1, 1, 0}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  EXPECT_EQ(GetNext(other, {}).status, MIB_TRY_NEXT);
}

// For a column named "Index" the record decides: 21 gives the controller, 22 the bus, and 29, 30,
// 31 and 40 the device. The index count plays no part there, as record 31 with a count of 2 still
// gives position 2. The other rows take the last position, indexCount - 1.
TEST_F(ScsiTest, IndexPositions) {
  struct Case {
    int record;
    const char* column;
    int indexCount;
    int position;
  } cases[] = {{21, "Index", 3, 0}, {22, "Index", 3, 1}, {29, "Index", 3, 2}, {30, "Index", 3, 2}, {31, "Index", 2, 2},
               {40, "Index", 3, 2}, {22, "", 2, 1},      {29, "", 3, 2},      {21, "", 2, 1}};
  for (const Case& c : cases) {
    MibVariable variable{};
    variable.sourceId = c.record;
    std::strcpy(variable.column, c.column);
    variable.indexCount = c.indexCount;
    EXPECT_EQ(ScsiIndexPosition(&variable), c.position) << c.record << " " << c.column;
  }
}

// Index sub-identifiers outside 0 to 253 (by their low byte).
TEST_F(ScsiTest, IndexBytesOutsideTheRange) {
  // The bus byte is the index minus one. Index 254 is therefore raw bus 253, the last that can
  // exist, and 255 becomes 254, which names no bus.
  MibVariable* bus = Row2(2, 22, "", 0, 1, I, ScsiIndexHandler);
  MibVariable* controllerField = Row2(3, 21, "", 108, 1, I, ScsiFieldHandler);
  // A second index of 255 is an empty bus position.
  EXPECT_EQ(Get(bus, {0, 255}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  EXPECT_EQ(Get(controllerField, {0, 255}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  // A GET whose first position is empty answers the key (0, 1).
  EXPECT_EQ(Get(bus, {254, 7}).number, 2);
  // As for the bus column, the second index 9 is dropped along with the empty first position, and
  // controller 0 supplies the 4.
  EXPECT_EQ(Get(controllerField, {254, 9}).number, 4);
  // A GETNEXT after every bus, device or controller of its level.
  EXPECT_EQ(GetNext(bus, {0, 255}).index, (Index{1, 1}));
  // Raw bus 253 is in range, but no bus of controller 0 follows it, so the search moves to
  // controller 1.
  EXPECT_EQ(GetNext(bus, {0, 254}).index, (Index{1, 1}));
  EXPECT_EQ(GetNext(bus, {0, 256}).index, (Index{0, 1}));  // the low byte 0: before bus 1
  EXPECT_EQ(GetNext(bus, {254}).status, MIB_TRY_NEXT);
  EXPECT_EQ(GetNext(bus, {255, 1}).status, MIB_TRY_NEXT);
  MibVariable* device = Device(3, 29, "", 0, 1, I, ScsiIndexHandler);
  EXPECT_EQ(GetNext(device, {0, 1, 254}).index, (Index{0, 2, 2}));
  EXPECT_EQ(GetNext(device, {0, 1, 255}).index, (Index{0, 2, 2}));
  // An empty bus position counts as past the buses of its controller only, so controller 1 still
  // follows.
  EXPECT_EQ(GetNext(device, {0, 255, 0}).index, (Index{1, 1, 0}));
  // These are the highest values in range, and nothing in the profile comes after them.
  EXPECT_EQ(GetNext(device, {253, 253, 253}).status, MIB_TRY_NEXT);
  EXPECT_EQ(Get(device, {0, 1, 254}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
}

TEST_F(ScsiTest, FailuresAnswerByRequestType) {
  MibVariable* bus = Row2(2, 22, "", 0, 1, I, ScsiIndexHandler);
  // SET is refused by its type before the instance matters: (0, 1) exists and (0, 0) does not, yet
  // both give genErr.
  EXPECT_EQ(Call(bus, SNMP_PDU_SET, {0, 1}).status, static_cast<UINT>(SNMP_ERRORSTATUS_GENERR));
  EXPECT_EQ(Call(bus, SNMP_PDU_SET, {0, 0}).status, static_cast<UINT>(SNMP_ERRORSTATUS_GENERR));
  // No key buffer: every read fails, so nothing is present.
  ZtqTestFailAllocations(1, 1000);  // the binding's name is allocated first
  // The first argument of ZtqTestFailAllocations is how many allocations still succeed and the
  // second how many then fail, so (1, 1000) spares the binding's name alone. The status is kept in
  // a local so that allocation works again before the check runs.
  UINT get = Get(bus, {0, 1}).status;
  ZtqTestFailAllocations(0, 0);
  EXPECT_EQ(get, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  // No answer name: genErr, the binding as it was. The binding's name and the
  // key buffer of the one presence read that finds bus (0, 1) come first.
  ZtqTestFailAllocations(2, 1);
  Answer noName = GetNext(bus, {0, 1});
  ZtqTestFailAllocations(0, 0);
  EXPECT_EQ(noName.status, static_cast<UINT>(SNMP_ERRORSTATUS_GENERR));
  EXPECT_TRUE(noName.sameName);
  // A field read that fails: noSuchName for GET, the column's end for GETNEXT.
  MibVariable* outside = Device(9, 30, "", -1, 4, C, ScsiFieldHandler);
  // The instance (0, 0, 0, 0) is present, so it is the offset of -1 that makes this read fail.
  EXPECT_EQ(Get(outside, {0, 1, 0}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
  EXPECT_EQ(GetNext(outside, {}).status, MIB_TRY_NEXT);
}

// Key bytes 254 and 255 name no instance, even where the hardware answers
// for them: the search passes them and the walk ends.
TEST(ScsiRangeTest, PositionsFrom254OnAreNeverPresent) {
  HardwareMachine machine(R"({"records": {
    "21": {"instances": [{"key": [0], "fields": [{"at": 1, "u8": 1}]}, {"key": [254], "fields": [{"at": 1, "u8": 1}]}]},
    "22": {"instances": [{"key": [0, 253], "fields": [{"at": 1, "u8": 1}]}, {"key": [0, 254], "fields": [{"at": 1, "u8": 1}]},
                         {"key": [254, 0], "fields": [{"at": 1, "u8": 1}]}]}}})");
  Variables variables;
  MibVariable* bus = variables.Make({{5, 2, 2, 1, 1, 2}, 22, 0, "", "", 0, 1, 2, I, 0, ScsiIndexHandler});
  // Index 254 minus one is 253, the highest bus position that can be answered.
  EXPECT_EQ(Get(bus, {0, 254}).number, 254);  // bus 253
  // The next candidate is raw bus 254, which the profile marks as present. Only the range rule
  // keeps it out of the answer.
  EXPECT_EQ(GetNext(bus, {0, 254}).status, MIB_TRY_NEXT);
  // Likewise controller 254 would follow 253 and has both a controller and a bus record.
  EXPECT_EQ(GetNext(bus, {253, 1}).status, MIB_TRY_NEXT);
  TreeKey key = {254, 0, E, E, E, E, E, E};
  // Asks for the presence directly, first with the controller position out of range and then with
  // the bus position.
  EXPECT_FALSE(ScsiPresent(22, key));
  key[0] = 0;
  key[1] = 254;
  EXPECT_FALSE(ScsiPresent(22, key));
}

TEST(ScsiAbsentTest, NoControllerEndsEveryColumn) {
  HardwareMachine machine(R"({})");
  Variables variables;
  MibVariable* bus = variables.Make({{5, 2, 2, 1, 1, 2}, 22, 0, "", "", 0, 1, 2, I, 0, ScsiIndexHandler});
  MibVariable* unit = variables.Make({{5, 2, 5, 1, 1, 5}, 30, 0, "", "", 3, 41, 3, S, 0, ScsiFieldHandler});
  // With no records at all the search runs through its whole range without a hit. Both the index
  // handler and the unit-level field handler must turn that into the end of the column, not an
  // error.
  EXPECT_EQ(GetNext(bus, {}).status, MIB_TRY_NEXT);
  EXPECT_EQ(GetNext(unit, {}).status, MIB_TRY_NEXT);
  EXPECT_EQ(Get(unit, {0, 1, 0}).status, static_cast<UINT>(SNMP_ERRORSTATUS_NOSUCHNAME));
}

}  // namespace
}  // namespace ztq::test
