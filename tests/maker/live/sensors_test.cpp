// The hwmon sensors of the live probe: fixture trees written here, and the
// `sensors` outputs of real computers turned into hwmon trees, read back
// through the agent's sensor table (E.2.2.4.5.1) and the hood scalars.
#include <filesystem>
#include <fstream>
#include <map>

#include "maker/live/sensors/hwmon.h"
#include "maker/test_control.h"
#include "tests/maker/live/dispatch_call.h"
#include "tests/maker/live/probe_fixture.h"
#include "tests/support/file_text.h"
#include "tests/support/hardware/sensors_to_hwmon.h"
#include "tests/support/hardware/fixture_files.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {
namespace {

namespace fs = std::filesystem;

// A row of the sensor table as the agent answers it.
struct SensorRow {
  Ids index;  // group.key
  std::string name, location, units;
  LONG value = 0, type = 0, condition = 0;
};

// E.2.2.4.5.1.c: the sensor table's columns.
Ids Column(UINT c) { return {2, 2, 4, 5, 1, c}; }

std::vector<SensorRow> SensorTable() {
  std::vector<SensorRow> rows;
  for (const Answer& name : WalkColumn(Column(7))) {
    SensorRow row;
    row.index = name.After(Private(Column(7)));
    row.name = name.Text();
    auto cell = [&](UINT c) {
      Ids id = Column(c);
      id.insert(id.end(), row.index.begin(), row.index.end());
      return Get(id);
    };
    row.location = cell(8).Text();
    row.units = cell(10).Text();
    row.value = cell(3).number;
    row.type = cell(5).number;
    Answer condition = cell(11);
    row.condition = condition.status == 0 ? condition.number : -1;
    rows.push_back(row);
  }
  return rows;
}

class SensorProbeTest : public testing::Test {
 protected:
  void SetUp() override { unsetenv("ZTQ_HARDWARE"); }
  void TearDown() override { ZtqTestReloadHardware(); }
  // Probes `root` and installs the profile in the prefix.
  maker::LiveProbe Install(const std::string& root) {
    maker::LiveProbe probe = maker::ProbeLiveMachine(root);
    prefix.WriteFile("hardware.json", probe.profile);
    ZtqTestReloadHardware();
    return probe;
  }
  fs::path Chip(int n) const { return fs::path(machine.path()) / "sys/class/hwmon" / ("hwmon" + std::to_string(n)); }

