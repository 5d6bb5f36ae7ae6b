// Debian's Prometheus SNMP exporter with the module that ztqagent ships
// (monitoring/prometheus/snmp.yml) against ztq-snmpd serving the sample
// machine, as a server with one reported client so that every table of the
// MIB has rows: the scrape succeeds, every table's metrics carry their row
// labels, and no label holds a zero byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/sample_machine_fixture.h"
#include "tests/monitoring/exposition.h"
#include "tests/monitoring/mib_tables.h"
#include "tests/monitoring/snmp_exporter.h"

namespace ztq::test {
namespace {

// The label that names each table's rows besides its index, "" for a table
// without a name. A new table of the MIB needs its line here and its lookup
// in monitoring/prometheus/generator.yml.
const std::map<std::string, std::string> kRowNames = {
    {"ztqProcessorTable", "ztqProcessorName"},
    {"ztqSlotTable", "ztqSlotName"},
    {"ztqCacheTable", ""},
    {"ztqBoardTable", "ztqBoardName"},
    {"ztqBoardPartTable", "ztqBoardName"},
    {"ztqBoardK2Table", "ztqBoardName"},
    {"ztqBoardK3Table", "ztqBoardName"},
    {"ztqBoardK4Table", "ztqBoardName"},
    {"ztqBoardK5Table", "ztqBoardName"},
    {"ztqPortTable", "ztqPortName"},
    {"ztqExpSlotTable", "ztqExpSlotName"},
    {"ztqProbeTable", ""},
    {"ztqMemBankTable", "ztqMemModuleSocket"},
    {"ztqBusTable", "ztqBusName"},
    {"ztqBusDevTable", "ztqBusDevName"},
    {"ztqBusResTable", "ztqBusDevName"},
    {"ztqEventLogTable", "ztqEventLogDescr"},
    {"ztqSensorTable", "ztqSensorName"},
    {"ztqStatusRecordTable", "ztqStatusRecordLabel"},
    {"ztqIdeBayTable", "ztqIdeBayName"},
    {"ztqScsiCtlrTable", "ztqScsiCtlrName"},
    {"ztqScsiPhysDrvTable", "ztqScsiPhysDrvModel"},
    {"ztqScsiTargetTable", "ztqScsiTargetModel"},
    {"ztqHostCpuTable", "ztqProcessorName"},
    {"ztqLogicalDriveTable", "ztqLogicalDriveDescr"},
    {"ztqLinkTable", ""},
    {"ztqClientTable", "ztqClientName"},
    {"ztqMemModuleTable", "ztqMemModuleSocket"},
};

// The metrics a 7-byte date becomes.
const std::vector<std::string> kDateParts = {"Year", "Month", "Day", "Hour", "Minute", "Second"};

const MibModule& Module() {
  static const MibModule module =
      ReadMibModule(std::string(ZTQ_IETF_MIB_DIR) + ":" + ZTQ_MIB_DIR, ZTQ_ENTERPRISE);
  return module;
}

// A metric of `column`: the column itself or one of its date parts.
bool IsMetricOf(const std::string& metric, const std::string& column) {
  if (metric == column) return true;
  if (metric.compare(0, column.size(), column) != 0) return false;
  std::string part = metric.substr(column.size());
  for (const std::string& datePart : kDateParts)
    if (part == datePart) return true;
  return false;
}

std::string Describe(const Sample& sample) {
  std::string text = sample.name + "{";
  for (const auto& [name, value] : sample.labels) text += name + "=\"" + value + "\",";
  return text + "}";
}

class ExporterTest : public SampleMachineTest {
 protected:
  void SetUp() override {
    SampleMachineTest::SetUp();
    if (HasFatalFailure()) return;
    // A server with one client report, so that the client table has a row.
    ASSERT_TRUE(ReportClient());
    exporter_ = std::make_unique<SnmpExporter>(ZTQ_SNMP_YML);
    ASSERT_TRUE(exporter_->started()) << exporter_->Log();
    HttpResponse response = exporter_->Scrape("127.0.0.1:" + std::to_string(daemon_->port()), "ztqagent");
    status_ = response.status;
    body_ = response.body;
    samples_ = ParseExposition(body_, &unparsed_);
  }
  void TearDown() override {
    exporter_.reset();
    SampleMachineTest::TearDown();
  }

