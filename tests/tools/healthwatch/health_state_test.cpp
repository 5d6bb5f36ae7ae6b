// What ztq-healthwatch compares and raises: the state read from a probed
// profile, the events of each kind of change (each once), and the state kept
// between runs.
#include <gtest/gtest.h>

#include "maker/live/live_probe.h"
#include "tests/support/test_prefix.h"
#include "tools/healthwatch/health_state.h"

namespace ztq::test {
namespace {

using healthwatch::HealthEvent;
using healthwatch::HealthState;

HealthState Sample() {
  HealthState state;
  state.sensors["\"CPU\" (coretemp (hwmon0))"] = {0, 2, "45000 millidegrees C"};
  state.sensors["\"Fan\" (nct6775 (hwmon1))"] = {1, 2, "1200 RPM"};
  state.hoodOpen = false;
  state.drives["/dev/sda"] = {0, 2};
  state.errors["mc0"] = {0, 0};
  state.scsiDrives["0.1.0"] = {0, 1, 0, 2};
  state.modules["DIMM_B1"] = {1, 2};
  return state;
}

TEST(HealthStateTest, TheDesktopFixturesSensorsHoodAndNothingElse) {
  HealthState state =
      healthwatch::StateOfProfile(maker::ProbeLiveMachine(SourceDir() + "/tests/maker/live/fixtures/desktop").profile);
  ASSERT_EQ(state.sensors.size(), 5u);
  const healthwatch::SensorState& package = state.sensors.at("\"Package id 0\" (coretemp (hwmon0))");
  EXPECT_EQ(package.key, 0);
  EXPECT_EQ(package.condition, 2);
  EXPECT_EQ(package.reading, "48000 millidegrees C");
  EXPECT_EQ(state.hoodOpen, false);
  EXPECT_TRUE(healthwatch::StateOfProfile("not json").sensors.empty());
  EXPECT_FALSE(healthwatch::StateOfProfile("{}").hoodOpen);
}

TEST(HealthStateTest, EachKindOfChangeRaisesItsEvent) {
  struct Case {
    const char* what;
    void (*change)(HealthState&);
    int type;
    uint32_t parameter;
    std::string text;
  };
  const Case cases[] = {
      {"a sensor degrades", [](HealthState& s) { s.sensors.begin()->second = {0, 3, "81000 millidegrees C"}; }, 12, 0,
       "Sensor \"CPU\" (coretemp (hwmon0)) is degraded: 81000 millidegrees C"},
      {"a sensor fails", [](HealthState& s) { s.sensors.begin()->second.condition = 4; }, 12, 0,
       "Sensor \"CPU\" (coretemp (hwmon0)) is failed: 45000 millidegrees C"},
      {"the hood opens", [](HealthState& s) { s.hoodOpen = true; }, 12, 0, "Chassis intrusion: the hood was opened"},
      {"a drive fails", [](HealthState& s) { s.drives["/dev/sda"].condition = 4; }, 18, 0, "Drive /dev/sda is failed"},
      {"a drive degrades", [](HealthState& s) { s.drives["/dev/sda"] = {2, 3}; }, 24, 2, "Drive /dev/sda is degraded"},
      {"a SCSI drive fails", [](HealthState& s) { s.scsiDrives["0.1.0"].status = 4; }, 6, 0x00010004,
       "SCSI drive 0.1.0 is failed"},
      {"a module's corrected errors", [](HealthState& s) { s.modules["DIMM_B1"].condition = 3; }, 1, 1u << 26,
       "Memory module DIMM_B1 has corrected errors"},
      {"a module's uncorrected errors", [](HealthState& s) { s.modules["DIMM_B1"].condition = 4; }, 0, 1u << 26,
       "Memory module DIMM_B1 has uncorrected errors"},
      {"a hardware error", [](HealthState& s) { s.errors["mc0"] = {1, 3}; }, 22, 1,
       "New hardware errors of mc0: 3 (3 in all)"},
      {"errors of a new source", [](HealthState& s) { s.errors["bmc"] = {2, 1}; }, 22, 2,
       "New hardware errors of bmc: 1 (1 in all)"},
  };
  for (const Case& c : cases) {
    HealthState after = Sample();
    c.change(after);
    std::vector<HealthEvent> events = healthwatch::Transitions(Sample(), after);
    ASSERT_EQ(events.size(), 1u) << c.what;
    EXPECT_EQ(events[0].type, c.type) << c.what;
    EXPECT_EQ(events[0].parameter, c.parameter) << c.what;
    EXPECT_EQ(events[0].text, c.text) << c.what;
    // Raised once: the same state again raises nothing.
    EXPECT_TRUE(healthwatch::Transitions(after, after).empty()) << c.what;
  }
}

TEST(HealthStateTest, RecoveriesRaiseTheirEventsToo) {
  HealthState bad = Sample();
  bad.sensors.begin()->second.condition = 4;
  bad.hoodOpen = true;
  bad.drives["/dev/sda"].condition = 3;
  bad.modules["DIMM_B1"].condition = 3;
  std::vector<HealthEvent> events = healthwatch::Transitions(bad, Sample());
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].text, "Sensor \"CPU\" (coretemp (hwmon0)) is ok again: 45000 millidegrees C");
  EXPECT_EQ(events[1].text, "Chassis intrusion cleared: the hood is closed");
  EXPECT_EQ(events[2].type, 20);
  EXPECT_EQ(events[3].type, 16);
  EXPECT_EQ(events[3].text, "Memory module DIMM_B1 is ok again");
}

TEST(HealthStateTest, ItemsComingGoingOrOfUnknownConditionRaiseNothing) {
  HealthState after = Sample();
  after.sensors.erase(after.sensors.begin());
  after.sensors["\"New\" (x (hwmon9))"] = {9, 4, "1 RPM"};
  after.drives["/dev/sdb"] = {1, 4};
  after.hoodOpen.reset();
  after.errors["mc0"].count = 0;
  EXPECT_TRUE(healthwatch::Transitions(Sample(), after).empty());
  HealthState unknown = Sample();
  unknown.sensors.begin()->second.condition = 1;  // no reading
  EXPECT_TRUE(healthwatch::Transitions(Sample(), unknown).empty());
  EXPECT_TRUE(healthwatch::Transitions(unknown, Sample()).empty());
}

TEST(HealthStateTest, TheKeptStateReadsBackAndRefusesOtherText) {
  HealthState state = Sample();
  std::optional<HealthState> back = healthwatch::LoadState(healthwatch::SaveState(state));
  ASSERT_TRUE(back);
  EXPECT_EQ(healthwatch::SaveState(*back), healthwatch::SaveState(state));
  EXPECT_TRUE(healthwatch::Transitions(state, *back).empty());
  EXPECT_FALSE(healthwatch::LoadState("{\"sensors\": {\"x\": {\"key\": \"zero\"}}}"));
  EXPECT_FALSE(healthwatch::LoadState("[]"));
  EXPECT_FALSE(healthwatch::LoadState(""));
}

TEST(HealthStateTest, UndeliveredChangesAreRaisedAgainNextTime) {
  HealthState after = Sample();
  after.sensors.begin()->second.condition = 4;
  after.errors["bmc"] = {2, 1};
  after.drives["/dev/sda"].condition = 4;
  HealthState kept = healthwatch::KeepUndelivered(Sample(), after, {"sensor \"CPU\" (coretemp (hwmon0))", "errors bmc"});
  std::vector<HealthEvent> again = healthwatch::Transitions(kept, after);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].type, 12);
  EXPECT_EQ(again[1].type, 22);
}

}  // namespace
}  // namespace ztq::test
