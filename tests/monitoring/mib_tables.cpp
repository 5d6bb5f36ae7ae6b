/*
 * Loads the module into net-snmp's global MIB tree, walks the subtree under the enterprise number
 * and copies tables and enumerations into plain strings.
 */
#include "tests/monitoring/mib_tables.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <stdlib.h>

#include <algorithm>

namespace ztq::test {

namespace {

void Collect(tree* node, MibModule* module) {
  for (tree* child = node->child_list; child != nullptr; child = child->next_peer) {
    // The index list sits on the entry node, so the table's name comes from its parent and the
    // columns from its children.
    if (child->indexes != nullptr && child->parent != nullptr) {
      MibTable table{child->parent->label, {}, {}};
      for (index_list* index = child->indexes; index != nullptr; index = index->next)
        table.indexes.push_back(index->ilabel);
      for (tree* column = child->child_list; column != nullptr; column = column->next_peer)
        if (column->access == MIB_ACCESS_READONLY) table.columns.push_back(column->label);
      // net-snmp keeps children last first.
      std::reverse(table.columns.begin(), table.columns.end());
      module->tables.push_back(table);
    }
    if (child->access == MIB_ACCESS_READONLY && child->enums != nullptr) {
      auto& names = module->enumerations[child->label];
      for (enum_list* e = child->enums; e != nullptr; e = e->next) names[e->value] = e->label;
    }
    Collect(child, module);
  }
}

}  // namespace

MibModule ReadMibModule(const std::string& mibDirs, int enterprise) {
  // Both variables must be set before netsnmp_init_mib, which reads them to choose directories and
  // modules.
  setenv("MIBDIRS", mibDirs.c_str(), 1);
  setenv("MIBS", "ZTQ-AGENT-MIB", 1);
  netsnmp_init_mib();
  MibModule module;
  oid root[] = {1, 3, 6, 1, 4, 1, static_cast<oid>(enterprise)};
  // If the enterprise node is not found, the result stays empty.
  if (tree* top = get_tree(root, OID_LENGTH(root), get_tree_head())) Collect(top, &module);
  // The tree can go now, since the module holds its own copies of the labels.
  shutdown_mib();
  return module;
}

}  // namespace ztq::test
