// Calling a MibHandler directly as the dispatcher would: a binding whose name
// is taken from the global heap, a value buffer full of leftovers from an
// earlier call, and what the handler answered.
#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "maker/test_control.h"
#include "mib/variable.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {

// The rows the tests answer, with the source fields the table gives them.
struct Row {
  std::vector<UINT> oid;
  INT sourceId = -1;
  UINT cell = 0;
  std::string path;
  std::string column;
  INT offset = 0;
  INT length = 0;
  INT indexCount = 0;
  BYTE asnType = ASN_INTEGER;
  INT fixedLength = 0;
  MibHandler handler = nullptr;
};

// Keeps the variables (and their oid arrays) for the test's life.
class Variables {
 public:
  MibVariable* Make(const Row& row) {
    oids_.push_back(row.oid);
    MibVariable v{};
    v.oid.idLength = static_cast<UINT>(oids_.back().size());
    v.oid.ids = oids_.back().data();
    v.sourceId = row.sourceId;
    v.sourceKind = kSourceTableColumn;
    v.cell = row.cell;
    std::strncpy(v.path, row.path.c_str(), sizeof v.path - 1);
    std::strncpy(v.column, row.column.c_str(), sizeof v.column - 1);
    v.offset = row.offset;
    v.length = row.length;
    v.indexCount = row.indexCount;
    v.asnType = row.asnType;
    v.fixedLength = row.fixedLength;
    v.handler = row.handler;
    variables_.push_back(v);
    return &variables_.back();
  }

 private:
  std::deque<std::vector<UINT>> oids_;
  std::deque<MibVariable> variables_;
};

struct Answer {
  UINT status = 0;
  std::vector<UINT> index;  // the answer's sub-identifiers after prefix + oid
  bool sameName = false;    // the binding kept the name it was given
  BYTE asnType = 0;
  LONG number = 0;
  std::string text;  // OCTET STRING bytes
};

inline std::vector<UINT> FullName(const MibVariable* variable, const std::vector<UINT>& index) {
  std::vector<UINT> name(EnterprisePrefixIds, EnterprisePrefixIds + kEnterprisePrefixLength);
  name.insert(name.end(), variable->oid.ids, variable->oid.ids + variable->oid.idLength);
  name.insert(name.end(), index.begin(), index.end());
  return name;
}

// Calls the variable's handler for the instance `index` (empty: none).
inline Answer Call(MibVariable* variable, UINT requestType, const std::vector<UINT>& index) {
  std::vector<UINT> name = FullName(variable, index);
  RFC1157VarBind binding{};
  binding.name.idLength = static_cast<UINT>(name.size());
  binding.name.ids = static_cast<UINT*>(GlobalAlloc(GPTR, name.size() * sizeof(UINT)));
  std::memcpy(binding.name.ids, name.data(), name.size() * sizeof(UINT));
  binding.value.asnType = ASN_NULL;
  binding.value.asnValue.number = 0x5A5A5A5A;
  BYTE valueBuffer[kValueBufferSize];
  std::memset(valueBuffer, 0xC3, sizeof valueBuffer);  // a value left from an earlier call
  UINT* given = binding.name.ids;

  Answer answer;
  answer.status = variable->handler(valueBuffer, requestType, variable, &binding);
  answer.sameName = binding.name.ids == given;
  UINT head = kEnterprisePrefixLength + variable->oid.idLength;
  for (UINT i = head; i < binding.name.idLength; ++i) answer.index.push_back(binding.name.ids[i]);
  answer.asnType = binding.value.asnType;
  if (binding.value.asnType == ASN_OCTETSTRING || binding.value.asnType == ASN_IPADDRESS) {
    if (binding.value.asnValue.string.stream != nullptr) {
      answer.text.assign(reinterpret_cast<const char*>(binding.value.asnValue.string.stream), binding.value.asnValue.string.length);
      if (binding.value.asnValue.string.dynamic) GlobalFree(binding.value.asnValue.string.stream);
    }
  } else {
    answer.number = binding.value.asnValue.number;
  }
  GlobalFree(binding.name.ids);
  return answer;
}

inline Answer Get(MibVariable* variable, const std::vector<UINT>& index) { return Call(variable, kRequestGet, index); }
inline Answer GetNext(MibVariable* variable, const std::vector<UINT>& index) { return Call(variable, kRequestGetNext, index); }

// Every instance a GETNEXT walk of the column lists, from its start. Stops
// (and fails the test) when an answer does not follow its request.
std::vector<std::vector<UINT>> WalkColumn(MibVariable* variable, int limit = 2000);

// A prefix of its own with `profile` as its hardware, loaded afresh.
class HardwareMachine {
 public:
  explicit HardwareMachine(const std::string& profile) {
    prefix_.WriteFile("hardware.json", profile);
    ZtqTestReloadHardware();
  }
  ~HardwareMachine() { ZtqTestReloadHardware(); }

 private:
  TestPrefix prefix_;
};

}  // namespace ztq::test
