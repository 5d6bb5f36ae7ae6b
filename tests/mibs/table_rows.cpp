/*
 * Flattens the agent's variable table into plain rows, one per entry in table order, and renders
 * identifiers as dotted text.
 */
#include "tests/mibs/table_rows.h"

#include "mib/variable.h"

std::vector<TableRow> ReadTableRows() {
  std::vector<TableRow> rows;
  for (UINT i = 0; i < mibVariableCount; ++i) {
    const MibVariable& variable = mibVariables[i];
    TableRow row;
    // Entries hold identifiers relative to the enterprise prefix, so the prefix goes in first.
    for (UINT k = 0; k < EnterprisePrefix.idLength; ++k) row.oid.push_back(EnterprisePrefix.ids[k]);
    for (UINT k = 0; k < variable.oid.idLength; ++k) row.oid.push_back(variable.oid.ids[k]);
    row.indexCount = variable.indexCount;
    row.asnType = variable.asnType;
    row.fixedLength = variable.fixedLength;
    rows.push_back(row);
  }
  return rows;
}

std::string FormatOid(const std::vector<unsigned long>& oid) {
  std::string text;
  // Each number brings its own leading dot: {1, 3, 6} gives ".1.3.6".
  for (unsigned long id : oid) text += "." + std::to_string(id);
  return text;
}
