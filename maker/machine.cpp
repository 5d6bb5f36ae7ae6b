#include "maker/machine.h"

#include <array>
#include <cstring>

#include "maker/hci_records.h"
#include "maker/ztqhci.h"

namespace ztq::maker {

namespace {

// The records of the hardware interface and the key each is read with.
struct RecordKey {
  int recordId;
  KeyForm form;
};
constexpr RecordKey kRecordKeys[] = {
    {kProcessorRecord, KeyForm::Number},     {kCacheRecord, KeyForm::Pair},
    {kProbeRecord, KeyForm::Number},         {kSlotRecord, KeyForm::Number},
    {kSystemRomRecord, KeyForm::None},       {kMemoryModuleRecord, KeyForm::Number},
    {kSensorRecord, KeyForm::Byte},          {kExpansionSlotRecord, KeyForm::Number},
    {kSystemRecord, KeyForm::None},          {kPortRecord, KeyForm::Number},
    {kChassisRecord, KeyForm::None},         {kMemoryRecord, KeyForm::None},
    {kRomRecord, KeyForm::None},             {kRunStateRecord, KeyForm::None},
    {kStatusRecord, KeyForm::Byte},          {kScsiControllerRecord, KeyForm::Scsi1},
    {kScsiBusRecord, KeyForm::Scsi2},        {kHoodRecord, KeyForm::None},
    {kScsiTargetRecord, KeyForm::Scsi3},     {kScsiUnitRecord, KeyForm::Scsi4},
    {kScsiUnitStatisticsRecord, KeyForm::Scsi4}, {kManagementControllerRecord, KeyForm::None},
    {kDriveBayRecord, KeyForm::Number},      {kEventRecord, KeyForm::Number},
};

// The form of each record id, looked up at every read.
constexpr std::array<KeyForm, kRecordIdLimit> KeyFormsById() {
  std::array<KeyForm, kRecordIdLimit> forms{};
  for (KeyForm& form : forms) form = KeyForm::Unknown;
  for (const RecordKey& record : kRecordKeys) forms[static_cast<size_t>(record.recordId)] = record.form;
  return forms;
}
constexpr std::array<KeyForm, kRecordIdLimit> kKeyFormsById = KeyFormsById();

}  // namespace

KeyForm RecordKeyForm(int recordId) {
  if (recordId < 0 || recordId >= kRecordIdLimit) return KeyForm::Unknown;
  return kKeyFormsById[static_cast<size_t>(recordId)];
}

size_t KeyByteCount(KeyForm form) {
  switch (form) {
    case KeyForm::Byte:
    case KeyForm::Scsi1:
      return 1;
    case KeyForm::Scsi2:
      return 2;
    case KeyForm::Scsi3:
      return 3;
    case KeyForm::Number:
    case KeyForm::Scsi4:
      return 4;
    case KeyForm::Pair:
      return 8;
    default:
      return 0;
  }
}

uint64_t KeyFromBytes(KeyForm form, const void* key) {
  const auto* bytes = static_cast<const uint8_t*>(key);
  auto byte = [bytes](int i) { return static_cast<uint64_t>(bytes[i]) << (8 * i); };
  switch (form) {
    case KeyForm::Byte:
    case KeyForm::Scsi1:
      return byte(0);
    case KeyForm::Scsi2:
      return byte(0) | byte(1);
    case KeyForm::Scsi3:
      return byte(0) | byte(1) | byte(2);
    case KeyForm::Scsi4:
      return byte(0) | byte(1) | byte(2) | byte(3);
    case KeyForm::Number: {
      uint32_t number;
      std::memcpy(&number, bytes, 4);
      return number;
    }
    case KeyForm::Pair: {
      uint32_t first, second;
      std::memcpy(&first, bytes, 4);
      std::memcpy(&second, bytes + 4, 4);
      return first | static_cast<uint64_t>(second) << 32;
    }
    default:
      return 0;
  }
}

int Machine::Read(int recordId, int offset, int length, const void* key, void* output) const {
  if (offset < 0 || length < 0 || (length > 0 && output == nullptr)) return kHciBadRequest;
  KeyForm form = RecordKeyForm(recordId);
  if (form == KeyForm::Unknown) return kHciNoInstance;
  const auto& instances = records_[static_cast<size_t>(recordId)];
  // A keyed record read without a key names no instance the caller meant:
  // refused rather than guessed as key 0. A keyless record ignores any key.
  if (form != KeyForm::None && key == nullptr) return kHciBadRequest;
  uint64_t instanceKey = form == KeyForm::None ? 0 : KeyFromBytes(form, key);
  auto instance = instances.find(instanceKey);
  if (instance == instances.end()) return kHciNoInstance;
  const RecordBody& body = instance->second;
  if (body.status != 0) return body.status;
  // What is written, then zeros for what lies beyond it.
  auto* out = static_cast<uint8_t*>(output);
  size_t size = body.bytes.size();
  size_t start = static_cast<size_t>(offset);
  size_t wanted = static_cast<size_t>(length);
  size_t written = start < size ? (size - start < wanted ? size - start : wanted) : 0;
  if (written > 0) std::memcpy(out, body.bytes.data() + start, written);
  if (wanted > written) std::memset(out + written, 0, wanted - written);
  return 0;
}

TreeNode* Machine::Tree(int tree) const {
  if (tree != 0 && tree != 1 && tree != 3) return nullptr;
  return roots_[static_cast<size_t>(tree)];
}

const Table4Record* Machine::Table4(int position) const {
  if (position < 0 || position >= kTable4Positions) return nullptr;
  const auto& slot = table4_[static_cast<size_t>(position)];
  return slot ? &*slot : nullptr;
}

bool Machine::AddBody(int recordId, uint64_t key, RecordBody body) {
  if (recordId < 0 || recordId >= kRecordIdLimit) return false;
  return records_[static_cast<size_t>(recordId)].emplace(key, std::move(body)).second;
}

void Machine::SetTable4(int position, const Table4Record& record) {
  if (position >= 0 && position < kTable4Positions) table4_[static_cast<size_t>(position)] = record;
}

void Machine::SetTree(int tree, const std::vector<NodeOutline>& topLevel) {
  if (tree != 0 && tree != 1 && tree != 3) return;
  roots_[static_cast<size_t>(tree)] = LayOut(tree, topLevel);
}

TreeNode* Machine::LayOut(int tree, const std::vector<NodeOutline>& siblings) {
  TreeNode* first = nullptr;
  TreeNode** link = &first;
  for (const NodeOutline& outline : siblings) {
    TreeNode* node = LayOutNode(tree, outline);
    *link = node;
    link = &node->next;
  }
  return first;
}

// Every node carries kTreeNodeDataSize data bytes after its header; tree 3
// moves what follows its three native pointers by their growth over 4 bytes,
// so every node has room for that too.
constexpr size_t kNodeBytes = NodeOffset(kTreeDataEnd32) + 3 * (sizeof(void*) - 4);

TreeNode* Machine::LayOutNode(int tree, const NodeOutline& outline) {
  nodeStorage_.emplace_back(new uint64_t[(kNodeBytes + 7) / 8]());
  auto* base = reinterpret_cast<uint8_t*>(nodeStorage_.back().get());
  auto* node = reinterpret_cast<TreeNode*>(base);
  node->next = nullptr;
  node->key = outline.key;
  node->kind = outline.kind;
  if (tree == 3) {
    // The data before the pointers, the pointers, the data after them.
    std::memcpy(base + Tree3Offset(kTreeNodeData32), outline.data.data(), kTree3TextN - kTreeNodeData32);
    const int pointerAt[3] = {kTree3TextN, kTree3TextO, kTree3TextP};
    for (size_t i = 0; i < 3; ++i) {
      const char* text = nullptr;
      if (outline.texts[i]) {
        textStorage_.emplace_back(new char[outline.texts[i]->size() + 1]);
        std::memcpy(textStorage_.back().get(), outline.texts[i]->c_str(), outline.texts[i]->size() + 1);
        text = textStorage_.back().get();
      }
      std::memcpy(base + Tree3Offset(pointerAt[i]), &text, sizeof text);
    }
    std::memcpy(base + Tree3Offset(kTree3BytesX), outline.data.data() + (kTree3BytesX - kTreeNodeData32),
                static_cast<size_t>(kTreeDataEnd32 - kTree3BytesX));
  } else {
    std::memcpy(base + NodeOffset(kTreeNodeData32), outline.data.data(), outline.data.size());
  }
  node->child = LayOut(tree, outline.children);
  return node;
}

}  // namespace ztq::maker
