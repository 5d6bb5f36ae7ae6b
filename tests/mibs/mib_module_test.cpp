// ZTQ-AGENT-MIB against the agent's variable table: every variable has an
// object of the same identifier and type, every readable object is a
// variable, the standard tools resolve and accept the module.
#include <gtest/gtest.h>
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/mibs/table_rows.h"
#include "tests/mibs/trap_rows.h"
#include "tests/support/test_prefix.h"

namespace {

using Oid = std::vector<unsigned long>;

const std::string kMibDirs = std::string(ZTQ_IETF_MIB_DIR) + ":" + ZTQ_MIB_DIR;

Oid Enterprise(std::initializer_list<unsigned long> suffix) {
  Oid oid = {1, 3, 6, 1, 4, 1, ZTQ_ENTERPRISE_NUMBER};
  oid.insert(oid.end(), suffix);
  return oid;
}

// Variables answered directly under their object: one value per record,
// the record's number following the object's identifier, with no table and
// row between (the status-record texts and values, and the client-table
// time, whose one instance is 0).
std::set<Oid> ValuesPerRecord() {
  std::set<Oid> oids = {Enterprise({1, 2, 8, 1}), Enterprise({11, 2, 12, 1})};
  for (unsigned long c = 1; c <= 9; ++c) oids.insert(Enterprise({2, 2, 7, c}));
  return oids;
}

// The client community: the table's fixed length is rewritten to the
// client's community length at every read, so the module declares the
// table's number as the largest size.
const Oid kCommunity = Enterprise({11, 2, 12, 3, 1, 5});

Oid NodeOid(tree* node) {
  Oid oid;
  for (; node != nullptr; node = node->parent) oid.insert(oid.begin(), node->subid);
  return oid;
}

int IndexCount(tree* row) {
  int count = 0;
  for (index_list* index = row ? row->indexes : nullptr; index != nullptr; index = index->next) ++count;
  return count;
}

std::string TypeProblem(const TableRow& row, tree* node) {
  bool fixed = row.fixedLength > 0;
  range_list* range = node->ranges;
  switch (row.asnType) {
    case 2:
      if (node->type != TYPE_INTEGER && node->type != TYPE_INTEGER32) return "not an INTEGER";
      return "";
    case 65:
      return node->type == TYPE_COUNTER ? "" : "not a Counter32";
    case 66:
      return node->type == TYPE_GAUGE ? "" : "not a Gauge32";
    case 64:
      return node->type == TYPE_IPADDR ? "" : "not an IpAddress";
    case 4:
      if (node->type != TYPE_OCTETSTR) return "not an OCTET STRING";
      if (row.oid == kCommunity) {
        if (!range || range->next || range->low != 0 || range->high != row.fixedLength) return "not SIZE (0..48)";
        return "";
      }
      if (fixed && (!range || range->next || range->low != row.fixedLength || range->high != row.fixedLength))
        return "not SIZE (" + std::to_string(row.fixedLength) + ")";
      if (!fixed && range && !range->next && range->low == range->high) return "a fixed SIZE for a text";
      return "";
  }
  return "an unknown table type " + std::to_string(row.asnType);
}

class MibModuleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // net-snmp here and in the tools this suite runs reads no configuration
    // and no persistent state of the machine's or the user's.
    toolDirectory_ = new std::string(ztq::test::MakeTemporaryDirectory("ztq-mib-tools"));
    setenv("SNMPCONFPATH", toolDirectory_->c_str(), 1);
    setenv("SNMP_PERSISTENT_DIR", toolDirectory_->c_str(), 1);
    setenv("MIBDIRS", kMibDirs.c_str(), 1);
    setenv("MIBS", "ZTQ-AGENT-MIB", 1);
    netsnmp_init_mib();
    rows_ = new std::vector<TableRow>(ReadTableRows());
  }
  static void TearDownTestSuite() {
    shutdown_mib();
    delete rows_;
    ztq::test::RemoveTree(*toolDirectory_);
    delete toolDirectory_;
  }

  // The object that answers `row`: a column or a value-per-record object
  // at the row's identifier, a scalar at its identifier without the
  // trailing zero sub-identifiers (one as a rule, two for the scalars whose
  // identifier ends in 0.0, none for the one without).
  static tree* ObjectOf(const TableRow& row, std::string* problem) {
    std::vector<oid> ids(row.oid.begin(), row.oid.end());
    tree* node = get_tree(ids.data(), ids.size(), get_tree_head());
    Oid found = NodeOid(node);
    if (node == nullptr || node->type == TYPE_OTHER || !std::equal(found.begin(), found.end(), row.oid.begin())) {
      *problem = "has no object";
      return nullptr;
    }
    size_t rest = row.oid.size() - found.size();
    bool zeros = std::all_of(row.oid.begin() + found.size(), row.oid.end(), [](unsigned long id) { return id == 0; });
    if (row.indexCount > 0 ? rest != 0 : (!zeros || rest > 2)) {
      *problem = "is answered by " + std::string(node->label) + ", an object at another identifier";
      return nullptr;
    }
    return node;
  }

  static std::vector<TableRow>* rows_;
  static std::string* toolDirectory_;
};

