/*
 * Answers hardware reads from tables in memory that a test fills beforehand. Setters store a body
 * or a status under a record number and key, and ZTQReadRecord looks them up, counts the call and
 * copies the requested bytes. The tables are shared by the whole program, so ClearHardware has to
 * run between tests. No locking is done.
 */
#include "tests/providers/system/hardware_stub.h"

#include <cstring>
#include <map>
#include <utility>

#include "maker/ztqhci.h"

namespace ztq::test {
namespace {

// Keys are widened from 32 bits, so they lie between 0 and 4294967295 and can't meet -1. Key 0 and
// no key stay distinct.
constexpr int64_t kNoKey = -1;
// A field beyond the end of the body set for the instance fails to read.
constexpr int kReadBeyondBody = 5;

struct Instance {
  std::vector<BYTE> body;
  int status = 0;
};

std::map<std::pair<int, int64_t>, Instance>& Records() {
  static std::map<std::pair<int, int64_t>, Instance> records;
  return records;
}

std::map<std::pair<int, int>, int>& FailingFields() {
  static std::map<std::pair<int, int>, int> fields;
  return fields;
}

std::map<int, int>& Reads() {
  static std::map<int, int> reads;
  return reads;
}

// Decides how many bytes may be read through the caller's key pointer.
bool OneByteKey(int record) { return record == 6 || record == 20 || record == 21; }

}  // namespace

void ClearHardware() {
  Records().clear();
  Reads().clear();
  FailingFields().clear();
}

void SetRecord(int record, std::vector<BYTE> body, int status) { Records()[{record, kNoKey}] = {std::move(body), status}; }

void SetInstance(int record, DWORD key, std::vector<BYTE> body, int status) {
  Records()[{record, static_cast<int64_t>(key)}] = {std::move(body), status};
}

void FailInstance(int record, DWORD key, int status) { SetInstance(record, key, {}, status); }

void FailField(int record, int offset, int status) { FailingFields()[{record, offset}] = status; }

std::vector<BYTE> Body(size_t size, size_t offset, std::vector<BYTE> bytes) {
  std::vector<BYTE> body(size, 0);
  // Bytes that would fall beyond `size` are dropped.
  for (size_t i = 0; i < bytes.size() && offset + i < size; ++i) body[offset + i] = bytes[i];
  return body;
}

std::vector<BYTE> TextBody(size_t size, size_t offset, const std::string& text) {
  return Body(size, offset, std::vector<BYTE>(text.begin(), text.end()));
}

// A record not yet read gets an entry of 0.
int ReadsOf(int record) { return Reads()[record]; }

}  // namespace ztq::test

extern "C" int ZTQReadRecord(DWORD, int recordId, int offset, int length, const void* key, void* output) {
  using namespace ztq::test;
  // Counted before the checks, so failed reads are included.
  ++Reads()[recordId];
  int64_t instance = kNoKey;
  if (key != nullptr) {
    if (OneByteKey(recordId)) {
      instance = *static_cast<const BYTE*>(key);
    } else {
      DWORD value;
      std::memcpy(&value, key, sizeof value);
      instance = value;
    }
  }
  // A failing field wins over a missing instance and over the instance's own status.
  auto failing = FailingFields().find({recordId, offset});
  if (failing != FailingFields().end()) return failing->second;
  auto found = Records().find({recordId, instance});
  if (found == Records().end()) return kHciNoInstance;
  if (found->second.status != 0) return found->second.status;
  const std::vector<BYTE>& body = found->second.body;
  // Negatives are ruled out before the casts, which would turn them into huge sizes.
  if (offset < 0 || length < 0 || static_cast<size_t>(offset) + static_cast<size_t>(length) > body.size())
    return kReadBeyondBody;
  if (length > 0) std::memcpy(output, body.data() + offset, static_cast<size_t>(length));
  return 0;
}
