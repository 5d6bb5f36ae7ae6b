// Reading a hardware profile: JSON in, a Machine out, or one message that says
// where the text is wrong. Nothing of a refused profile is kept.
//
// Memory is bounded by the text's size: reading a profile takes at most
// kMemoryFactor times its size plus kMemorySlack (the parsed document and
// the machine built from it, both counted as they grow), and lists and
// objects nest at most kMaxNesting deep. A text that would take more is
// refused, at the place where it ran out, before that memory is taken: the
// parser's first pass counts what the document will cost, and building the
// machine counts each body and node.
#include "maker/profile.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>
#include <vector>

namespace ztq::maker {
namespace {

using nlohmann::json;

struct ProfileError {
  std::string place;
  std::string what;
};

[[noreturn]] void Refuse(std::string place, std::string what) {
  throw ProfileError{place.empty() ? "/" : std::move(place), std::move(what)};
}

// The deepest nesting of lists and objects a profile needs is 2 per tree
// level (a node and its children) and a few more around them.
constexpr size_t kMaxNesting = 2 * kMaxTreeDepth + 16;
constexpr size_t kMemoryFactor = 16;
constexpr size_t kMemorySlack = size_t{16} << 20;

// What reading the profile may still take.
class MemoryBudget {
 public:
  explicit MemoryBudget(size_t textSize) : limit_(kMemoryFactor * textSize + kMemorySlack) {}
  // False once more than the limit has been spent.
  bool Spend(size_t bytes) {
    spent_ += bytes;
    return spent_ <= limit_;
  }
  std::string Refusal() const {
    return "the profile would take more than " + std::to_string(limit_ >> 20) + " MiB of memory to read (" +
           std::to_string(kMemoryFactor) + " times its size and " + std::to_string(kMemorySlack >> 20) +
           " MiB); a profile that large is refused";
  }

