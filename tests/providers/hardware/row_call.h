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
#include "tests/support/agent_call.h"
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

// Calls the variable's handler for the instance `index` (empty: none); the
// answer's index is what follows 1.3.6.1.4.1.E + the variable's oid.
Answer Call(MibVariable* variable, UINT requestType, const std::vector<UINT>& index);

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
