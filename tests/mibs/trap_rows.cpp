/*
 * Runs the agent inside a test fixture driven by hand: construction sets it up, destruction tears
 * it down, and in between each accepted event is raised and its trap taken before the next one.
 */
#include "tests/mibs/trap_rows.h"

#include "agent/event_types.h"
#include "agent/ztqagent.h"
#include "tests/agent/agent_support.h"

// The using lines let AgentService call the fixture's set-up and tear-down, and the empty body
// makes the type instantiable.
struct AgentService::Service : ztq::test::ServiceTest {
  void TestBody() override {}
  using ServiceTest::SetUp;
  using ServiceTest::TearDown;
};

AgentService::AgentService() : service_(std::make_unique<Service>()) { service_->SetUp(); }

AgentService::~AgentService() { service_->TearDown(); }

std::vector<TrapRow> AgentService::RaiseEveryEvent() {
  static const char kText[] = "text";
  std::vector<TrapRow> rows;
  for (int type = 0; type <= 24; ++type) {
    if (!IsAcceptedEventType(type)) continue;
    rows.push_back({type, 0, {}});
  }
  rows.push_back({kEventTypeGenericText, 0, {}});
  for (TrapRow& row : rows) {
    DWORD_PTR parameter = IsTextEventType(row.eventType) ? reinterpret_cast<DWORD_PTR>(kText) : 1;
    // A refused event or a missing trap leaves its row with specific 0 and no bindings.
    if (!SnmpExtensionNotify(row.eventType, parameter)) continue;
    std::optional<ztq::test::TrapRecord> trap = ztq::test::TakeTrap();
    if (!trap) continue;
    row.specific = trap->specific;
    for (const ztq::test::BindingRecord& binding : trap->bindings) row.bindings.emplace_back(binding.name.begin(), binding.name.end());
  }
  return rows;
}
