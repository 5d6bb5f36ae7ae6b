// Between the agent's records (AsnAny, AsnObjectIdentifier, RFC1157VarBind,
// allocated from the platform layer's global heap) and the host's own values.
// Everything the agent hands over is copied out and released here.
#pragma once

#include "host/agents/agent_types.h"
#include "platform/win32.h"

namespace ztq::host {

// The identifier read in place (null ids with a non-zero length count as
// empty), and a copy of it.
NameView ViewAgentOid(const AsnObjectIdentifier& oid);
SubIds CopyAgentOid(const AsnObjectIdentifier& oid);
// The value classified by its type tag and read in place, valid while the
// agent's record is; and a copy of it.
ValueView ViewAgentValue(const AsnAny& value);
Value CopyAgentValue(const AsnAny& value);

// A new identifier allocated from the global heap, as the agent expects to
// find (and may free) in a request binding. False when allocation fails.
bool MakeAgentOid(NameView ids, AsnObjectIdentifier& out);
inline bool MakeAgentOid(const SubIds& ids, AsnObjectIdentifier& out) {
  return MakeAgentOid(NameView{ids.data(), ids.size()}, out);
}

// Release what the agent owns in these records through the global heap:
// identifier arrays, and string streams marked dynamic. Leaves them empty: a
// freed value is NULL with every field zero.
void FreeAgentOid(AsnObjectIdentifier& oid);
void FreeAgentValue(AsnAny& value);
void FreeAgentVarBind(RFC1157VarBind& bind);
void FreeAgentVarBindList(RFC1157VarBindList& list);

}  // namespace ztq::host
