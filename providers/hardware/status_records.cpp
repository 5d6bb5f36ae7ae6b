// Record 20: one status record per instance 0, 1, 2, ... (a one-byte key), its
// fields as table columns and its status bytes rolled up into conditions.
#include "providers/hardware/status_records.h"

#include <cstring>

#include "maker/ztqhci.h"
#include "mib/encode.h"
#include "providers/instance.h"

namespace {

// Process-wide, without a lock: the SNMP service does not overlap its queries.
StatusRecordCache statusRecordCache;

// Highest instance a GET may name; a GETNEXT walk has no such bound.
constexpr BYTE kLastGetInstance = 8;

constexpr int kSingleStatusOffset = 471;
constexpr int kMultiStatusOffsets[] = {467, 468, 469, 472};
constexpr BYTE kSingleWorst = 4;
constexpr BYTE kMultiWorst = 5;

DWORD CurrentSecond() { return GetTickCount() / 1000; }

BYTE LowerAboveTwo(BYTE condition) { return condition > 2 ? condition - 1 : condition; }

}  // namespace

const StatusRecordCache* LookUpStatusRecord(BYTE k) {
  StatusRecordCache& cache = statusRecordCache;
  DWORD now = CurrentSecond();
  // Unsigned difference: the tick count wraps after 49.7 days.
  if (cache.filled && cache.instance == k && now - cache.second <= kStatusRecordCacheSeconds) return &cache;
  cache.filled = true;
  cache.instance = k;
  cache.second = now;
  cache.result = ZTQReadRecord(0, kStatusRecord, 0, kStatusRecordSize, &k, cache.record);
  // A failed read is remembered as well, as a zeroed record: every condition 1.
  if (cache.result != 0) std::memset(cache.record, 0, sizeof cache.record);
  return &cache;
}

BYTE StatusToCondition(BYTE raw, BYTE worst) {
  switch (raw) {
    case 1: return 3;
    case 2: return worst;
    case 3: return 2;
    default: return 1;
  }
}

BYTE SingleStatusCondition(BYTE k) {
  return StatusToCondition(LookUpStatusRecord(k)->record[kSingleStatusOffset], kSingleWorst);
}

BYTE MultiStatusCondition(BYTE k) {
  const StatusRecordCache* cache = LookUpStatusRecord(k);
  BYTE worst = 0;
  for (int offset : kMultiStatusOffsets) {
    BYTE condition = StatusToCondition(cache->record[offset], kMultiWorst);
    if (condition > worst) worst = condition;
    if (worst == kMultiWorst) break;
  }
  return worst;
}

BYTE CombinedCondition(BYTE k) {
  BYTE single = SingleStatusCondition(k);
  BYTE multi = MultiStatusCondition(k);
  return single > multi ? single : multi;
}

BYTE AdjustedSingleCondition(BYTE k) { return LowerAboveTwo(SingleStatusCondition(k)); }

BYTE AdjustedMultiCondition(BYTE k) { return LowerAboveTwo(MultiStatusCondition(k)); }

BYTE StatusRecordRollUp() {
  BYTE result = 0;
  for (UINT instance = 0; instance <= 255; ++instance) {
    BYTE k = static_cast<BYTE>(instance);
    if (ZTQReadRecord(0, kStatusRecord, 0, 0, &k, nullptr) != 0) break;
    BYTE single = AdjustedSingleCondition(k);
    BYTE multi = AdjustedMultiCondition(k);
    if (single > result) result = single;
    if (multi > result) result = multi;
  }
  return result;
}

namespace {

void ConvertStatusField(BYTE* valueBuffer, UINT code, BYTE k) {
  switch (code) {
    case kStatusInstance: StoreNumber(valueBuffer, k); break;
    case kStatusSwapped: SwapFirstTwoBytes(valueBuffer); break;
    case kStatusSingleCondition: valueBuffer[0] = AdjustedSingleCondition(k); break;
    case kStatusMultiCondition: valueBuffer[0] = AdjustedMultiCondition(k); break;
    case kStatusCombinedCondition: valueBuffer[0] = CombinedCondition(k); break;
    default: break;
  }
}

// The field of instance k with the variable's conversion applied.
bool ReadStatusField(const MibVariable* variable, BYTE k, BYTE* valueBuffer) {
  if (!ReadVariableField(variable, &k, valueBuffer)) return false;
  ConvertStatusField(valueBuffer, variable->cell, k);
  return true;
}

}  // namespace

UINT StatusRecordTableHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  IndexKey key;
  UINT count = CountIndexIds(binding, variable);
  if (requestType == kRequestGet) {
    BuildTableKey(binding, variable, key, false);
    BYTE k = key[0];
    if (count != static_cast<UINT>(variable->indexCount) || k > kLastGetInstance) return SNMP_ERRORSTATUS_NOSUCHNAME;
    if (!ReadStatusField(variable, k, valueBuffer)) return SNMP_ERRORSTATUS_NOSUCHNAME;
    return EncodeValue(valueBuffer, variable, binding);
  }
  if (requestType != kRequestGetNext) return SNMP_ERRORSTATUS_GENERR;
  BuildTableKey(binding, variable, key, true);
  // Only the one candidate after the request is tried: the first absent
  // instance ends the column. After instance 255 the column ends too, rather
  // than wrapping round to 0 and answering an earlier identifier.
  UINT next = count == 0 ? 0 : key[0] + 1u;
  if (next > 255) return MIB_TRY_NEXT;
  BYTE candidate = static_cast<BYTE>(next);
  if (!ReadStatusField(variable, candidate, valueBuffer)) return MIB_TRY_NEXT;
  std::memset(key, kIndexKeyEmpty, kIndexKeyPositions);
  key[0] = candidate;
  return AnswerAtKey(valueBuffer, variable, binding, key);
}

// E.2.2.8.1.0, whose oid already ends in 0: no instance can follow it.
UINT StatusRecordRollUpHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  if (CountIndexIds(binding, variable) != 0) return SNMP_ERRORSTATUS_NOSUCHNAME;
  if (requestType == kRequestGetNext) return MIB_TRY_NEXT;
  if (requestType != kRequestGet) return SNMP_ERRORSTATUS_GENERR;
  StoreNumber(valueBuffer, StatusRecordRollUp());
  return EncodeValue(valueBuffer, variable, binding);
}
