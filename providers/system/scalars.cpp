// SystemScalarHandler: the branch of each source kind, the hardware scalars'
// conversions, and the values the agent supplies itself.
#include "providers/system/scalars.h"

#include <cstdio>
#include <cstring>

#include "maker/ztqhci.h"
#include "mib/encode.h"
#include "providers/hardware/record_conditions.h"
#include "providers/instance.h"
#include "providers/system/conditions.h"
#include "providers/system/registry_scalars.h"
#include "providers/system/version_info.h"

const char* const NtProductWords[4] = {"", "Server", "Workstation", "Advanced Server"};

// Indexed by the top three bits of a byte.
const char* const LabelDigits[8] = {"1", "5", "2", "6", "3", "7", "4", "8"};

// Indexed by the low five bits of a byte; I, O, Q, S, U, V, X, Z and AI are
// left out.
const char* const LabelLetters[32] = {"?",  "A",  "B",  "C",  "D",  "E",  "F",  "G",  "H",  "J",  "K",
                                      "L",  "M",  "N",  "P",  "R",  "T",  "W",  "Y",  "AA", "AB", "AC",
                                      "AD", "AE", "AF", "AG", "AH", "AJ", "AK", "AL", "AM", "AN"};

namespace {

void StoreInteger(BYTE* valueBuffer, INT value) { std::memcpy(valueBuffer, &value, sizeof value); }

void StoreText(BYTE* valueBuffer, const char* text) {
  std::snprintf(reinterpret_cast<char*>(valueBuffer), kValueBufferSize, "%s", text);
}

// "B": 1 becomes 3, 2 stays 2, anything else 1.
BYTE ConvertB(BYTE raw) { return raw == 1 ? 3 : raw == 2 ? 2 : 1; }

// "C": 1 -> 2, 2 -> 3, 3 -> 1, 4 to 7 unchanged, anything else (0, negative,
// above 7) 1.
BYTE ConvertC(BYTE raw) {
  signed char value = static_cast<signed char>(raw);
  if (value == 1) return 2;
  if (value == 2) return 3;
  if (value >= 4 && value <= 7) return raw;
  return 1;
}

// "HoodRemoval": 0 -> 2, 1 -> 3, 3 -> 4, anything else 1.
BYTE ConvertHoodRemoval(BYTE raw) { return raw == 0 ? 2 : raw == 1 ? 3 : raw == 3 ? 4 : 1; }

// "D": the label of a byte, a digit and one or two letters.
void WriteLabel(BYTE* valueBuffer) {
  BYTE b = valueBuffer[0];
  std::snprintf(reinterpret_cast<char*>(valueBuffer), kValueBufferSize, "%s%s", LabelDigits[b >> 5], LabelLetters[b & 31]);
}

// "TimeStamp": a 16-bit little-endian year, then month, day, hour, minute and
// second, as "MM/DD/YYYY hh:mm:ss".
void WriteTimeStamp(BYTE* valueBuffer) {
  int year = valueBuffer[0] | (valueBuffer[1] << 8);
  int month = valueBuffer[2], day = valueBuffer[3], hour = valueBuffer[4], minute = valueBuffer[5],
      second = valueBuffer[6];
  std::snprintf(reinterpret_cast<char*>(valueBuffer), kValueBufferSize, "%02d/%02d/%04d %02d:%02d:%02d", month, day,
                year, hour, minute, second);
}

UINT HardwareScalarValue(BYTE* valueBuffer, MibVariable* variable, RFC1157VarBind* binding) {
  const char* column = variable->column;
  INT length = variable->length;
  if (length < 0 || length >= kValueBufferSize) return SNMP_ERRORSTATUS_GENERR;  // no row asks for that much
  if (ZTQReadRecord(0, variable->sourceId, variable->offset, length, nullptr, valueBuffer) != 0) {
    // Failed: "B" then reports 1 and "HoodRemoval" 1; any other variable keeps
    // the value its binding arrived with.
    if (IsColumn(column, "B")) valueBuffer[0] = 0;
    else if (IsColumn(column, "HoodRemoval")) valueBuffer[0] = 9;
    else return SNMP_ERRORSTATUS_NOERROR;
  }
  if (IsColumn(column, "B")) {
    valueBuffer[0] = ConvertB(valueBuffer[0]);
  } else if (IsColumn(column, "C")) {
    valueBuffer[0] = ConvertC(valueBuffer[0]);
  } else if (IsColumn(column, "HoodRemoval")) {
    valueBuffer[0] = ConvertHoodRemoval(valueBuffer[0]);
  } else if (IsColumn(column, "D")) {
    WriteLabel(valueBuffer);
  } else if (IsColumn(column, "TimeStamp")) {
    WriteTimeStamp(valueBuffer);
  } else if (variable->asnType == ASN_OCTETSTRING && variable->fixedLength == 0) {
    valueBuffer[length] = 0;  // a text without a NUL ends at the field's width
  }
  return EncodeValue(valueBuffer, variable, binding);
}

void GroupStatusScalar(BYTE* valueBuffer, MibVariable* variable) {
  signed char value = GroupStatusValue(variable, valueBuffer);
  if (variable->asnType == ASN_INTEGER) StoreInteger(valueBuffer, value);
}

void AgentValue(BYTE* valueBuffer, MibVariable* variable) {
  const char* column = variable->column;
  if (IsColumn(column, "u")) {
    StoreInteger(valueBuffer, 0);
  } else if (IsColumn(column, "w")) {
    StoreText(valueBuffer, kAgentModuleName);
  } else if (IsColumn(column, "y")) {
    GetAgentFileInfo(1, valueBuffer);
  } else if (IsColumn(column, "x")) {
    GetAgentFileInfo(0, valueBuffer);
  } else if (IsColumn(column, "z")) {
    StoreText(valueBuffer, kAgentModuleDescription);
  } else if (IsColumn(column, "J")) {
    // When none of the three parts can be read the value is the empty text,
    // never what an earlier request left in the buffer.
    valueBuffer[0] = 0;
    FamilyTypeText(valueBuffer);
  } else if (IsColumn(column, "Q")) {
    StoreInteger(valueBuffer, Record6RollUp());
  } else if (IsColumn(column, "V")) {
    StoreInteger(valueBuffer, static_cast<INT>(GetTickCount() / 60000));
  }
}

}  // namespace

UINT SystemScalarHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  if (requestType != kRequestGet) return SNMP_ERRORSTATUS_GENERR;
  if (variable->indexCount == 0) {
    switch (variable->sourceKind) {
      case kSourceRegistry:
        return RegistryScalarValue(valueBuffer, variable, binding);
      case kSourceHardwareRecord:
        return HardwareScalarValue(valueBuffer, variable, binding);
      case kSourceAgentStatus:
        GroupStatusScalar(valueBuffer, variable);
        break;
      case kSourceAgentValue:
        AgentValue(valueBuffer, variable);
        break;
      case kSourceSystemMetric:
        StoreInteger(valueBuffer, GetSystemMetrics(SM_MOUSEPRESENT) != 0 ? 3 : 2);
        break;
      default:
        break;
    }
  }
  return EncodeValue(valueBuffer, variable, binding);
}
