// The status-record (record 20) tables and their condition roll-up.
#pragma once

#include "maker/hci_records.h"
#include "mib/variable.h"

UINT StatusRecordTableHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
UINT StatusRecordRollUpHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);

// Conversion codes of StatusRecordTableHandler in the variable's cell; for the
// three conditions the field read only tested the instance.
enum StatusConversion : UINT {
  kStatusField = 0,
  kStatusInstance = 2,           // 32-bit value := the instance number
  kStatusSwapped = 3,            // the first two bytes exchanged
  kStatusSingleCondition = 4,    // first byte := AdjustedSingleCondition
  kStatusMultiCondition = 5,     // first byte := AdjustedMultiCondition
  kStatusCombinedCondition = 6,  // first byte := CombinedCondition
};

constexpr int kStatusRecordSize = 480;
// Seconds for which a cached record answers the condition computations.
constexpr DWORD kStatusRecordCacheSeconds = 60;

// The one record-20 instance the condition computations read, kept for 60
// seconds so that the three condition columns and the roll-up of one instance
// cost one read.
struct StatusRecordCache {
  bool filled;                      // false until the first lookup
  BYTE instance;                    // instance of the cached record
  DWORD second;                     // tick count / 1000 at the last read
  int result;                       // status of that read
  BYTE record[kStatusRecordSize];   // the record, all zero after a failed read
};

// Makes the cached record that of instance k, reading it when the cache holds
// another instance, has never been filled, or was read more than 60 seconds ago.
const StatusRecordCache* LookUpStatusRecord(BYTE k);

// A raw status byte as a condition: 1 -> 3, 2 -> worst, 3 -> 2, others 1.
BYTE StatusToCondition(BYTE raw, BYTE worst);

// Conditions of instance k, through the cache.
BYTE SingleStatusCondition(BYTE k);    // byte 471, worst 4: 1, 2, 3, 4
BYTE MultiStatusCondition(BYTE k);     // bytes 467, 468, 469, 472, worst 5: 1, 2, 3, 5
BYTE CombinedCondition(BYTE k);        // the larger of the two: 1 to 5
BYTE AdjustedSingleCondition(BYTE k);  // single, lowered by 1 above 2: 1, 2, 3
BYTE AdjustedMultiCondition(BYTE k);   // multi, lowered by 1 above 2: 1, 2, 4

// The roll-up of every record-20 instance's conditions: 0 when there is no
// instance 0, else 1 to 4.
BYTE StatusRecordRollUp();
