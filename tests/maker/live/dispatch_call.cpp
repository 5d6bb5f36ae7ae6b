/*
 * Wraps a name given below the enterprise prefix into an SNMP variable binding, sends it through
 * the agent's dispatcher and copies the reply into an Answer that outlives the binding. WalkColumn
 * feeds each returned name into the next GETNEXT request until one fails or leaves the column.
 */
#include "tests/maker/live/dispatch_call.h"

#include <algorithm>

namespace ztq::test {

Answer Dispatch(const std::vector<UINT>& relative, UINT requestType) {
  std::vector<UINT> name(EnterprisePrefixIds, EnterprisePrefixIds + kEnterprisePrefixLength);
  name.insert(name.end(), relative.begin(), relative.end());
  RFC1157VarBind binding{};
  binding.name.idLength = static_cast<UINT>(name.size());
  binding.name.ids = static_cast<UINT*>(GlobalAlloc(GPTR, name.size() * sizeof(UINT)));
  std::copy(name.begin(), name.end(), binding.name.ids);
  binding.value.asnType = ASN_NULL;
  Answer answer;
  answer.status = DispatchVarBind(&binding, requestType);
  if (binding.name.idLength >= kEnterprisePrefixLength)
    answer.name.assign(binding.name.ids + kEnterprisePrefixLength, binding.name.ids + binding.name.idLength);
  answer.asnType = binding.value.asnType;
  if (binding.value.asnType == ASN_INTEGER) answer.number = binding.value.asnValue.number;
  if (binding.value.asnType == ASN_OCTETSTRING) {
    const AsnOctetString& s = binding.value.asnValue.string;
    answer.text.assign(reinterpret_cast<const char*>(s.stream), s.length);
    // The stream is freed only when it is marked dynamic, and only after its bytes were copied.
    if (s.dynamic) GlobalFree(s.stream);
  }
  GlobalFree(binding.name.ids);
  return answer;
}

std::vector<Answer> WalkColumn(const std::vector<UINT>& column) {
  std::vector<Answer> answers;
  std::vector<UINT> at = column;
  // The 300-step limit ends a walk whose names never leave the column.
  for (int step = 0; step < 300; ++step) {
    Answer answer = GetNext(at);
    if (answer.status != 0 || answer.name.size() < column.size() ||
        !std::equal(column.begin(), column.end(), answer.name.begin()))
      break;
    at = answer.name;
    answers.push_back(answer);
  }
  return answers;
}

}  // namespace ztq::test
