// The hardware a profile describes, held the way the two stand-ins hand it
// out: record bodies for the read call, data trees laid out as TreeNode, and
// the records of table 4. A Machine is built once and never changed after;
// any number of threads may read it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "maker/tree_node.h"
#include "maker/ztqinit.h"

namespace ztq::maker {

// The form of the key that names an instance of a record. The record id
// alone decides it; callers never pass the key's size.
enum class KeyForm {
  Unknown,  // not a record of this hardware interface
  None,     // one body, no instances: 4, 14, 16, 17, 18, 19, 27, 34
  Byte,     // one byte: 6, 20
  Number,   // a 32-bit number: 0, 2, 3, 5, 9, 15, 35, 42
  Pair,     // two 32-bit numbers: 1
  Scsi1,    // SCSI key bytes: 21
  Scsi2,    // 22
  Scsi3,    // 29
  Scsi4,    // 30, 31
};

// Every record of the interface has an id below this: RecordKeyForm answers
// Unknown from here on, and a Machine holds its records in a table this long.
constexpr int kRecordIdLimit = 64;

KeyForm RecordKeyForm(int recordId);
// Bytes of the key that a record of this form is read with (0 for None).
size_t KeyByteCount(KeyForm form);
// The key's bytes, exactly KeyByteCount(form) of them, as one number:
// a byte or a 32-bit number as it is, a pair as first | second << 32,
// SCSI bytes as b0 | b1 << 8 | ...
uint64_t KeyFromBytes(KeyForm form, const void* key);

// Status of a read the hardware interface cannot serve as asked: a keyed
// record read without a key, a negative offset or length, a length without
// an output.
constexpr int kHciBadRequest = 87;

// Record bodies and trees may not reach beyond these.
constexpr int kMaxRecordBytes = 65536;
constexpr int kTreeDataEnd32 = kTreeNodeData32 + static_cast<int>(kTreeNodeDataSize);
constexpr int kMaxTreeDepth = 16;

struct RecordBody {
  int status = 0;              // 0: the instance answers; anything else: every read of it fails with this
  std::vector<uint8_t> bytes;  // what is written; reads beyond the end answer zero
};

// A node of a tree as a profile describes it, before it is laid out.
struct NodeOutline {
  uint8_t key = 0;
  uint8_t kind = 0;
  std::array<uint8_t, kTreeNodeDataSize> data{};    // data at 32-bit offsets 12 to 311
  std::array<std::optional<std::string>, 3> texts;  // tree 3: the texts the pointers at 19, 23, 27 name
  std::vector<NodeOutline> children;
};

class Machine {
 public:
  Machine() = default;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The hardware read call (see ztqhci.h).
  int Read(int recordId, int offset, int length, const void* key, void* output) const;
  // The first node of the top level of tree 0, 1 or 3, or null.
  TreeNode* Tree(int tree) const;
  // Table 4, position 0 to 11, or null.
  const Table4Record* Table4(int position) const;

  // Building. AddBody answers false when the record already has that instance.
  bool AddBody(int recordId, uint64_t key, RecordBody body);
  void SetTree(int tree, const std::vector<NodeOutline>& topLevel);
  void SetTable4(int position, const Table4Record& record);

 private:
  TreeNode* LayOut(int tree, const std::vector<NodeOutline>& siblings);
  TreeNode* LayOutNode(int tree, const NodeOutline& outline);

  // Indexed by record id.
  std::array<std::map<uint64_t, RecordBody>, kRecordIdLimit> records_;
  std::vector<std::unique_ptr<uint64_t[]>> nodeStorage_;
  std::vector<std::unique_ptr<char[]>> textStorage_;
  std::array<TreeNode*, 4> roots_{};
  std::array<std::optional<Table4Record>, kTable4Positions> table4_;
};

}  // namespace ztq::maker
