// A small hardware profile built in a test and installed as the prefix's
// hardware.json, for the stand-in hardware library to answer from.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_prefix.h"

namespace ztq::test {

// An instance key in the form its record takes.
struct RecordKey {
  enum Form { kNone, kByte, kNumber, kPair } form = kNone;
  uint32_t first = 0;
  uint32_t second = 0;

  static RecordKey None() { return {}; }
  static RecordKey Byte(uint32_t b) { return {kByte, b, 0}; }
  static RecordKey Number(uint32_t n) { return {kNumber, n, 0}; }
  static RecordKey Pair(uint32_t slot, uint32_t second) { return {kPair, slot, second}; }
  bool operator<(const RecordKey& other) const;
};

// The fields of one record body, at byte offsets.
class RecordBody {
 public:
  RecordBody& U8(int offset, unsigned value);
  RecordBody& U16(int offset, unsigned value);
  RecordBody& U32(int offset, uint32_t value);
  // A text of `width` bytes, zero-filled behind the text.
  RecordBody& Text(int offset, int width, const std::string& text);
  RecordBody& Bytes(int offset, const std::vector<uint8_t>& bytes);
  // Every read of this instance fails with `status`.
  RecordBody& FailWith(int status);

  struct Field {
    std::string type;  // "u8", "u16", "u32", "text", "hex"
    int offset;
    int width;
    uint64_t number;
    std::string text;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Field>& fields() const { return fields_; }
  int failStatus() const { return failStatus_; }

 private:
  std::vector<Field> fields_;
  int failStatus_ = 0;
};

class HardwareProfile {
 public:
  // The body of an instance of a record (created empty when new).
  RecordBody& Instance(int record, RecordKey key);
  RecordBody& Number(int record, uint32_t n) { return Instance(record, RecordKey::Number(n)); }
  RecordBody& Byte(int record, uint32_t n) { return Instance(record, RecordKey::Byte(n)); }
  RecordBody& Pair(int record, uint32_t slot, uint32_t second) {
    return Instance(record, RecordKey::Pair(slot, second));
  }

  std::string Json() const;
  // Writes hardware.json into the prefix and makes the stand-in read it again.
  void Install(const TestPrefix& prefix) const;

 private:
  std::map<int, std::map<RecordKey, RecordBody>> records_;
};

}  // namespace ztq::test