std::vector<TableRow>* MibModuleTest::rows_ = nullptr;
std::string* MibModuleTest::toolDirectory_ = nullptr;

TEST_F(MibModuleTest, EveryVariableHasAReadOnlyObjectOfItsType) {
  ASSERT_EQ(rows_->size(), 331u);
  std::set<Oid> perRecord = ValuesPerRecord();
  for (const TableRow& row : *rows_) {
    SCOPED_TRACE(FormatOid(row.oid));
    std::string problem;
    tree* node = ObjectOf(row, &problem);
    if (node == nullptr) {
      ADD_FAILURE() << "the variable " << problem;
      continue;
    }
    EXPECT_EQ(node->access, MIB_ACCESS_READONLY) << node->label << " is not read-only";
    std::string typeProblem = TypeProblem(row, node);
    EXPECT_EQ(typeProblem, "") << node->label << " is " << typeProblem;
    tree* parent = node->parent;
    if (IndexCount(parent) > 0) {
      EXPECT_EQ(IndexCount(parent), row.indexCount) << node->label << ": the INDEX of " << parent->label
                                                     << " does not match the instance layout";
    } else if (perRecord.count(row.oid) == 0) {
      EXPECT_EQ(row.indexCount, 0) << node->label << " is a scalar, but the variable has index sub-identifiers";
    }
  }
}

void CollectObjects(tree* node, std::vector<tree*>* objects) {
  for (tree* child = node->child_list; child != nullptr; child = child->next_peer) {
    if (child->type != TYPE_OTHER && child->access == MIB_ACCESS_READONLY) objects->push_back(child);
    CollectObjects(child, objects);
  }
}

TEST_F(MibModuleTest, EveryReadableObjectIsOneVariable) {
  std::map<Oid, int> variablesPerObject;
  for (const TableRow& row : *rows_) {
    std::string problem;
    if (tree* node = ObjectOf(row, &problem)) ++variablesPerObject[NodeOid(node)];
  }
  Oid root = Enterprise({});
  std::vector<oid> ids(root.begin(), root.end());
  tree* enterprise = get_tree(ids.data(), ids.size(), get_tree_head());
  ASSERT_TRUE(enterprise != nullptr && NodeOid(enterprise) == root) << "the module is not under the enterprise";
  EXPECT_STREQ(enterprise->label, "ztqAgentMIB");
  std::vector<tree*> objects;
  CollectObjects(enterprise, &objects);
  EXPECT_EQ(objects.size(), 331u);
  for (tree* object : objects) {
    auto it = variablesPerObject.find(NodeOid(object));
    if (it == variablesPerObject.end()) {
      ADD_FAILURE() << object->label << FormatOid(NodeOid(object)) << " is readable but the agent has no such variable";
    } else {
      EXPECT_EQ(it->second, 1) << object->label << " answers more than one variable";
    }
  }
}

// Every condition object carries the enumeration of ZtqCondition (a roll-up
// also none(0)), so that tools name the values and monitoring systems make
// state sets of them. The combined condition of a status record counts on a
// scale of its own (1 to 5) and is a plain number.
TEST_F(MibModuleTest, ConditionsAreEnumerated) {
  const std::map<int, std::string> expected = {{1, "other"}, {2, "ok"}, {3, "degraded"}, {4, "failed"}};
  const std::set<std::string> ownScale = {"ztqStatusRecordCombinedCond"};
  Oid root = Enterprise({});
  std::vector<oid> ids(root.begin(), root.end());
  std::vector<tree*> objects;
  CollectObjects(get_tree(ids.data(), ids.size(), get_tree_head()), &objects);
  int conditions = 0;
  for (tree* object : objects) {
    std::string label = object->label;
    bool condition = label.find("Condition") != std::string::npos ||
                     (label.size() > 4 && label.compare(label.size() - 4, 4, "Cond") == 0);
    if (!condition || ownScale.count(label) > 0) continue;
    ++conditions;
    std::map<int, std::string> enums;
    for (enum_list* e = object->enums; e != nullptr; e = e->next) enums[e->value] = e->label;
    if (enums.count(0) > 0 && enums[0] == "none") enums.erase(0);
    EXPECT_EQ(enums, expected) << label;
  }
  EXPECT_GT(conditions, 10) << "the scan found no condition objects";
}

// A command's standard output; what it says on standard error is left to
// the test's log.
std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "cannot run " + command;
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  pclose(pipe);
  return output;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// An instance of the variable: a column's index sub-identifiers take the
// lowest value their INDEX objects allow, a value per record is record 0.
Oid FirstInstance(const TableRow& row, tree* object) {
  Oid instance = row.oid;
  index_list* index = object && object->parent ? object->parent->indexes : nullptr;
  for (int k = 0; k < row.indexCount; ++k, index = index ? index->next : nullptr) {
    tree* indexObject = index ? find_tree_node(index->ilabel, -1) : nullptr;
    instance.push_back(indexObject && indexObject->ranges ? indexObject->ranges->low : 0);
  }
  return instance;
}