  std::vector<const Sample*> SamplesOf(const std::string& name) const {
    std::vector<const Sample*> found;
    for (const Sample& sample : samples_)
      if (sample.name == name) found.push_back(&sample);
    return found;
  }

  std::unique_ptr<SnmpExporter> exporter_;
  int status_ = 0;
  std::string body_;
  std::vector<Sample> samples_;
  std::vector<std::string> unparsed_;
};

TEST_F(ExporterTest, TheWholeMibScrapesWithoutError) {
  ASSERT_EQ(status_, 200) << body_.substr(0, 4000) << exporter_->Log();
  EXPECT_EQ(body_.find("was collected before"), std::string::npos);
  EXPECT_TRUE(SamplesOf("snmp_error").empty());
  EXPECT_TRUE(unparsed_.empty()) << unparsed_.front();
  size_t ours = 0;
  for (const Sample& sample : samples_) {
    if (sample.name.compare(0, 3, "ztq") == 0) ++ours;
    for (const auto& [name, value] : sample.labels) {
      EXPECT_EQ(value.find('\0'), std::string::npos) << "a zero byte in " << name << " of " << sample.name;
      EXPECT_NE(name, "ztqClientCommunity") << "a client's community in " << sample.name;
    }
    EXPECT_NE(sample.name, "ztqClientCommunity");
  }
  EXPECT_GT(ours, 500u);
}

// Every table of the MIB: a metric for each of its columns that is no
// index and no name, each sample labelled with the row's index and, where
// the table has one, its name.
TEST_F(ExporterTest, EveryTableHasItsRowsLabelled) {
  ASSERT_EQ(status_, 200);
  ASSERT_FALSE(Module().tables.empty());
  std::set<std::string> rowNames;
  for (const auto& [table, name] : kRowNames)
    if (!name.empty()) rowNames.insert(name);
  for (const MibTable& table : Module().tables) {
    SCOPED_TRACE(table.name);
    auto expected = kRowNames.find(table.name);
    ASSERT_NE(expected, kRowNames.end()) << "a table without its row name in kRowNames";
    const std::string& nameLabel = expected->second;
    int metrics = 0;
    bool someName = false;
    for (const std::string& column : table.columns) {
      if (rowNames.count(column) > 0) continue;  // a label, not a metric
      for (const Sample& sample : samples_) {
        if (!IsMetricOf(sample.name, column)) continue;
        ++metrics;
        for (const std::string& index : table.indexes)
          EXPECT_EQ(sample.labels.count(index), 1u) << Describe(sample) << " lacks " << index;
        if (!nameLabel.empty()) {
          auto name = sample.labels.find(nameLabel);
          EXPECT_NE(name, sample.labels.end()) << Describe(sample) << " lacks " << nameLabel;
          someName = someName || (name != sample.labels.end() && !name->second.empty());
        }
      }
    }
    EXPECT_GT(metrics, 0) << "no metric of the table";
    if (!nameLabel.empty()) {
      EXPECT_TRUE(someName) << "no row named";
    }
  }
}

// An index column is a label of its table's metrics and no metric of its
// own, except the last readable one of a table whose readable columns are
// all indexes (its rows would have no metric at all).
TEST_F(ExporterTest, IndexColumnsAreLabelsOnly) {
  ASSERT_EQ(status_, 200);
  for (const MibTable& table : Module().tables) {
    std::set<std::string> indexes(table.indexes.begin(), table.indexes.end());
    bool onlyIndexes = true;
    for (const std::string& column : table.columns) onlyIndexes = onlyIndexes && indexes.count(column) > 0;
    for (const std::string& index : table.indexes) {
      bool kept = onlyIndexes && index == table.columns.back();
      EXPECT_EQ(SamplesOf(index).empty(), !kept) << table.name << ": " << index;
    }
  }
}

// Conditions come as state sets: one sample per named state, the label
// named after the object, exactly one state at 1 per row.
TEST_F(ExporterTest, ConditionsAreStateSets) {
  ASSERT_EQ(status_, 200);
  ASSERT_FALSE(Module().enumerations.empty());
  for (const auto& [object, names] : Module().enumerations) {
    SCOPED_TRACE(object);
    std::vector<const Sample*> samples = SamplesOf(object);
    ASSERT_FALSE(samples.empty()) << "no sample";
    std::set<std::string> stateNames;
    for (const auto& [value, name] : names) stateNames.insert(name);
    std::map<std::map<std::string, std::string>, std::pair<int, int>> rows;  // samples, samples at 1
    for (const Sample* sample : samples) {
      auto state = sample->labels.find(object);
      ASSERT_NE(state, sample->labels.end()) << Describe(*sample);
      EXPECT_EQ(stateNames.count(state->second), 1u) << Describe(*sample);
      std::map<std::string, std::string> row = sample->labels;
      row.erase(object);
      rows[row].first += 1;
      rows[row].second += sample->value == 1 ? 1 : 0;
    }
    for (const auto& [row, counts] : rows) {
      EXPECT_EQ(counts.first, static_cast<int>(names.size()));
      EXPECT_EQ(counts.second, 1);
    }
  }
}

// The 7-byte dates become numbers: status record 0 of the sample machine
// is stamped 2001-05-31 14:03:09.
TEST_F(ExporterTest, DatesAreNumbers) {
  ASSERT_EQ(status_, 200);
  const std::map<std::string, double> expected = {{"Year", 2001}, {"Month", 5},  {"Day", 31},
                                                  {"Hour", 14},   {"Minute", 3}, {"Second", 9}};
  for (const auto& [part, value] : expected) {
    bool found = false;
    for (const Sample* sample : SamplesOf("ztqStatusRecordTime" + part)) {
      if (sample->labels.at("ztqStatusRecordIndex") != "0") continue;
      found = true;
      EXPECT_EQ(sample->value, value) << part;
      EXPECT_EQ(sample->labels.at("ztqStatusRecordLabel"), "Power supply");
    }
    EXPECT_TRUE(found) << "no ztqStatusRecordTime" << part << " of record 0";
  }
  EXPECT_TRUE(SamplesOf("ztqStatusRecordTime").empty()) << "the date also as a hex label";
}


// The SNMPv3 module of snmp.yml (ztqagent_v3) against a ztq-snmpd with the
// user and passphrases of generator.yml: the same series as over v2c, and
// nothing without the user's keys.
class ExporterV3Test : public ServiceTest {};

TEST_F(ExporterV3Test, TheV3ModuleScrapesWhatTheV2cModuleDoes) {
  std::ifstream in(std::filesystem::path(SourceDir()) / "examples" / "desktop.json");
  std::stringstream profile;
  profile << in.rdbuf();
  prefix_.WriteFile("hardware.json", profile.str());
  std::string config = WriteTemporaryFile(
      "ztq-snmpd.conf",
      "rocommunity public 127.0.0.1\n"
      "createUser ztq-monitor SHA change-this-auth-passphrase AES change-this-priv-passphrase\n"
      "rouser ztq-monitor priv\n");
  Start({"--agent", ZTQ_AGENT_LIBRARY, "-c", config});
  SnmpExporter exporter(ZTQ_SNMP_YML);
  ASSERT_TRUE(exporter.started()) << exporter.Log();
  std::string target = "127.0.0.1:" + std::to_string(daemon_->port());
  auto seriesOf = [&](const std::string& module) {
    HttpResponse response = exporter.Scrape(target, module);
    EXPECT_EQ(response.status, 200) << module << ": " << response.body.substr(0, 2000);
    std::vector<std::string> unparsed;
    std::multiset<std::string> names;
    for (const Sample& sample : ParseExposition(response.body, &unparsed))
      if (sample.name.compare(0, 3, "ztq") == 0 || sample.name == "sysName") names.insert(sample.name);
    return names;
  };
  std::multiset<std::string> v2c = seriesOf("ztqagent");
  std::multiset<std::string> v3 = seriesOf("ztqagent_v3");
  EXPECT_GT(v3.size(), 500u);
  EXPECT_EQ(v3, v2c);
}

}  // namespace
}  // namespace ztq::test