 private:
  size_t limit_;
  size_t spent_ = 0;
};

// The budget of the profile being read on this thread.
thread_local MemoryBudget* budget = nullptr;

void Spend(size_t bytes, const std::string& place) {
  if (budget != nullptr && !budget->Spend(bytes)) Refuse(place, budget->Refusal());
}

std::string EscapePointer(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

// A short rendering of a value for a message. Nested values are only named:
// rendering them whole could take as long, and recurse as deep, as the file.
std::string Shown(const json& value) {
  if (value.is_object()) return "an object {...}";
  if (value.is_array()) {
    bool flat = value.size() <= 8;
    for (const json& element : value) flat = flat && !element.is_structured();
    if (!flat) return "a list of " + std::to_string(value.size()) + (value.size() == 1 ? " value" : " values");
  }
  std::string text = value.dump();
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return text;
}

// A value of the profile and the JSON pointer that leads to it.
struct Value {
  const json& v;
  std::string path;

  Value Member(const std::string& name) const { return {v.at(name), path + "/" + EscapePointer(name)}; }
  Value Element(size_t i) const { return {v.at(i), path + "/" + std::to_string(i)}; }
  bool Has(const char* name) const { return v.contains(name); }
};

void ExpectObject(const Value& x, const char* what) {
  if (!x.v.is_object()) Refuse(x.path, std::string(what) + " is an object {...}, not " + Shown(x.v));
}

void ExpectArray(const Value& x, const char* what) {
  if (!x.v.is_array()) Refuse(x.path, std::string(what) + " is a list [...], not " + Shown(x.v));
}

// Refuses members other than `allowed` (and "note", a remark for the reader
// of the file, which must be a text).
void CheckMembers(const Value& x, std::initializer_list<const char*> allowed) {
  for (auto it = x.v.begin(); it != x.v.end(); ++it) {
    if (it.key() == "note") {
      if (!it.value().is_string()) Refuse(x.path + "/note", "a note is a text");
      continue;
    }
    bool known = false;
    std::string list;
    for (const char* name : allowed) {
      known = known || it.key() == name;
      list += list.empty() ? "" : ", ";
      list += name;
    }
    if (!known)
      Refuse(x.path + "/" + EscapePointer(it.key()), "unknown member \"" + it.key() + "\" (expected " + list + ")");
  }
}

int64_t Integer(const Value& x, int64_t low, int64_t high, const std::string& what) {
  std::string range = " from " + std::to_string(low) + " to " + std::to_string(high);
  if (x.v.is_number_unsigned()) {
    uint64_t u = x.v.get<uint64_t>();
    if (u <= static_cast<uint64_t>(high) && (low <= 0 || u >= static_cast<uint64_t>(low)))
      return static_cast<int64_t>(u);
  } else if (x.v.is_number_integer()) {
    int64_t s = x.v.get<int64_t>();
    if (s >= low && s <= high) return s;
  }
  Refuse(x.path, what + " is a whole number" + range + ", not " + Shown(x.v));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<uint8_t> HexBytes(const Value& x) {
  if (!x.v.is_string()) Refuse(x.path, "hex is a text of hexadecimal byte pairs, not " + Shown(x.v));
  std::string digits;
  for (char c : x.v.get<std::string>()) {
    if (c == ' ' || c == ':' || c == '-') continue;
    if (HexDigit(c) < 0) Refuse(x.path, std::string("hex holds a character that is no hexadecimal digit: '") + c + "'");
    digits += c;
  }
  if (digits.empty() || digits.size() % 2 != 0) Refuse(x.path, "hex is a whole number of byte pairs, at least one");
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < digits.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(HexDigit(digits[i]) * 16 + HexDigit(digits[i + 1])));
  return bytes;
}

void AppendLittleEndian(std::vector<uint8_t>& bytes, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

struct Field {
  int at = 0;
  std::vector<uint8_t> bytes;
};

// One typed field. Its bytes must lie within [`lowest`, `end`) of the body it
// is written into; `where` names that body in messages.
Field ReadField(const Value& x, int lowest, int end, const std::string& where) {
  ExpectObject(x, "a field");
  CheckMembers(x, {"at", "u8", "u16", "u32", "i32", "text", "width", "hex"});
  if (!x.Has("at")) Refuse(x.path, "a field needs \"at\", its byte offset");
  Field field;
  field.at = static_cast<int>(Integer(x.Member("at"), lowest, end - 1, "the offset \"at\""));

  const char* types[] = {"u8", "u16", "u32", "i32", "text", "hex"};
  std::string type;
  for (const char* t : types) {
    if (!x.Has(t)) continue;
    if (!type.empty()) Refuse(x.path, "a field has one type; this one has both " + type + " and " + t);
    type = t;
  }
  if (type.empty()) Refuse(x.path, "a field needs its value as one of u8, u16, u32, i32, text, hex");
  if (x.Has("width") && type != "text") Refuse(x.path + "/width", "\"width\" goes with a text only");

  Value value = x.Member(type);
  if (type == "u8") AppendLittleEndian(field.bytes, static_cast<uint64_t>(Integer(value, 0, UINT8_MAX, "u8")), 1);
  if (type == "u16") AppendLittleEndian(field.bytes, static_cast<uint64_t>(Integer(value, 0, UINT16_MAX, "u16")), 2);
  if (type == "u32") AppendLittleEndian(field.bytes, static_cast<uint64_t>(Integer(value, 0, UINT32_MAX, "u32")), 4);
  if (type == "i32")
    AppendLittleEndian(field.bytes, static_cast<uint32_t>(Integer(value, INT32_MIN, INT32_MAX, "i32")), 4);
  if (type == "hex") field.bytes = HexBytes(value);
  if (type == "text") {
    if (!value.v.is_string()) Refuse(value.path, "text is a text \"...\", not " + Shown(value.v));
    std::string text = value.v.get<std::string>();
    // Without a width the field is the text and its zero byte. With one, the
    // text is cut to the width or padded with zeros to it: a text of `width`
    // characters or more fills the field with no zero byte.
    int64_t width = static_cast<int64_t>(text.size()) + 1;
    if (x.Has("width")) width = Integer(x.Member("width"), 1, kMaxRecordBytes, "\"width\" of a text");
    if (width > kMaxRecordBytes) Refuse(value.path, "the text is longer than a body can be");
    text.resize(static_cast<size_t>(width), '\0');
    field.bytes.assign(text.begin(), text.end());
  }
  int64_t fieldEnd = static_cast<int64_t>(field.at) + static_cast<int64_t>(field.bytes.size());
  if (fieldEnd > end)
    Refuse(x.path, "the field covers bytes " + std::to_string(field.at) + " to " + std::to_string(fieldEnd - 1) +
                       ", beyond " + where);
  return field;
}

// A body: its fields and, when it is to fail, its status.
RecordBody ReadBody(const Value& x, const std::string& where) {
  RecordBody body;
  if (x.Has("status")) body.status = static_cast<int>(Integer(x.Member("status"), INT32_MIN, INT32_MAX, "\"status\""));
  if (!x.Has("fields")) return body;
  Value fields = x.Member("fields");
  ExpectArray(fields, "\"fields\"");
  for (size_t i = 0; i < fields.v.size(); ++i) {
    std::string bodyName = where + "'s body (bytes 0 to " + std::to_string(kMaxRecordBytes - 1) + ")";
    Field field = ReadField(fields.Element(i), 0, kMaxRecordBytes, bodyName);
    size_t end = static_cast<size_t>(field.at) + field.bytes.size();
    if (body.bytes.size() < end) Spend(end - body.bytes.size(), fields.Element(i).path);
    if (body.bytes.size() < end) body.bytes.resize(end, 0);
    std::copy(field.bytes.begin(), field.bytes.end(), body.bytes.begin() + field.at);
  }
  return body;
}

std::string KeyFormText(KeyForm form) {
  switch (form) {
    case KeyForm::Byte:
      return "one byte, a number from 0 to 255";
    case KeyForm::Number:
      return "a 32-bit number";
    case KeyForm::Pair:
      return "a pair of 32-bit numbers [first, second]";
    case KeyForm::Scsi1:
      return "1 SCSI key byte [a]";
    case KeyForm::Scsi2:
      return "2 SCSI key bytes [a, b]";
    case KeyForm::Scsi3:
      return "3 SCSI key bytes [a, b, c]";
    case KeyForm::Scsi4:
      return "4 SCSI key bytes [a, b, c, d]";
    default:
      return "no key";
  }
}

uint64_t ReadKey(const Value& x, int recordId, KeyForm form) {
  std::string wrong =
      "record " + std::to_string(recordId) + " takes as its key " + KeyFormText(form) + ", not " + Shown(x.v);
  if (form == KeyForm::Byte) {
    if (!x.v.is_number()) Refuse(x.path, wrong);
    return static_cast<uint64_t>(Integer(x, 0, UINT8_MAX, "the key of record " + std::to_string(recordId)));
  }
  if (form == KeyForm::Number) {
    if (!x.v.is_number()) Refuse(x.path, wrong);
    // A negative number is written as the caller's int holds it.
    return static_cast<uint32_t>(Integer(x, INT32_MIN, UINT32_MAX, "the key of record " + std::to_string(recordId)));
  }
  if (form == KeyForm::Pair) {
    if (!x.v.is_array() || x.v.size() != 2) Refuse(x.path, wrong);
    uint64_t first = static_cast<uint32_t>(Integer(x.Element(0), INT32_MIN, UINT32_MAX, "a number of the pair"));
    uint64_t second = static_cast<uint32_t>(Integer(x.Element(1), INT32_MIN, UINT32_MAX, "a number of the pair"));
    return first | second << 32;
  }
  size_t count = KeyByteCount(form);
  if (!x.v.is_array() || x.v.size() != count) Refuse(x.path, wrong);
  uint64_t packed = 0;
  for (size_t i = 0; i < count; ++i)
    packed |= static_cast<uint64_t>(Integer(x.Element(i), 0, UINT8_MAX, "a SCSI key byte")) << (8 * i);
  return packed;
}

int RecordId(const std::string& name, const std::string& path) {
  bool digits = !name.empty() && name.size() <= 4 && (name == "0" || name[0] != '0');
  for (char c : name) digits = digits && c >= '0' && c <= '9';
  int id = digits ? std::stoi(name) : -1;
  if (id < 0 || RecordKeyForm(id) == KeyForm::Unknown) {
    std::string known;
    for (int candidate = 0; candidate < kRecordIdLimit; ++candidate)
      if (RecordKeyForm(candidate) != KeyForm::Unknown)
        known += (known.empty() ? "" : ", ") + std::to_string(candidate);
    Refuse(path, "\"" + name + "\" is no record of the hardware interface (records: " + known + ")");
  }
  return id;
}

void ReadRecord(const Value& x, int id, Machine& machine) {
  std::string name = "record " + std::to_string(id);
  ExpectObject(x, name.c_str());
  KeyForm form = RecordKeyForm(id);
  if (form == KeyForm::None) {
    if (x.Has("instances"))
      Refuse(x.path + "/instances", name + " has no instances: give its \"fields\" (and \"status\") directly");
    CheckMembers(x, {"fields", "status"});
    machine.AddBody(id, 0, ReadBody(x, name));
    return;
  }
  if (x.Has("fields") || x.Has("status"))
    Refuse(x.path,
           name + " has instances: list them under \"instances\", each with its \"key\" (" + KeyFormText(form) + ")");
  CheckMembers(x, {"instances"});
  if (!x.Has("instances")) return;
  Value instances = x.Member("instances");
  ExpectArray(instances, "\"instances\"");
  for (size_t i = 0; i < instances.v.size(); ++i) {
    Value instance = instances.Element(i);
    ExpectObject(instance, "an instance");
    CheckMembers(instance, {"key", "fields", "status"});
    if (!instance.Has("key"))
      Refuse(instance.path, "an instance of " + name + " needs its \"key\" (" + KeyFormText(form) + ")");
    uint64_t key = ReadKey(instance.Member("key"), id, form);
    Spend(sizeof(RecordBody) + 64, instance.path);  // the instance's entry in its record
    if (!machine.AddBody(id, key, ReadBody(instance, name)))
      Refuse(instance.path + "/key", "instance " + Shown(instance.v.at("key")) + " of " + name + " is given twice");
  }
}

NodeOutline ReadNode(const Value& x, int tree, int depth) {
  ExpectObject(x, "a node");
  // The outline (twice: the list that holds it grows) and the node it is laid
  // out as.
  Spend(2 * sizeof(NodeOutline) + kTreeDataEnd32 + 64, x.path);
  CheckMembers(x, {"key", "kind", "fields", "texts", "children"});
  NodeOutline node;
  if (!x.Has("key")) Refuse(x.path, "a node needs its \"key\", 0 to 255");
  node.key = static_cast<uint8_t>(Integer(x.Member("key"), 0, UINT8_MAX, "the key of a node"));
  if (x.Has("kind")) node.kind = static_cast<uint8_t>(Integer(x.Member("kind"), 0, UINT8_MAX, "the kind of a node"));
  std::string where = "a node's data (bytes 12 to " + std::to_string(kTreeDataEnd32 - 1) + ")";
  if (x.Has("fields")) {
    Value fields = x.Member("fields");
    ExpectArray(fields, "\"fields\"");
    for (size_t i = 0; i < fields.v.size(); ++i) {
      Field field = ReadField(fields.Element(i), kTreeNodeData32, kTreeDataEnd32, where);
      int fieldEnd = field.at + static_cast<int>(field.bytes.size());
      if (tree == 3 && field.at < kTree3BytesX && fieldEnd > kTree3TextN)
        Refuse(fields.Element(i).path,
               "bytes 19 to 30 of a tree-3 node are its three text pointers: give the texts under \"texts\"");
      std::copy(field.bytes.begin(), field.bytes.end(), node.data.begin() + (field.at - kTreeNodeData32));
    }
  }
  if (x.Has("texts")) {
    Value texts = x.Member("texts");
    if (tree != 3) Refuse(texts.path, "only the nodes of tree 3 have text pointers");
    ExpectObject(texts, "\"texts\"");
    CheckMembers(texts, {"19", "23", "27"});
    const char* slots[3] = {"19", "23", "27"};
    for (size_t i = 0; i < 3; ++i) {
      if (!texts.Has(slots[i])) continue;
      Value text = texts.Member(slots[i]);
      if (text.v.is_null()) continue;
      if (!text.v.is_string()) Refuse(text.path, "a pointer's text is a text \"...\" or null, not " + Shown(text.v));
      Spend(2 * text.v.get_ref<const std::string&>().size(), text.path);
      node.texts[i] = text.v.get<std::string>();
    }
  }
  if (x.Has("children")) {
    Value children = x.Member("children");
    ExpectArray(children, "\"children\"");
    if (!children.v.empty() && depth + 1 > kMaxTreeDepth)
      Refuse(children.path, "a tree is at most " + std::to_string(kMaxTreeDepth) + " levels deep");
    for (size_t i = 0; i < children.v.size(); ++i)
      node.children.push_back(ReadNode(children.Element(i), tree, depth + 1));
  }
  return node;
}

void ReadTrees(const Value& x, Machine& machine) {
  ExpectObject(x, "\"trees\"");
  CheckMembers(x, {"0", "1", "3"});
  for (int tree : {0, 1, 3}) {
    std::string name = std::to_string(tree);
    if (!x.Has(name.c_str())) continue;
    Value top = x.Member(name);
    ExpectArray(top, ("tree " + name + ", the list of its top-level nodes,").c_str());
    std::vector<NodeOutline> nodes;
    for (size_t i = 0; i < top.v.size(); ++i) nodes.push_back(ReadNode(top.Element(i), tree, 1));
    machine.SetTree(tree, nodes);
  }
}

void ReadTable4(const Value& x, Machine& machine) {
  ExpectArray(x, "\"table4\"");
  if (x.v.size() > static_cast<size_t>(kTable4Positions))
    Refuse(x.path, "table 4 has 12 positions, 0 to 11; this list has " + std::to_string(x.v.size()));
  for (size_t i = 0; i < x.v.size(); ++i) {
    Value entry = x.Element(i);
    if (entry.v.is_null()) continue;
    ExpectObject(entry, "a table-4 record (or null)");
    CheckMembers(entry, {"u", "a", "k", "i", "q", "o"});
    auto number = [&](const char* name) -> DWORD {
      return entry.Has(name)
                 ? static_cast<DWORD>(Integer(entry.Member(name), 0, UINT32_MAX, std::string("\"") + name + "\""))
                 : 0;
    };
    machine.SetTable4(static_cast<int>(i),
                      Table4Record{number("u"), number("a"), number("k"), number("i"), number("q"), number("o")});
  }
}

// The parser's first pass: the first member named twice in an object, which
// the parser would otherwise settle silently by keeping one of them; the
// syntax error, if any; nesting deeper than kMaxNesting; and what the
// document will cost in memory once parsed, spent from the budget (an
// estimate from above of the parser's values, containers and texts).
class Prescreen : public nlohmann::json_sax<json> {
 public:
  explicit Prescreen(MemoryBudget& budget) : budget_(budget) {}

  std::string refusedAt;  // JSON pointer of the member or value at fault
  std::string refusal;    // what is wrong there
  std::string syntax;     // the parser's message

  bool null() override { return Element(0); }
  bool boolean(bool) override { return Element(0); }
  bool number_integer(number_integer_t) override { return Element(0); }
  bool number_unsigned(number_unsigned_t) override { return Element(0); }
  bool number_float(number_float_t, const string_t&) override { return Element(0); }
  bool string(string_t& text) override { return Element(kStringCost + HeapText(text)); }
  bool binary(binary_t&) override { return Element(0); }
  bool start_object(std::size_t) override { return Open(false, kObjectCost); }
  bool key(string_t& name) override {
    Frame& frame = frames_.back();
    frame.current = name;
    if (!budget_.Spend(kMemberCost + HeapText(name))) return Refuse(budget_.Refusal());
    if (frame.keys.insert(name).second) return true;
    return Refuse("the member is given twice in one object");
  }
  bool end_object() override {
    frames_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return Open(true, kArrayCost); }
  bool end_array() override {
    frames_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    syntax = error.what();
    return false;
  }

 private:
  // Bytes, from above, on a 64-bit build with the allocator's own overhead:
  // a value's place in a list (twice its size, for the list's growth); a
  // list, an object, a text; a member (the tree node that holds its name and
  // value). This pass's own records (the names of the objects still open)
  // are gone before the document is built, and never cost more than it.
  static constexpr size_t kSlotCost = 32;
  static constexpr size_t kArrayCost = 32;
  static constexpr size_t kObjectCost = 64;
  static constexpr size_t kStringCost = 48;
  static constexpr size_t kMemberCost = 96;
  static size_t HeapText(const std::string& text) { return text.size() > 15 ? (text.size() + 24) / 16 * 16 : 0; }

  struct Frame {
    bool array;
    long index;
    std::set<std::string> keys;
    std::string current;
  };
  bool Element(size_t cost) {
    bool inList = frames_.empty() || frames_.back().array;  // a member's value lies in its member
    if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
    if (!budget_.Spend((inList ? kSlotCost : 0) + cost)) return Refuse(budget_.Refusal());
    return true;
  }
  bool Open(bool array, size_t cost) {
    if (!Element(cost)) return false;
    if (frames_.size() >= kMaxNesting)
      return Refuse("lists and objects nest deeper here than a profile goes (at most " + std::to_string(kMaxNesting) +
                    " levels)");
    frames_.push_back({array, -1, {}, {}});
    return true;
  }
  bool Refuse(std::string what) {
    refusedAt = Path();
    refusal = std::move(what);
    return false;
  }
  std::string Path() const {
    std::string path;
    for (const Frame& frame : frames_)
      path += "/" + (frame.array ? std::to_string(frame.index) : EscapePointer(frame.current));
    return path;
  }

  MemoryBudget& budget_;
  std::vector<Frame> frames_;
};

// "[json.exception.parse_error.101] parse error at line 3, column 7: syntax
// error ..." becomes the place "line 3, column 7" and the rest.
ProfileError SyntaxError(const std::string& message) {
  size_t at = message.find("at line ");
  size_t colon = at == std::string::npos ? std::string::npos : message.find(": ", at);
  if (colon == std::string::npos) return {"the text", message};
  return {message.substr(at + 3, colon - at - 3), message.substr(colon + 2)};
}

}  // namespace

std::unique_ptr<Machine> ReadProfile(std::string_view text, const std::string& name, std::string* error) {
  MemoryBudget memory(text.size());
  budget = &memory;
  struct Unset {
    ~Unset() { budget = nullptr; }
  } unset;
  try {
    Prescreen prescreen(memory);
    if (!json::sax_parse(text, &prescreen, json::input_format_t::json, true, true)) {
      if (!prescreen.syntax.empty()) throw SyntaxError(prescreen.syntax);
      Refuse(prescreen.refusedAt, prescreen.refusal);
    }
    json document = json::parse(text, nullptr, true, true);
    Value top{document, ""};
    ExpectObject(top, "a hardware profile");
    CheckMembers(top, {"description", "records", "trees", "table4"});
    if (top.Has("description") && !document.at("description").is_string())
      Refuse("/description", "the description is a text");
    auto machine = std::make_unique<Machine>();
    if (top.Has("records")) {
      Value records = top.Member("records");
      ExpectObject(records, "\"records\"");
      for (auto it = records.v.begin(); it != records.v.end(); ++it) {
        Value record = records.Member(it.key());
        ReadRecord(record, RecordId(it.key(), record.path), *machine);
      }
    }
    if (top.Has("trees")) ReadTrees(top.Member("trees"), *machine);
    if (top.Has("table4")) ReadTable4(top.Member("table4"), *machine);
    return machine;
  } catch (const ProfileError& refused) {
    if (error != nullptr) *error = name + ": " + refused.place + ": " + refused.what;
  } catch (const std::exception& failure) {
    if (error != nullptr) *error = name + ": " + failure.what();
  }
  return nullptr;
}

}  // namespace ztq::maker
