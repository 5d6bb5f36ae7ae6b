// Helpers for the MIB engine tests: identifiers written below the enterprise
// root, bindings whose name lives on the global heap as the service's does,
// and a stand-in handler for every entry with one known instance per column.
#pragma once

#include <string>
#include <vector>

#include "mib/variable.h"

namespace ztq::test {

using Ids = std::vector<UINT>;

// "1.2.3" -> {1, 2, 3}.
Ids ParseIds(const std::string& text);
std::string FormatIds(const UINT* ids, UINT length);
std::string FormatIds(const Ids& ids);
// The identifier below 1.3.6.1.4.1.E, or "(outside)" when it is not below it.
std::string BelowEnterprise(const AsnObjectIdentifier& name);
std::string EntryOid(const MibVariable& variable);
// Position of the entry with this identifier (below E), or -1.
int FindEntry(const std::string& oidBelowE);

// A binding whose name is EnterprisePrefix + `below` (or exactly `full` with
// FromFull), held in a global-heap array that the dispatcher may replace.
class Binding {
 public:
  explicit Binding(const Ids& below);
  static Binding FromFull(const Ids& full);
  ~Binding();
  Binding(Binding&& other) noexcept;
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

  RFC1157VarBind* get() { return &binding_; }
  std::string Name() const { return BelowEnterprise(binding_.name); }
  Ids FullName() const;

 private:
  Binding() = default;
  RFC1157VarBind binding_{};
};

// One handler call as the stand-in saw it.
struct HandlerCall {
  std::string entry;    // the entry's oid below E
  UINT requestType;
  std::string name;     // the binding's name below E when called
};

// The stand-in handler's log and behaviour. Every column has the one instance
// oid.0...0 (indexCount zeros); every scalar answers its GET.
extern std::vector<HandlerCall> handlerCalls;
// Installs the stand-in in every entry.
void InstallStandInHandlers();
UINT StandInHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);

// The instance identifiers (full, with EnterprisePrefix) of the table as it
// stands, in order, under the stand-in's instances.
std::vector<Ids> StandInInstances();
// The identifier that a GETNEXT of `full` must answer under the stand-in, or
// an empty vector at the end of the view.
Ids ExpectedNext(const std::vector<Ids>& instances, const Ids& full);

}  // namespace ztq::test
