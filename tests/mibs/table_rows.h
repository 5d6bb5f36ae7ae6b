// The agent's MIB variable table as plain rows, for the module tests: kept
// apart from the test that reads net-snmp's headers, since the two header
// worlds define some of the same names.
#pragma once

#include <string>
#include <vector>

struct TableRow {
  std::vector<unsigned long> oid;  // full identifier, 1.3.6.1.4.1.E first
  int indexCount;
  int asnType;  // 2 INTEGER, 4 OCTET STRING, 64 IpAddress, 65 Counter, 66 Gauge
  int fixedLength;
};

std::vector<TableRow> ReadTableRows();
std::string FormatOid(const std::vector<unsigned long>& oid);
