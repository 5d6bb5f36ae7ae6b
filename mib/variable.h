// The MIB variable: one entry of the static, identifier-ordered table, the
// handler contract every provider follows, and the shared values of the MIB
// engine.
#pragma once

#include "platform/win32.h"

struct MibVariable;

// (value buffer, request type, variable, binding) -> status: 0 noError,
// 2 noSuchName, 5 genErr or MIB_TRY_NEXT.
typedef UINT (*MibHandler)(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);

struct MibVariable {
  AsnObjectIdentifier oid;  // below 1.3.6.1.4.1.E, 4 to 8 sub-identifiers
  INT sourceId;             // hardware record id, -1 where none applies
  BYTE sourceKind;          // 0 to 7, see MibSourceKind
  UINT cell;                // handler-defined: registry root, key position, conversion code
  char path[260];           // handler-defined: registry key path, table name, node kind, key position
  char column[260];         // column key, or the registry value name
  INT offset;               // byte offset in the source record, or a selector
  INT length;               // byte width of the value
  INT indexCount;           // index sub-identifiers after `oid`; 0 for a scalar
  BYTE asnType;             // ASN_INTEGER, ASN_OCTETSTRING, ASN_IPADDRESS, ASN_COUNTER32, ASN_GAUGE32
  INT fixedLength;          // exact byte count of a string value; 0 = zero-terminated
  INT status;               // 0 and 2: served; anything else withdraws the variable
  MibHandler handler;
};

enum MibSourceKind : BYTE {
  kSourceRegistry = 0,
  kSourceLogicalDrive = 1,
  kSourceHardwareRecord = 2,
  kSourceAgentStatus = 3,
  kSourceTableColumn = 4,
  kSourceAgentValue = 5,  // on a KeyedFieldHandler column: the 16-bit number leading the read
  kSourceSystemMetric = 6,
  kSourceInitTable = 7,
};

// The status with which a handler says that the variable has no instance at
// or after the requested one.
constexpr UINT MIB_TRY_NEXT = 33680;

// The SNMP request types served.
constexpr UINT kRequestGet = SNMP_PDU_GET;          // 160
constexpr UINT kRequestGetNext = SNMP_PDU_GETNEXT;  // 161

// The dispatcher's scratch buffer for raw values; not cleared between calls.
constexpr int kValueBufferSize = 300;

// IndexKey: six byte positions, each the low byte of one index sub-identifier;
// 254 marks an empty position and ends the key.
constexpr int kIndexKeyPositions = 6;
constexpr BYTE kIndexKeyEmpty = 254;
typedef BYTE IndexKey[kIndexKeyPositions];

// 1.3.6.1.4.1.E, the 7 sub-identifiers ahead of every entry's `oid`: the
// enterprise root of the MIB, of the supported view and of every trap. The one
// place that spells it out.
constexpr UINT kEnterprisePrefixLength = 7;
inline constexpr UINT EnterprisePrefixIds[kEnterprisePrefixLength] = {1, 3, 6, 1, 4, 1, ZTQ_ENTERPRISE};
extern const AsnObjectIdentifier EnterprisePrefix;

// The table and its entry count (331 at load; 254 once the SCSI group is removed).
extern MibVariable mibVariables[];
extern UINT mibVariableCount;