  TestPrefix prefix;
  TemporaryDirectory machine;
};

TEST_F(SensorProbeTest, EveryKindOfInputWithLabelNameUnitsAndCondition) {
  WriteFixtureFile(Chip(0) / "name", "coretemp\n");
  WriteFixtureFile(Chip(0) / "temp1_input", "45000\n");
  WriteFixtureFile(Chip(0) / "temp1_label", "Package id 0\n");
  WriteFixtureFile(Chip(0) / "temp1_max", "80000\n");
  WriteFixtureFile(Chip(0) / "temp1_crit", "100000\n");
  WriteFixtureFile(Chip(0) / "temp2_input", "-12500\n");  // no label: its channel name
  // Older kernels keep the attributes in the device directory.
  WriteFixtureFile(Chip(1) / "device/name", "nct6775\n");
  WriteFixtureFile(Chip(1) / "device/in0_input", "1104\n");
  WriteFixtureFile(Chip(1) / "device/in0_label", "Vcore\n");
  WriteFixtureFile(Chip(1) / "device/fan2_input", "1250\n");
  WriteFixtureFile(Chip(1) / "device/fan2_min", "1500\n");  // below its minimum: degraded
  WriteFixtureFile(Chip(1) / "device/curr1_input", "1500\n");
  WriteFixtureFile(Chip(1) / "device/power1_average", "12500000\n");
  WriteFixtureFile(Chip(1) / "device/power1_crit", "10000000\n");  // past critical: failed
  Install(machine.path());

  std::vector<SensorRow> rows = SensorTable();
  ASSERT_EQ(rows.size(), 6u);
  struct Expected {
    const char* name;
    const char* location;
    LONG value, type;
    const char* units;
    LONG condition;
  };
  const Expected expected[] = {
      {"Package id 0", "coretemp (hwmon0)", 45000, 1, "millidegrees C", 2},
      {"temp2", "coretemp (hwmon0)", -12500, 1, "millidegrees C", 2},
      {"fan2", "nct6775 (hwmon1)", 1250, 2, "RPM", 3},
      {"Vcore", "nct6775 (hwmon1)", 1104, 4, "millivolts", 2},
      {"curr1", "nct6775 (hwmon1)", 1500, 5, "milliamperes", 2},
      {"power1", "nct6775 (hwmon1)", 12500000, 6, "microwatts", 4},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(rows[i].index, (Ids{0, static_cast<UINT>(i)}));
    EXPECT_EQ(rows[i].name, expected[i].name);
    EXPECT_EQ(rows[i].location, expected[i].location);
    EXPECT_EQ(rows[i].value, expected[i].value);
    EXPECT_EQ(rows[i].type, expected[i].type);
    EXPECT_EQ(rows[i].units, expected[i].units);
    EXPECT_EQ(rows[i].condition, expected[i].condition);
  }
  // E.2.2.4.15.0: the worst sensor, failed, reported as degraded.
  EXPECT_EQ(Get({2, 2, 4, 15, 0}).number, 3);
  // Without intrusion flags there is no hood record: a failed read.
  EXPECT_EQ(Get({2, 2, 3, 12, 0}).number, 1);
}

TEST(SensorConditionTest, FlagsAndLimits) {
  using Files = std::map<std::string, int64_t>;
  struct Case {
    const char* what;
    std::optional<int64_t> value;
    Files files;
    uint8_t condition;
  };
  const Case cases[] = {
      {"within its limits", 50, {{"max", 80}, {"crit", 100}, {"min", 10}}, maker::live::kConditionOk},
      {"at its maximum", 80, {{"max", 80}}, maker::live::kConditionOk},
      {"past its maximum", 81, {{"max", 80}, {"crit", 100}}, maker::live::kConditionDegraded},
      {"below its minimum", 5, {{"min", 10}}, maker::live::kConditionDegraded},
      {"past its cap", 11, {{"cap", 10}}, maker::live::kConditionDegraded},
      {"past critical", 101, {{"max", 80}, {"crit", 100}}, maker::live::kConditionFailed},
      {"below the critical minimum", 1, {{"lcrit", 2}}, maker::live::kConditionFailed},
      {"past emergency", 120, {{"emergency", 110}}, maker::live::kConditionFailed},
      {"an alarm flag", 50, {{"alarm", 1}}, maker::live::kConditionDegraded},
      {"a minimum alarm", 50, {{"min_alarm", 1}}, maker::live::kConditionDegraded},
      {"a critical alarm", 50, {{"crit_alarm", 1}}, maker::live::kConditionFailed},
      {"a fault", 50, {{"fault", 1}}, maker::live::kConditionFailed},
      {"a fault without a reading", std::nullopt, {{"fault", 1}}, maker::live::kConditionFailed},
      {"no reading", std::nullopt, {{"max", 80}}, maker::live::kConditionOther},
      {"limits of 0 are not set", 1000, {{"min", 0}, {"max", 0}, {"crit", 0}}, maker::live::kConditionOk},
      {"cleared flags", 50, {{"alarm", 0}, {"fault", 0}}, maker::live::kConditionOk},
  };
  for (const Case& c : cases) {
    auto read = [&](const char* name) -> std::optional<int64_t> {
      auto it = c.files.find(name);
      return it == c.files.end() ? std::nullopt : std::optional<int64_t>(it->second);
    };
    EXPECT_EQ(maker::live::SensorCondition(c.value, read), c.condition) << c.what;
  }
}

TEST_F(SensorProbeTest, MalformedFilesLeaveTheReadingOutAndNeverTheSensor) {
  WriteFixtureFile(Chip(0) / "name", "it87\n");
  WriteFixtureFile(Chip(0) / "temp1_input", "forty\n");
  WriteFixtureFile(Chip(0) / "temp1_max", "\xff\xfe\n");
  WriteFixtureFile(Chip(0) / "temp2_input", "99999999999999999999999\n");
  WriteFixtureFile(Chip(0) / "temp3_input", "");
  WriteFixtureFile(Chip(0) / "temp3_label", std::string("CPU\x01\xc3\xa9", 6) + "\n");
  WriteFixtureFile(Chip(0) / "fan1_input", "900\n");
  WriteFixtureFile(Chip(0) / "fan1_enable", "0\n");
  WriteFixtureFile(Chip(0) / "temp_input", "1\n");       // no channel number: not an input
  WriteFixtureFile(Chip(0) / "temp9999_input", "1\n");   // more digits than a channel has
  WriteFixtureFile(Chip(2) / "temp1_input", "30000\n");  // no name: the device's
  WriteFixtureFile(Chip(3), "not a directory");
  Install(machine.path());
  std::vector<SensorRow> rows = SensorTable();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].name, "temp1");
  EXPECT_EQ(rows[0].value, 0);
  EXPECT_EQ(rows[0].condition, 1);
  EXPECT_EQ(rows[1].condition, 1);
  EXPECT_EQ(rows[2].name, "CPU???");
  EXPECT_EQ(rows[3].name, "fan1");
  EXPECT_EQ(Get({2, 2, 4, 5, 1, 6, 0, 3}).number, 1);  // state: disabled
  EXPECT_EQ(Get({2, 2, 4, 5, 1, 6, 0, 0}).number, 1);  // state of a reading of 0
  EXPECT_EQ(rows[4].location, "hwmon2 (hwmon2)");
}

