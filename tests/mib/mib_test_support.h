// Helpers for the MIB engine tests: the table's entries by identifier, and a
// stand-in handler for every entry with one known instance per column
// (bindings and identifiers: tests/support/agent_call.h).
#pragma once

#include <string>
#include <vector>

#include "mib/variable.h"
#include "tests/support/agent_call.h"

namespace ztq::test {

std::string EntryOid(const MibVariable& variable);
// Position of the entry with this identifier (below E), or -1.
int FindEntry(const std::string& oidBelowE);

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

// A generated test's seed: `variable` from the environment when set (to
// replay a failure), else `fallback`.
unsigned TestSeed(const char* variable, unsigned fallback);

}  // namespace ztq::test
