/*
 * Collects record instances in memory and turns them into the JSON profile. Instance finds or
 * creates a body, the RecordBody setters append fields to it, and Json writes the sorted maps out
 * as text. Setters append and do not replace, so a test that sets an offset twice counts on the
 * later field winning. Changes made after Install take effect only with another Install.
 */
#include "tests/providers/hardware/hardware_profile.h"

#include <nlohmann/json.hpp>

#include "maker/test_control.h"

namespace ztq::test {

// The form takes part in the order, so Byte(1) and Number(1) are two entries of the map, although
// KeyJson writes both as 1.
bool RecordKey::operator<(const RecordKey& other) const {
  if (form != other.form) return form < other.form;
  if (first != other.first) return first < other.first;
  return second < other.second;
}

RecordBody& RecordBody::U8(int offset, unsigned value) {
  // The mask keeps the value within one byte: 0x104 is stored as 4.
  fields_.push_back({"u8", offset, 1, value & 0xFFu, {}, {}});
  return *this;
}
RecordBody& RecordBody::U16(int offset, unsigned value) {
  fields_.push_back({"u16", offset, 2, value & 0xFFFFu, {}, {}});
  return *this;
}
RecordBody& RecordBody::U32(int offset, uint32_t value) {
  fields_.push_back({"u32", offset, 4, value, {}, {}});
  return *this;
}
RecordBody& RecordBody::Text(int offset, int width, const std::string& text) {
  fields_.push_back({"text", offset, width, 0, text, {}});
  return *this;
}
RecordBody& RecordBody::Bytes(int offset, const std::vector<uint8_t>& bytes) {
  fields_.push_back({"hex", offset, static_cast<int>(bytes.size()), 0, {}, bytes});
  return *this;
}
RecordBody& RecordBody::FailWith(int status) {
  failStatus_ = status;
  return *this;
}

// A map does not move its entries, so the returned reference stays valid while other instances are
// added.
RecordBody& HardwareProfile::Instance(int record, RecordKey key) { return records_[record][key]; }

namespace {

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

nlohmann::json KeyJson(const RecordKey& key) {
  // Two numbers in braces give a JSON array: Pair(0, 2) is written as [0, 2].
  if (key.form == RecordKey::kPair) return {key.first, key.second};
  return key.first;
}

// Fields as docs/hardware-profile.md writes them: { "at": offset, "<type>": value }.
nlohmann::json BodyJson(const RecordBody& body) {
  nlohmann::json fields = nlohmann::json::array();
  for (const RecordBody::Field& field : body.fields()) {
    nlohmann::json f = {{"at", field.offset}};
    if (field.type == "text") {
      f["text"] = field.text;
      f["width"] = field.width;
    } else if (field.type == "hex") {
      f["hex"] = Hex(field.bytes);
    } else {
      f[field.type] = field.number;
    }
    fields.push_back(f);
  }
  nlohmann::json json = {{"fields", fields}};
  if (body.failStatus() != 0) json["status"] = body.failStatus();
  return json;
}

}  // namespace

std::string HardwareProfile::Json() const {
  nlohmann::json records = nlohmann::json::object();
  for (const auto& [id, instances] : records_) {
    nlohmann::json list = nlohmann::json::array();
    // A keyless body stands for the whole record, so other instances under the same record are not
    // written.
    auto keyless = instances.find(RecordKey::None());
    if (keyless != instances.end()) {
      records[std::to_string(id)] = BodyJson(keyless->second);
      continue;
    }
    for (const auto& [key, body] : instances) {
      nlohmann::json instance = BodyJson(body);
      instance["key"] = KeyJson(key);
      list.push_back(instance);
    }
    records[std::to_string(id)] = {{"instances", list}};
  }
  return nlohmann::json({{"records", records}}).dump(2);
}

void HardwareProfile::Install(const TestPrefix& prefix) const {
  // The file has to be in place before the reload reads it.
  prefix.WriteFile("hardware.json", Json());
  ZtqTestReloadHardware();
}

}  // namespace ztq::test
