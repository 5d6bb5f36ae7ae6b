#include "tests/providers/hardware/handler_call.h"

#include <cstring>

namespace ztq::test {

TestColumn::TestColumn(std::vector<UINT> oidIds, MibHandler handler, INT sourceId, INT offset, INT length,
                       BYTE asnType, INT indexCount)
    : oid(std::move(oidIds)) {
  variable.oid.idLength = static_cast<UINT>(oid.size());
  variable.oid.ids = oid.data();
  variable.sourceId = sourceId;
  variable.sourceKind = kSourceTableColumn;
  variable.offset = offset;
  variable.length = length;
  variable.indexCount = indexCount;
  variable.asnType = asnType;
  variable.handler = handler;
}

TestColumn::TestColumn(const TestColumn& other) : oid(other.oid), variable(other.variable) {
  variable.oid.ids = oid.data();
}

TestColumn& TestColumn::Cell(UINT code) {
  variable.cell = code;
  return *this;
}
TestColumn& TestColumn::Column(const char* key) {
  std::strncpy(variable.column, key, sizeof variable.column - 1);
  return *this;
}
TestColumn& TestColumn::Kind(BYTE sourceKind) {
  variable.sourceKind = sourceKind;
  return *this;
}
TestColumn& TestColumn::Fixed(INT fixedLength) {
  variable.fixedLength = fixedLength;
  return *this;
}

Answer CallHandler(const TestColumn& original, UINT requestType, const std::vector<UINT>& index, BYTE* valueBuffer) {
  TestColumn column(original);
  std::vector<UINT> sent(EnterprisePrefixIds, EnterprisePrefixIds + kEnterprisePrefixLength);
  sent.insert(sent.end(), column.oid.begin(), column.oid.end());
  sent.insert(sent.end(), index.begin(), index.end());

  RFC1157VarBind binding{};
  binding.name.idLength = static_cast<UINT>(sent.size());
  binding.name.ids = static_cast<UINT*>(GlobalAlloc(GPTR, sent.size() * sizeof(UINT) + sizeof(UINT)));
  std::memcpy(binding.name.ids, sent.data(), sent.size() * sizeof(UINT));
  binding.value.asnType = ASN_NULL;

  Answer answer;
  answer.status = column.variable.handler(valueBuffer, requestType, &column.variable, &binding);

  std::vector<UINT> got(binding.name.ids, binding.name.ids + binding.name.idLength);
  answer.renamed = got != sent;
  size_t head = kEnterprisePrefixLength + column.oid.size();
  answer.prefixHolds = got.size() >= head && std::equal(sent.begin(), sent.begin() + head, got.begin());
  if (answer.prefixHolds) answer.index.assign(got.begin() + head, got.end());

  answer.asnType = binding.value.asnType;
  if (answer.asnType == ASN_OCTETSTRING || answer.asnType == ASN_IPADDRESS) {
    const AsnOctetString& text = binding.value.asnValue.string;
    if (text.stream != nullptr) answer.bytes.assign(reinterpret_cast<const char*>(text.stream), text.length);
    if (text.dynamic && text.stream != nullptr) GlobalFree(text.stream);
  } else {
    answer.number = binding.value.asnValue.number;
  }
  GlobalFree(binding.name.ids);
  return answer;
}

Answer CallHandler(const TestColumn& column, UINT requestType, const std::vector<UINT>& index) {
  BYTE valueBuffer[kValueBufferSize];
  std::memset(valueBuffer, kBufferFill, sizeof valueBuffer);
  return CallHandler(column, requestType, index, valueBuffer);
}

std::vector<std::vector<UINT>> WalkColumn(const TestColumn& column, int limit) {
  std::vector<std::vector<UINT>> instances;
  std::vector<UINT> at;
  for (int step = 0; step < limit; ++step) {
    Answer answer = GetNext(column, at);
    if (answer.status != SNMP_ERRORSTATUS_NOERROR) break;
    instances.push_back(answer.index);
    at = answer.index;
  }
  return instances;
}

}  // namespace ztq::test
