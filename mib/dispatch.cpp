// The request dispatcher: finds the variable a binding names (or, for
// GETNEXT, the first one at or after it), prepares the binding and calls the
// variable's handler, moving on while handlers answer MIB_TRY_NEXT.
#include "mib/dispatch.h"

#include <cassert>
#include <cstring>

#include "mib/dispatch_internal.h"
#include "mib/packed_names.h"
#include "providers/hardware/scsi.h"

bool ScsiBranchPresent = true;
bool dispatchPrepared = false;
WORD topStartTable[kTopStartCount];
WORD group1StartTable[kGroup1StartCount];
WORD group2StartTable[kGroup2StartCount];
WORD group5StartTable[kGroup5StartCount];
BYTE ValueBuffer[kValueBufferSize];

namespace {

// Answer identifiers are built in arrays of this many sub-identifiers.
constexpr UINT kAnswerIdCapacity = 18;
constexpr UINT kScsiGroup = 5;

UINT GroupOf(const MibVariable& variable) { return variable.oid.ids[0]; }

// Without a SCSI subsystem the SCSI group (contiguous, group number 5) leaves
// the table for good.
void RemoveScsiGroupWhenAbsent() {
  if (ScsiSubsystemPresent()) return;
  ScsiBranchPresent = false;
  UINT counted = 0;
  UINT first = 0;
  while (first < mibVariableCount && GroupOf(mibVariables[first]) <= kScsiGroup) {
    if (GroupOf(mibVariables[first]) == kScsiGroup) ++counted;
    ++first;
  }
  if (counted == 0) return;
  for (UINT i = first; i < mibVariableCount; ++i) mibVariables[i - counted] = mibVariables[i];
  mibVariableCount -= counted;
}

// Entry at p sorts no later than g.2.k in its first three sub-identifiers.
bool SortsNoLaterThan(const MibVariable& variable, UINT g, UINT k) {
  const UINT* ids = variable.oid.ids;
  if (ids[0] < g) return true;
  if (ids[0] <= g && ids[1] < 2) return true;
  return ids[0] <= g && ids[1] <= 2 && ids[2] <= k;
}

// table[k] = the first entry whose identifier is g.2.k or later.
void FillGroupStartTable(UINT g, WORD* table, int positions, UINT& p) {
  for (int k = 0; k < positions; ++k) {
    if (p >= mibVariableCount) return;
    table[k] = static_cast<WORD>(p);
    while (p < mibVariableCount && SortsNoLaterThan(mibVariables[p], g, static_cast<UINT>(k))) ++p;
  }
}

void BuildStartTables() {
  UINT p = 0;
  UINT last = mibVariableCount > 0 ? mibVariableCount - 1 : 0;
  for (UINT c = 0; c < kTopStartCount; ++c) {
    topStartTable[c] = static_cast<WORD>(p);
    WORD* groupTable = nullptr;
    int positions = 0;
    if (c == 1) {
      groupTable = group1StartTable;
      positions = kGroup1StartCount;
    } else if (c == 2) {
      groupTable = group2StartTable;
      positions = kGroup2StartCount;
    } else if (c == kScsiGroup && ScsiBranchPresent) {
      groupTable = group5StartTable;
      positions = kGroup5StartCount;
    }
    if (groupTable != nullptr) {
      // Past the group's revision and condition scalars, c.1.*.
      while (p < mibVariableCount && GroupOf(mibVariables[p]) == c && mibVariables[p].oid.ids[1] == 1) ++p;
      FillGroupStartTable(c, groupTable, positions, p);
    }
    while (p < last && GroupOf(mibVariables[p]) <= c) ++p;
    if (p >= mibVariableCount) p = last;
  }
}

// The walk, its binary search and the start tables rely on the table's
// order: every entry's identifier after the one before it and not below it,
// and positions that fit a WORD.
[[maybe_unused]] bool TableAscends() {
  if (mibVariableCount > 0xFFFF) return false;
  for (UINT i = 1; i < mibVariableCount; ++i) {
    const AsnObjectIdentifier& before = mibVariables[i - 1].oid;
    const AsnObjectIdentifier& after = mibVariables[i].oid;
    UINT longer = before.idLength > after.idLength ? before.idLength : after.idLength;
    if (CompareOid(&before, &after, longer) >= 0) return false;
    if (CompareOid(&before, &after, before.idLength) == 0) return false;
  }
  return true;
}

// Every entry's identifier packed, when all of them pack (the table as
// shipped); else none is used and every comparison takes the loop.
constexpr UINT kPackedEntryLimit = 512;
PackedIds packedEntries[kPackedEntryLimit];
bool entriesPacked = false;

void PackEntries() {
  entriesPacked = false;
  if (mibVariableCount > kPackedEntryLimit) return;
  for (UINT i = 0; i < mibVariableCount; ++i) {
    const AsnObjectIdentifier& oid = mibVariables[i].oid;
    if (oid.idLength == 0 || oid.idLength > kPackedIds || !PackIds(oid.ids, oid.idLength, &packedEntries[i])) return;
  }
  entriesPacked = true;
}

// CompareOid(a, b, b's length) over plain arrays.
int CompareIds(const UINT* a, UINT aLength, const UINT* b, UINT bLength) {
  UINT m = aLength < bLength ? aLength : bLength;
  for (UINT i = 0; i < m; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  if (m < bLength) return static_cast<int>(aLength) - static_cast<int>(bLength);
  return 0;
}

// Where a lookup's search may stop: groupEnd[g], the first entry after
// group g; tableEnd[g][h], the first entry after those below E.g.2.h. A name
// in that group (or below E.g.2.h) sorts before it, so the entry the name
// reaches is that one at the latest.
constexpr UINT kBoundedGroups = 16;
constexpr UINT kBoundedTables = 16;
UINT groupEnd[kBoundedGroups];
UINT tableEnd[kBoundedGroups][kBoundedTables];

// The first entry whose first three sub-identifiers come after (g, b, h).
UINT FirstEntryAfter(UINT g, UINT b, UINT h) {
  UINT i = 0;
  while (i < mibVariableCount) {
    const UINT* ids = mibVariables[i].oid.ids;
    UINT length = mibVariables[i].oid.idLength;
    UINT key[3] = {g, b, h};
    if (CompareIds(ids, length < 3 ? length : 3, key, 3) > 0) break;
    ++i;
  }
  return i;
}

void BuildSearchBounds() {
  for (UINT g = 0; g < kBoundedGroups; ++g) {
    groupEnd[g] = FirstEntryAfter(g, 0xFFFFFFFFu, 0xFFFFFFFFu);
    for (UINT h = 0; h < kBoundedTables; ++h) tableEnd[g][h] = FirstEntryAfter(g, 2, h);
  }
}

// The bound of the search for a name inside the enterprise root.
UINT SearchEnd(const AsnObjectIdentifier& name, bool prefixed) {
  if (!prefixed || name.idLength <= kEnterprisePrefixLength) return mibVariableCount;
  UINT g = name.ids[kEnterprisePrefixLength];
  if (g >= kBoundedGroups) return mibVariableCount;
  if (name.idLength >= kEnterprisePrefixLength + 3 && name.ids[kEnterprisePrefixLength + 1] == 2 &&
      name.ids[kEnterprisePrefixLength + 2] < kBoundedTables)
    return tableEnd[g][name.ids[kEnterprisePrefixLength + 2]];
  return groupEnd[g];
}

void PrepareOnce() {
  if (dispatchPrepared) return;
  assert(TableAscends());
  RemoveScsiGroupWhenAbsent();
  BuildStartTables();
  PackEntries();
  BuildSearchBounds();
  dispatchPrepared = true;
}

bool BeginsWithEnterprisePrefix(const AsnObjectIdentifier& name) {
  return name.idLength >= kEnterprisePrefixLength &&
         std::memcmp(name.ids, EnterprisePrefixIds, sizeof EnterprisePrefixIds) == 0;
}

// The entry where the walk for `name` begins. Only names inside the
// enterprise root use the start tables: a name that sorts before the root but
// happens to carry large numbers at positions 7 and 9 must still reach the
// first entry.
UINT StartEntry(const AsnObjectIdentifier& name, bool prefixed) {
  if (name.idLength < kEnterprisePrefixLength + 1 || !prefixed) return 0;
  UINT g = name.ids[7];
  UINT start = topStartTable[g < kTopStartCount ? g : kTopStartCount - 1];
  if (name.idLength >= 10 && name.ids[8] == 2) {
    UINT h = name.ids[9];
    auto clamp = [h](int positions) { return h < static_cast<UINT>(positions) ? h : static_cast<UINT>(positions - 1); };
    if (g == 1) start = group1StartTable[clamp(kGroup1StartCount)];
    if (g == 2) start = group2StartTable[clamp(kGroup2StartCount)];
    if (g == kScsiGroup) start = group5StartTable[clamp(kGroup5StartCount)];
  }
  return start;
}

// The name as a lookup compares it: whether it begins with the prefix, and
// what follows the prefix packed, where it packs and the entries do.
struct LookupName {
  const AsnObjectIdentifier* name;
  bool prefixed;
  bool packed;
  PackedIds ids;
};

LookupName MakeLookupName(const AsnObjectIdentifier& name) {
  LookupName lookup{&name, BeginsWithEnterprisePrefix(name), false, {}};
  lookup.packed = lookup.prefixed && entriesPacked && name.idLength > kEnterprisePrefixLength &&
                  PackIds(name.ids + kEnterprisePrefixLength, name.idLength - kEnterprisePrefixLength, &lookup.ids);
  return lookup;
}

// CompareOid(&name, &full, full's length), where full is entry i's
// identifier behind the enterprise prefix, without building it. A name that
// begins with the prefix is compared only in what follows it.
inline int CompareNameWithEntry(const LookupName& lookup, UINT i) {
  const AsnObjectIdentifier& name = *lookup.name;
  if (lookup.packed) return ComparePacked(lookup.ids, name.idLength - kEnterprisePrefixLength, packedEntries[i]);
  const MibVariable& variable = mibVariables[i];
  if (lookup.prefixed) {
    return CompareIds(name.ids + kEnterprisePrefixLength, name.idLength - kEnterprisePrefixLength,
                      variable.oid.ids, variable.oid.idLength);
  }
  // The name differs from the prefix, or ends inside it.
  int d = CompareIds(name.ids, name.idLength, EnterprisePrefixIds, kEnterprisePrefixLength);
  if (d != 0) return d;
  return static_cast<int>(name.idLength) - static_cast<int>(kEnterprisePrefixLength + variable.oid.idLength);
}

// The first entry from `start` on that the name sorts before or lies below.
// The table ascends and no identifier in it is a prefix of another, so
// "sorts before or lies below" holds from one entry to the end: a binary
// search finds the entry a scan from `start` would stop at.
UINT FirstEntryNotBefore(const LookupName& lookup, UINT start) {
  UINT low = start;
  UINT high = SearchEnd(*lookup.name, lookup.prefixed);
  if (high < low) high = low;  // the name reaches `start` at the latest
  while (low < high) {
    UINT middle = low + (high - low) / 2;
    if (CompareNameWithEntry(lookup, middle) > 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

bool IsServed(const MibVariable& variable) { return variable.status == 0 || variable.status == 2; }

// Replaces the binding's identifier by the entry's full identifier; false
// (binding unchanged) when no memory is available.
bool SetBindingToEntry(RFC1157VarBind* binding, const MibVariable& variable) {
  auto* ids = static_cast<UINT*>(GlobalAlloc(GPTR, kAnswerIdCapacity * sizeof(UINT)));
  if (ids == nullptr) return false;
  GlobalFree(binding->name.ids);
  std::memcpy(ids, EnterprisePrefixIds, sizeof EnterprisePrefixIds);
  std::memcpy(ids + kEnterprisePrefixLength, variable.oid.ids, variable.oid.idLength * sizeof(UINT));
  binding->name.ids = ids;
  binding->name.idLength = kEnterprisePrefixLength + variable.oid.idLength;
  return true;
}

}  // namespace

int CompareOid(const AsnObjectIdentifier* a, const AsnObjectIdentifier* b, UINT n) {
  UINT m = a->idLength < b->idLength ? a->idLength : b->idLength;
  if (n < m) m = n;
  for (UINT i = 0; i < m; ++i) {
    if (a->ids[i] != b->ids[i]) return a->ids[i] < b->ids[i] ? -1 : 1;
  }
  if (m < n) return static_cast<int>(a->idLength) - static_cast<int>(b->idLength);
  return 0;
}

UINT DispatchVarBind(RFC1157VarBind* binding, UINT requestType) {
  PrepareOnce();
  // A name without sub-identifier storage names nothing: it sorts first.
  if (binding->name.ids == nullptr) binding->name.idLength = 0;

  LookupName lookup = MakeLookupName(binding->name);
  for (UINT i = FirstEntryNotBefore(lookup, StartEntry(binding->name, lookup.prefixed)); i < mibVariableCount; ++i) {
    UINT n = kEnterprisePrefixLength + mibVariables[i].oid.idLength;
    int d = CompareNameWithEntry(lookup, i);
    if (d > 0) continue;

    MibVariable* variable = &mibVariables[i];
    if (requestType == kRequestGet && binding->name.idLength != n + static_cast<UINT>(variable->indexCount)) {
      return SNMP_ERRORSTATUS_NOSUCHNAME;
    }
    if (!IsServed(*variable)) return SNMP_ERRORSTATUS_NOSUCHNAME;
    if (d < 0 && requestType != kRequestGetNext) return SNMP_ERRORSTATUS_NOSUCHNAME;

    UINT handlerRequest = requestType;
    if (requestType == kRequestGetNext) {
      bool takenIsScalar = variable->indexCount == 0;
      if (takenIsScalar && d == 0) {
        // The binding names this scalar or lies below it: answer what follows.
        if (i + 1 >= mibVariableCount) return SNMP_ERRORSTATUS_NOSUCHNAME;
        variable = &mibVariables[++i];
        if (!IsServed(*variable)) return SNMP_ERRORSTATUS_NOSUCHNAME;
      }
      // A scalar handler answers only GET: a GETNEXT that lands on a scalar is
      // a GET of it. A column that a later step reaches gets GETNEXT again.
      if (variable->indexCount == 0) handlerRequest = kRequestGet;
      if (takenIsScalar || d < 0) {
        if (!SetBindingToEntry(binding, *variable)) return SNMP_ERRORSTATUS_GENERR;
      }
    }

    assert(variable->handler != nullptr);
    UINT status = variable->handler(ValueBuffer, handlerRequest, variable, binding);
    if (status != MIB_TRY_NEXT) return status;
    // The handler may have given the binding another name: the entries
    // that follow compare it afresh, unpacked.
    lookup.prefixed = BeginsWithEnterprisePrefix(binding->name);
    lookup.packed = false;
  }
  return SNMP_ERRORSTATUS_NOSUCHNAME;
}
