// The hardware profile reader on any text: it refuses a bad profile as a
// whole with a place and a reason, or builds a machine whose every answer
// stays inside what it laid out: record reads of any id, key, offset and
// length; trees walked to their leaves, every node's data and tree 3's texts
// read; table 4 at every position.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "maker/machine.h"
#include "maker/profile.h"

namespace {

using namespace ztq::maker;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "profile fuzzer: %s\n", what);
  std::abort();
}

volatile uint32_t sink = 0;

void Touch(const void* bytes, size_t size) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t k = 0; k < size; ++k) sink = sink + p[k];
}

void WalkTree(int tree, const TreeNode* node, int depth, int* nodes) {
  for (; node != nullptr; node = node->next) {
    if (depth > kMaxTreeDepth) Fail("tree deeper than the reader allows");
    if (++*nodes > 100000) Fail("tree with a cycle or without an end");
    Touch(NodeField(node, kTreeNodeData32), kTreeNodeDataSize);
    if (tree == 3) {
      for (int at : {kTree3TextN, kTree3TextO, kTree3TextP}) {
        const char* text = nullptr;
        std::memcpy(&text, Tree3Field(node, at), sizeof(text));
        if (text != nullptr) Touch(text, std::strlen(text) + 1);
      }
    }
    WalkTree(tree, node->child, depth + 1, nodes);
  }
}

void ReadEveryRecord(const Machine& machine) {
  uint8_t output[512];
  uint8_t key[8];
  for (int record = 0; record < 48; ++record) {
    for (uint8_t instance : {0, 1, 2, 255}) {
      std::memset(key, instance, sizeof(key));
      machine.Read(record, 0, 300, key, output);
      machine.Read(record, kMaxRecordBytes - 8, 64, key, output);
      machine.Read(record, 0x7FFFFFF0, 32, key, output);
      machine.Read(record, 5, -1, key, output);
      machine.Read(record, 0, 16, nullptr, output);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  std::unique_ptr<Machine> machine =
      ReadProfile(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json", &error);
  if (machine == nullptr) {
    if (error.rfind("fuzz.json: ", 0) != 0) Fail("refused without naming the file and the place");
    return 0;
  }
  ReadEveryRecord(*machine);
  for (int tree : {0, 1, 3}) {
    int nodes = 0;
    WalkTree(tree, machine->Tree(tree), 0, &nodes);
  }
  for (int position = -1; position <= kTable4Positions; ++position) {
    if (const Table4Record* record = machine->Table4(position)) Touch(record, sizeof(*record));
  }
  return 0;
}
