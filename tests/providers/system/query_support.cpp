#include "tests/providers/system/query_support.h"

#include "mib/dispatch.h"
#include "tests/mib/mib_test_support.h"

namespace ztq::test {

Answer Query(const std::string& below, UINT request) {
  Binding binding(ParseIds(below));
  Answer answer;
  answer.status = DispatchVarBind(binding.get(), request);
  answer.name = binding.Name();
  const AsnAny& value = binding.get()->value;
  answer.type = value.asnType;
  if (value.asnType == ASN_OCTETSTRING || value.asnType == ASN_IPADDRESS) {
    if (value.asnValue.string.stream != nullptr)
      answer.bytes.assign(value.asnValue.string.stream, value.asnValue.string.stream + value.asnValue.string.length);
  } else {
    answer.number = value.asnValue.number;
  }
  return answer;
}

std::vector<std::string> Walk(const std::string& below, const std::string& within, int limit) {
  std::vector<std::string> names;
  std::string at = below;
  for (int i = 0; i < limit; ++i) {
    Answer answer = Query(at, kRequestGetNext);
    if (answer.status != 0 || answer.name.rfind(within + ".", 0) != 0) break;
    names.push_back(answer.name);
    at = answer.name;
  }
  return names;
}

}  // namespace ztq::test
