// Missing and malformed profiles: an empty machine, never a half-read one, and
// one message that names the file, the place and the fault.
#include "maker/profile.h"
#include "maker/ztqinit.h"
#include "tests/maker/hardware_fixture.h"

namespace ztq::test {
namespace {

// Every part of the machine is empty.
void ExpectEmptyMachine() {
  // Record 4 has no key, record 0 a 32-bit one and record 21 a SCSI byte, so three forms of lookup
  // must all come back empty. WithValidParts fills record 4, which makes this line the check that
  // no record of a refused profile survived.
  EXPECT_EQ(ReadHardware(4, 0, 1).status, kHciNoInstance);
  EXPECT_EQ(ReadHardware(0, 0, 0, Le32(0)).status, kHciNoInstance);
  EXPECT_EQ(ReadHardware(21, 0, 1, {0}).status, kHciNoInstance);
  // Tree 0 is the one WithValidParts fills. Number 2 is left out because a profile has no such
  // tree.
  EXPECT_EQ(ZTQInit(0), nullptr);
  EXPECT_EQ(ZTQInit(1), nullptr);
  EXPECT_EQ(ZTQInit(3), nullptr);
  void* records[12];
  // Each slot starts as a non-null address, so a null found afterwards must have been written by
  // ZTQInitIF. The array's 12 slots match the 12 positions a profile's table4 may hold.
  for (void*& r : records) r = &records;
  ZTQInitIF(4, records);
  for (void* r : records) EXPECT_EQ(r, nullptr);
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
  // twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(HardwareTest, AMissingProfileIsAnEmptyMachineWithoutComplaint) {
  testing::internal::CaptureStderr();
  ExpectEmptyMachine();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(HardwareTest, AMissingProfileNamedByZtqHardwareIsReported) {
  std::string named = prefix_.path() + "/nowhere.json";
  // Nothing is written at this path. Naming a profile explicitly is what turns a missing file from
  // a silent case into a reported one, as the test above shows for the default path.
  setenv("ZTQ_HARDWARE", named.c_str(), 1);
  ZtqTestReloadHardware();
  testing::internal::CaptureStderr();
  ExpectEmptyMachine();
  std::string said = testing::internal::GetCapturedStderr();
  // ExpectEmptyMachine makes seven calls into the machine, yet the path may appear only once in
  // the output.
  EXPECT_EQ(Occurrences(said, named), 1u) << said;
}

TEST_F(HardwareTest, AnEmptyProfileObjectIsAnEmptyMachine) {
  // Records, trees and table4 are all optional, so their absence is no fault and must print
  // nothing.
  UseProfile("{}");
  testing::internal::CaptureStderr();
  ExpectEmptyMachine();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(HardwareTest, CommentsAndNotesAreAllowed) {
  // Both comment forms appear, and notes sit at the top level, in a record and in a field.
  UseProfile(R"({
    // a hand-written profile
    "description": "test", "note": "ignored",
    "records": { "4": { "note": "x", "fields": [ { "at": 0, "u8": 5, "note": "y" } ] } } /* end */ })");
  // Reading the 5 back shows that the profile was accepted, since a refused one would leave record
  // 4 absent.
  EXPECT_EQ(ReadHardware(4, 0, 1).bytes, std::vector<uint8_t>{5});
}

struct BadProfile {
  // Doubles as a lookup key: where profile is null, ProfileFor compares this exact text, so a
  // renamed row needs its branch there renamed too.
  const char* name;
  const char* profile;  // the part that is wrong; the rest of the profile is valid
  // A path of member names and list indexes from the root, such as /records/20/instances/1/key for
  // the second instance. Text that does not parse has a line and column instead.
  const char* place;
  // A fragment that the message must contain, not the whole message.
  const char* what;
};

// Each profile below also holds a valid record, tree and table-4 entry, so
// that an empty machine shows that nothing of it was kept.
std::string WithValidParts(const std::string& records, const std::string& trees = "", const std::string& rest = "") {
  // The comma before the extra records or trees is added only when there are some, because JSON
  // allows no trailing comma. Passing "7": {} as records gives "4": {...}, "7": {} inside one
  // object. The last argument is pasted in unchanged, so it has to bring its own comma.
  return R"({ "records": { "4": { "fields": [ { "at": 0, "u8": 1 } ] })" + std::string(records.empty() ? "" : ", ") +
         records + R"( }, "trees": { "0": [ { "key": 0 } ])" + std::string(trees.empty() ? "" : ", ") + trees +
         R"( }, "table4": [ null, { "u": 1 } ])" + rest + " }";
}

// Rows with their own text are faulty in syntax or at the top level. The null rows get theirs from
// ProfileFor, which puts a single fault among valid parts.
const BadProfile kBadProfiles[] = {
    {"syntax", R"({ "records": { "4": { "fields": [ { "at": 0, "u8": 1 } ] } )", "line 1, column ", "syntax error"},
    {"not an object", "[1, 2]", "/", "a hardware profile is an object"},
    {"records as a list", R"({ "records": [] })", "/records", "is an object"},
    {"unknown top-level member", R"({ "record": {} })", "/record", "unknown member \"record\""},
    {"unknown record", nullptr, "/records/7", "\"7\" is no record"},
    {"record id with a leading zero", nullptr, "/records/04", "is no record"},
    {"duplicate member", nullptr, "/records/27", "given twice"},
    {"number key given as a pair", nullptr, "/records/0/instances/0/key",
     "record 0 takes as its key a 32-bit number, not [0,1]"},
    {"pair key given as a number", nullptr, "/records/1/instances/0/key",
     "record 1 takes as its key a pair of 32-bit numbers"},
    {"too few SCSI key bytes", nullptr, "/records/22/instances/0/key",
     "record 22 takes as its key 2 SCSI key bytes [a, b], not [0]"},
    {"byte key out of range", nullptr, "/records/6/instances/0/key", "from 0 to 255, not 256"},
    {"instance without a key", nullptr, "/records/0/instances/0", "needs its \"key\""},
    {"instance given twice", nullptr, "/records/20/instances/1/key", "instance 1 of record 20 is given twice"},
    {"keyless record with instances", nullptr, "/records/27/instances", "record 27 has no instances"},
    {"keyed record with fields", nullptr, "/records/0", "record 0 has instances"},
    {"field past the bound", nullptr, "/records/27/fields/0/at", "from 0 to 65535, not 70000"},
    {"field ending past the bound", nullptr, "/records/27/fields/0",
     "covers bytes 65534 to 65537, beyond record 27's body (bytes 0 to 65535)"},
    {"u8 out of range", nullptr, "/records/27/fields/0/u8", "u8 is a whole number from 0 to 255, not 300"},
    {"fraction", nullptr, "/records/27/fields/0/u32", "whole number"},
    {"text as a number", nullptr, "/records/27/fields/0/text", "text is a text"},
    {"field with two types", nullptr, "/records/27/fields/0", "both u8 and text"},
    {"field without a type", nullptr, "/records/27/fields/0", "needs its value"},
    {"width without a text", nullptr, "/records/27/fields/0/width", "goes with a text only"},
    {"odd hex", nullptr, "/records/27/fields/0/hex", "byte pairs"},
    {"misspelt member", nullptr, "/records/27/feilds", "unknown member \"feilds\""},
    {"status as a text", nullptr, "/records/27/status", "whole number"},
    {"tree node data below its header", nullptr, "/trees/1/0/fields/0/at", "from 12 to 311, not 8"},
    {"tree node data past its end", nullptr, "/trees/1/0/fields/0",
     "covers bytes 310 to 313, beyond a node's data (bytes 12 to 311)"},
    {"tree-3 data over the pointers", nullptr, "/trees/3/0/fields/0", "text pointers"},
    {"texts outside tree 3", nullptr, "/trees/1/0/texts", "only the nodes of tree 3"},
    {"tree 2", nullptr, "/trees/2", "unknown member \"2\""},
    {"node without a key", nullptr, "/trees/1/0", "needs its \"key\""},
    {"children as an object", nullptr, "/trees/1/0/children", "is a list"},
    {"too deep", nullptr,
     "/trees/1/0/children/0/children/0/children/0/children/0/children/0/children/0/children/0/children/0/"
     "children/0/children/0/children/0/children/0/children/0/children/0/children/0/children",
     "at most 16 levels"},
    {"thirteen table-4 positions", nullptr, "/table4", "12 positions"},
    {"table-4 field out of range", nullptr, "/table4/1/u", "not -1"},
    {"table-4 unknown field", nullptr, "/table4/1/z", "unknown member \"z\""},
};

// The profiles whose fault lies inside an otherwise valid profile.
std::string ProfileFor(const std::string& name) {
  // Record 27 takes no key, so its fields can stand directly in the record and the field under
  // test is the only possible fault.
  auto field = [](const std::string& json) { return R"("27": { "fields": [ )" + json + " ] }"; };
  auto node = [](int tree, const std::string& json) { return "\"" + std::to_string(tree) + "\": [ " + json + " ]"; };
  if (name == "unknown record") return WithValidParts(R"("7": {})");
  // Read as a number, this id would be 4. It has to be refused for its spelling, not taken for the
  // record 4 already there.
  if (name == "record id with a leading zero") return WithValidParts(R"("04": {})");
  // Either member would pass alone; only the repetition is wrong.
  if (name == "duplicate member") return WithValidParts(R"("27": {}, "27": {})");
  if (name == "number key given as a pair") return WithValidParts(R"("0": { "instances": [ { "key": [0, 1] } ] })");
  if (name == "pair key given as a number") return WithValidParts(R"("1": { "instances": [ { "key": 3 } ] })");
  if (name == "too few SCSI key bytes") return WithValidParts(R"("22": { "instances": [ { "key": [0] } ] })");
  if (name == "byte key out of range") return WithValidParts(R"("6": { "instances": [ { "key": 256 } ] })");
  if (name == "instance without a key") return WithValidParts(R"("0": { "instances": [ { "fields": [] } ] })");
  // The place names index 1, the later of the two equal keys.
  if (name == "instance given twice") return WithValidParts(R"("20": { "instances": [ { "key": 1 }, { "key": 1 } ] })");
  // Even an empty list is refused, since the member itself does not belong in a record without a
  // key. The next case is the reverse: fields directly in a keyed record.
  if (name == "keyless record with instances") return WithValidParts(R"("27": { "instances": [] })");
  if (name == "keyed record with fields") return WithValidParts(R"("0": { "fields": [] })");
  if (name == "field past the bound") return WithValidParts(field(R"({ "at": 70000, "u8": 1 })"));
  // The offset alone is within 0 to 65535, but four bytes from 65534 end at 65537. The place is
  // therefore the field, whereas the offset 70000 above is refused at its own "at".
  if (name == "field ending past the bound") return WithValidParts(field(R"({ "at": 65534, "u32": 1 })"));
  if (name == "u8 out of range") return WithValidParts(field(R"({ "at": 0, "u8": 300 })"));
  if (name == "fraction") return WithValidParts(field(R"({ "at": 0, "u32": 1.5 })"));
  if (name == "text as a number") return WithValidParts(field(R"({ "at": 0, "text": 5 })"));
  if (name == "field with two types") return WithValidParts(field(R"({ "at": 0, "u8": 1, "text": "a" })"));
  if (name == "field without a type") return WithValidParts(field(R"({ "at": 0 })"));
  if (name == "width without a text") return WithValidParts(field(R"({ "at": 0, "u8": 1, "width": 4 })"));
  if (name == "odd hex") return WithValidParts(field(R"({ "at": 0, "hex": "abc" })"));
  if (name == "misspelt member") return WithValidParts(R"("27": { "feilds": [] })");
  if (name == "status as a text") return WithValidParts(R"("27": { "status": "bad" })");
  if (name == "tree node data below its header")
    return WithValidParts("", node(1, R"({ "key": 0, "fields": [ { "at": 8, "u8": 1 } ] })"));
  // Four bytes from 310 end at 313, past the last data byte, 311.
  if (name == "tree node data past its end")
    return WithValidParts("", node(1, R"({ "key": 0, "fields": [ { "at": 310, "u32": 1 } ] })"));
  // Bytes 17 to 20 lie inside the 12 to 311 that a node's data may use, so only the rule for tree
  // 3 can refuse them.
  if (name == "tree-3 data over the pointers")
    return WithValidParts("", node(3, R"({ "key": 0, "fields": [ { "at": 17, "u32": 1 } ] })"));
  if (name == "texts outside tree 3") return WithValidParts("", node(1, R"({ "key": 0, "texts": { "19": "a" } })"));
  // The node list is empty, which leaves the tree's number as the only fault.
  if (name == "tree 2") return WithValidParts("", node(2, ""));
  if (name == "node without a key") return WithValidParts("", node(1, R"({ "kind": 0 })"));
  if (name == "children as an object") return WithValidParts("", node(1, R"({ "key": 0, "children": {} })"));
  if (name == "too deep") {
    std::string nested = R"({ "key": 0 })";
    // One node wrapped 16 times makes 17 levels, one more than allowed. The expected place has 15
    // "children/0" steps below the top node, which reaches level 16, and ends at that node's
    // "children".
    for (int i = 0; i < 16; ++i) nested = R"({ "key": 0, "children": [ )" + nested + " ] }";
    return WithValidParts("", node(1, nested));
  }
  // Written out in full because WithValidParts already brings a table4, and a second one would be
  // a duplicate member. Null positions count towards the limit as well.
  if (name == "thirteen table-4 positions")
    return R"({ "records": { "4": { "fields": [ { "at": 0, "u8": 1 } ] } }, "trees": { "0": [ { "key": 0 } ] },
               "table4": [ null, null, null, null, null, null, null, null, null, null, null, null, null ] })";
  if (name == "table-4 field out of range")
    return R"({ "records": { "4": { "fields": [ { "at": 0, "u8": 1 } ] } }, "table4": [ null, { "u": -1 } ] })";
  if (name == "table-4 unknown field")
    return R"({ "records": { "4": { "fields": [ { "at": 0, "u8": 1 } ] } }, "table4": [ null, { "z": 1 } ] })";
  // An unknown name gives empty text, which the caller's assertion catches before it could be
  // tested as a syntax error.
  return "";
}

TEST_F(HardwareTest, TheValidPartsAloneMakeAMachine) {
  // The baseline for the refusals below: if these parts were faulty themselves, every case built
  // on them would be refused for the wrong reason.
  UseProfile(WithValidParts(""));
  EXPECT_EQ(ReadHardware(4, 0, 1).status, 0);
  EXPECT_NE(ZTQInit(0), nullptr);
}

TEST_F(HardwareTest, MalformedProfilesAreRefusedOnceWithFilePlaceAndFault) {
  for (const BadProfile& bad : kBadProfiles) {
    SCOPED_TRACE(bad.name);
    std::string profile = bad.profile != nullptr ? bad.profile : ProfileFor(bad.name);
    ASSERT_FALSE(profile.empty());
    UseProfile(profile);
    testing::internal::CaptureStderr();
    ExpectEmptyMachine();
    // The second round checks that a refusal is remembered: asking again must neither revive the
    // machine nor repeat the message.
    ExpectEmptyMachine();
    std::string said = testing::internal::GetCapturedStderr();
    // Counting line ends also requires the message to fit on one line.
    EXPECT_EQ(Occurrences(said, "\n"), 1u) << "one message: " << said;
    // Only the start of the place is compared, so "/records" would also match "/records/7"; the
    // fault text checked next narrows it down.
    EXPECT_NE(said.find(ProfileFile() + ": " + bad.place), std::string::npos) << said;
    EXPECT_NE(said.find(bad.what), std::string::npos) << said;
  }
}

TEST_F(HardwareTest, DeeplyNestedTextIsRefusedWithoutExhaustingTheStack) {
  const int depth = 200000;
  // The brackets balance, so the text is well-formed JSON and depth is the only ground for
  // refusing it.
  UseProfile(R"({ "records": )" + std::string(depth, '[') + std::string(depth, ']') + " }");
  testing::internal::CaptureStderr();
  ExpectEmptyMachine();
  std::string said = testing::internal::GetCapturedStderr();
  // Refused where the nesting goes deeper than any profile's, before the
  // document is built.
  EXPECT_NE(said.find(": /records/0/0/0/"), std::string::npos) << said;
  EXPECT_NE(said.find("nest deeper here than a profile goes"), std::string::npos) << said;
}

TEST_F(HardwareTest, AProfileThatIsNoFileIsReportedAndEmpty) {
  // Writing a file below hardware.json makes that path a directory: it exists, so it must be
  // reported, unlike a missing profile. UseProfile cannot set this up, hence the explicit reload.
  prefix_.WriteFile("hardware.json/inside", "x");
  ZtqTestReloadHardware();
  testing::internal::CaptureStderr();
  ExpectEmptyMachine();
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(ProfileFile() + ": not a file"), std::string::npos) << said;
}