// Every instance the agent serves, as snmptranslate names it, and back.
TEST_F(MibModuleTest, SnmptranslateResolvesEveryVariable) {
  std::string translate = std::string(ZTQ_SNMPTRANSLATE) + " -M " + kMibDirs + " -m ZTQ-AGENT-MIB";
  const std::vector<TableRow>& rows = *rows_;
  std::vector<std::string> instances;
  std::string numeric;
  for (const TableRow& row : rows) {
    std::string problem;
    instances.push_back(FormatOid(FirstInstance(row, ObjectOf(row, &problem))));
    numeric += " " + instances.back();
  }
  std::vector<std::string> names = Lines(RunCommand(translate + numeric));
  ASSERT_EQ(names.size(), rows.size()) << "snmptranslate answered (its messages are above):\n"
                                       << RunCommand(translate + numeric);
  std::string named;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(instances[i] + " -> " + names[i]);
    const std::string prefix = "ZTQ-AGENT-MIB::ztq";
    ASSERT_EQ(names[i].compare(0, prefix.size(), prefix), 0);
    size_t dot = names[i].find('.');
    std::string suffix = dot == std::string::npos ? "" : names[i].substr(dot);
    if (rows[i].indexCount == 0) EXPECT_TRUE(suffix == "" || suffix == ".0" || suffix == ".0.0");
    else EXPECT_EQ(std::count(suffix.begin(), suffix.end(), '.'), rows[i].indexCount);
    named += " " + names[i];
  }
  std::vector<std::string> back = Lines(RunCommand(translate + " -On" + named));
  EXPECT_EQ(back, instances);
}

// smilint reports on standard error, one line per finding, each starting
// with the file and line it is about ("FILE:LINE: ..."); the test looks for
// such lines only.
TEST(MibModuleTools, SmilintFindsNothingAtLevelThree) {
  std::string module = std::string(ZTQ_MIB_DIR) + "/ZTQ-AGENT-MIB.txt";
  // A leading colon appends to libsmi's own path: the machine's IETF
  // modules come first where it has them. No configuration file is read.
  std::string command = "SMIPATH=:" + std::string(ZTQ_IETF_MIB_DIR) + " " + ZTQ_SMILINT + " -c /dev/null -l 3 " +
                        module + " 2>&1 >/dev/null";
  std::vector<std::string> findings;
  for (const std::string& line : Lines(RunCommand(command)))
    if (line.rfind(module + ":", 0) == 0) findings.push_back(line);
  EXPECT_EQ(findings, std::vector<std::string>{});
}

}  // namespace

namespace {

// Every trap the agent sends has a NOTIFICATION-TYPE at enterprise.0.specific
// (the SNMPv2 form of an enterprise-specific SNMPv1 trap) whose OBJECTS name
// the trap's bindings in order; the module has no other notification.
TEST_F(MibModuleTest, EveryTrapHasANotificationWithItsBindings) {
  std::vector<TrapRow> traps;
  {
    AgentService agent;
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
    traps = agent.RaiseEveryEvent();
  }
  ASSERT_EQ(traps.size(), 21u);
  std::set<Oid> sent;
  for (const TrapRow& trap : traps) {
    SCOPED_TRACE("event " + std::to_string(trap.eventType) + ", trap " + std::to_string(trap.specific));
    ASSERT_GT(trap.specific, 0) << "no trap";
    Oid name = Enterprise({0, static_cast<unsigned long>(trap.specific)});
    sent.insert(name);
    std::vector<oid> ids(name.begin(), name.end());
    tree* notification = get_tree(ids.data(), ids.size(), get_tree_head());
    if (notification == nullptr || NodeOid(notification) != name || notification->type != TYPE_NOTIFTYPE) {
      ADD_FAILURE() << "no NOTIFICATION-TYPE at " << FormatOid(name);
      continue;
    }
    varbind_list* object = notification->varbinds;
    for (const auto& binding : trap.bindings) {
      std::vector<oid> bindingIds(binding.begin(), binding.end());
      tree* node = get_tree(bindingIds.data(), bindingIds.size(), get_tree_head());
      std::string label = node && node->type != TYPE_OTHER ? node->label : "(no object)";
      if (object == nullptr) {
        ADD_FAILURE() << notification->label << " names fewer objects than the trap binds; next " << label;
        break;
      }
      EXPECT_EQ(label, object->vblabel) << notification->label << ": binding " << FormatOid(binding);
      object = object->next;
    }
    EXPECT_EQ(object, nullptr) << notification->label << " names more objects than the trap binds";
  }
  Oid root = Enterprise({0});
  std::vector<oid> ids(root.begin(), root.end());
  tree* notifications = get_tree(ids.data(), ids.size(), get_tree_head());
  ASSERT_TRUE(notifications != nullptr && NodeOid(notifications) == root);
  for (tree* child = notifications->child_list; child != nullptr; child = child->next_peer) {
    EXPECT_EQ(sent.count(NodeOid(child)), 1u) << child->label << " is no trap of the agent";
  }
}

}  // namespace
