// ztq-query-loop: the sample machine's service answering COUNT requests of
// one kind, for profilers (bench/profile-query runs it under callgrind and
// strace with two counts and takes the difference, so start-up drops out).
//
//   ztq-query-loop get NAME COUNT       GET of NAME (dotted, below 1.3.6.1.4.1.E)
//   ztq-query-loop getnext NAME COUNT   GETNEXT from NAME, starting again at NAME
//                                       whenever the answer leaves it
//   ztq-query-loop walk COUNT           COUNT GETNEXT walks of the whole MIB
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "agent/ztqagent.h"
#include "bench/bench_support.h"

namespace {

using ztq::bench::Ids;

Ids Below(const std::string& dotted) {
  Ids ids = ztq::bench::Private({});
  std::istringstream parts(dotted);
  std::string part;
  while (std::getline(parts, part, '.'))
    if (!part.empty()) ids.push_back(static_cast<UINT>(std::strtoul(part.c_str(), nullptr, 10)));
  return ids;
}

bool Inside(const AsnObjectIdentifier& name, const Ids& root) {
  if (name.idLength <= root.size()) return false;
  for (size_t i = 0; i < root.size(); ++i)
    if (name.ids[i] != root[i]) return false;
  return true;
}

UINT Query(BYTE request, RFC1157VarBind* binding) {
  RFC1157VarBindList list = {binding, 1};
  AsnInteger32 status = 0, index = 0;
  SnmpExtensionQuery(request, &list, &status, &index);
  if (binding->value.asnType == ASN_OCTETSTRING && binding->value.asnValue.string.dynamic)
    GlobalFree(binding->value.asnValue.string.stream);
  binding->value = {};
  return static_cast<UINT>(status);
}

int Usage() {
  std::fprintf(stderr, "usage: ztq-query-loop get|getnext NAME COUNT | walk COUNT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string kind = argv[1];
  bool walk = kind == "walk";
  if (!walk && (argc != 4 || (kind != "get" && kind != "getnext"))) return Usage();
  long count = std::strtol(argv[walk ? 2 : 3], nullptr, 10);
  if (!ztq::bench::StartMachine()) {
    ztq::bench::EndMachine();
    return 1;
  }
  Ids root = walk ? ztq::bench::Private({}) : Below(argv[2]);
  RFC1157VarBind binding = {};
  long answered = 0;
  for (long i = 0; i < count; ++i) {
    if (walk) {
      ztq::bench::SetName(&binding, root);
      while (Query(SNMP_PDU_GETNEXT, &binding) == 0 && Inside(binding.name, root)) ++answered;
    } else if (kind == "get") {
      ztq::bench::SetName(&binding, root);
      answered += Query(SNMP_PDU_GET, &binding) == 0;
    } else {
      if (binding.name.ids == nullptr || !Inside(binding.name, root)) ztq::bench::SetName(&binding, root);
      answered += Query(SNMP_PDU_GETNEXT, &binding) == 0 && Inside(binding.name, root);
    }
  }
  ztq::bench::ReleaseBinding(&binding);
  ztq::bench::EndMachine();
  std::printf("%ld requests answered\n", answered);
  return answered > 0 ? 0 : 1;
}