TEST(ProfileReader, AReadIsAllOrNothingAndNamesTheSource) {
  std::string error;
  // A record without fields is valid. The name passed in serves as the prefix of error messages.
  EXPECT_NE(maker::ReadProfile(R"({ "records": { "4": {} } })", "p.json", &error), nullptr);
  // The valid record 4 comes before the faulty record 9, and still no machine is returned.
  EXPECT_EQ(
      maker::ReadProfile(R"({ "records": { "4": {}, "9": { "instances": [ { "key": "a" } ] } } })", "p.json", &error),
      nullptr);
  EXPECT_EQ(error.rfind("p.json: /records/9/instances/0/key: record 9 takes as its key a 32-bit number", 0), 0u)
      << error;
  // Empty text is a syntax error at the very first position, unlike the empty object "{}".
  EXPECT_EQ(maker::ReadProfile("", "empty.json", &error), nullptr);
  EXPECT_EQ(error.rfind("empty.json: line 1, column 1: ", 0), 0u) << error;
  // On the third line, four spaces, "4", a colon, a space, the brace and another space fill
  // columns 1 to 11, so the stray bracket is at column 12.
  EXPECT_EQ(maker::ReadProfile("{\n  \"records\": {\n    \"4\": { ]\n", "l.json", &error), nullptr);
  EXPECT_EQ(error.rfind("l.json: line 3, column 12: ", 0), 0u) << error;
}

}  // namespace
}  // namespace ztq::test