TEST_F(SensorProbeTest, IntrusionIsTheHoodRecordWithTheTimeItWasFirstSeen) {
  WriteFixtureFile(Chip(0) / "name", "nct6779\n");
  WriteFixtureFile(Chip(0) / "intrusion0_alarm", "0\n");
  WriteFixtureFile(Chip(0) / "intrusion1_alarm", "0\n");
  Install(machine.path());
  EXPECT_EQ(Get({2, 2, 3, 12, 0}).number, 2);  // not removed
  EXPECT_EQ(Get({2, 2, 3, 13, 0}).number, 2);

  WriteFixtureFile(Chip(0) / "intrusion1_alarm", "1\n");
  Install(machine.path());
  EXPECT_EQ(Get({2, 2, 3, 12, 0}).number, 3);  // removed
  EXPECT_EQ(Get({2, 2, 3, 13, 0}).number, 3);
  std::string first = Get({2, 2, 3, 11, 0}).Text();
  EXPECT_EQ(first.size(), 19u) << first;  // MM/DD/YYYY hh:mm:ss
  EXPECT_NE(first.substr(6, 4), "0000");

  // A later probe keeps the time it was first seen.
  maker::LiveProbe again = Install(machine.path());
  EXPECT_EQ(Get({2, 2, 3, 11, 0}).Text(), first);
  EXPECT_TRUE(again.notes.empty() || again.notes[0].find("hwmon") == std::string::npos);
}

TEST_F(SensorProbeTest, WithoutHwmonTheSourceIsReportedAndTheTableIsEmpty) {
  maker::LiveProbe probe = Install(machine.path());
  bool reported = false;
  for (const std::string& note : probe.notes) reported = reported || note.find("/sys/class/hwmon: not present") == 0;
  EXPECT_TRUE(reported);
  EXPECT_TRUE(SensorTable().empty());
  EXPECT_EQ(Get({2, 2, 4, 15, 0}).number, 1);
}

TEST_F(SensorProbeTest, MoreSensorsThanTheTableHoldsAreCutAndReported) {
  WriteFixtureFile(Chip(0) / "name", "many\n");
  for (int i = 1; i <= 300; ++i) WriteFixtureFile(Chip(0) / ("temp" + std::to_string(i) + "_input"), "1000\n");
  maker::LiveProbe probe = Install(machine.path());
  EXPECT_EQ(SensorTable().size(), 254u);
  bool reported = false;
  for (const std::string& note : probe.notes) reported = reported || note.find("300 sensors") != std::string::npos;
  EXPECT_TRUE(reported);
}

// shared/realdata/sensors beside the source tree (or beside the folder of
// worktrees that holds it): `sensors` of real computers, read where it lies.
fs::path RealSensors() {
  for (const char* up : {"..", "../.."}) {
    fs::path candidate = fs::path(SourceDir()) / up / "shared" / "realdata" / "sensors";
    if (fs::is_directory(candidate)) return candidate;
  }
  return fs::path(SourceDir()) / ".." / "shared" / "realdata" / "sensors";
}

TEST_F(SensorProbeTest, EveryInputOfRealComputersIsInTheTableWithItsLabel) {
  if (!fs::is_directory(RealSensors())) GTEST_SKIP() << RealSensors() << " is not there: no real machines to read";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(RealSensors()))
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    TemporaryDirectory root;
    ShownMachine shown = WriteHwmonTree(ReadWholeFile(file.string()), root.path());
    EXPECT_TRUE(shown.unhandled.empty()) << shown.unhandled.front();
    Install(root.path());
    std::vector<SensorRow> rows = SensorTable();
    EXPECT_EQ(rows.size(), std::min<size_t>(shown.sensors.size(), 254));
    std::vector<bool> used(rows.size(), false);
    for (const ShownSensor& sensor : shown.sensors) {
      std::string location = sensor.chip + " (" + sensor.device + ")";
      size_t found = rows.size();
      for (size_t i = 0; i < rows.size() && found == rows.size(); ++i)
        if (!used[i] && rows[i].name == sensor.label && rows[i].location == location) found = i;
      if (found == rows.size()) {
        ADD_FAILURE() << location << " \"" << sensor.label << "\" is not in the sensor table";
        continue;
      }
      used[found] = true;
      const SensorRow& row = rows[found];
      if (sensor.value) {
        EXPECT_EQ(row.value, *sensor.value) << sensor.label;
      }
      if (sensor.alarm) {
        EXPECT_NE(row.condition, 2) << sensor.label << " is marked ALARM";
      }
      if (sensor.fault) {
        EXPECT_EQ(row.condition, 4) << sensor.label << " reads FAULT";
      } else if (sensor.value) {
        EXPECT_NE(row.condition, 1) << sensor.label;
      }
    }
    LONG hood = Get({2, 2, 3, 12, 0}).number;
    if (shown.intrusionFlags == 0) EXPECT_EQ(hood, 1);
    else EXPECT_EQ(hood, shown.intrusionAlarms > 0 ? 3 : 2);
  }
}

}  // namespace
}  // namespace ztq::test
