// The bound on one GETBULK's work: net-snmp's two directives as configured,
// with "unlimited" and oversized values taken as the most an answer holds.
#include <gtest/gtest.h>

#include "host/fairness/getbulk_bound.h"
#include "host/snmp/netsnmp.h"

namespace ztq::host {
namespace {

TEST(GetbulkBound, UnlimitedOrOversizedLimitsBecomeWhatOneAnswerCanHold) {
  struct Case {
    int responses, repeats;          // as configured
    long bound;                      // bindings of one answer
    int responsesAfter, repeatsAfter;  // as net-snmp then reads them
  };
  const int most = static_cast<int>(kMostGetbulkResponses);
  const Case cases[] = {
      {0, 0, 100, 0, 0},              // unset: net-snmp's defaults, untouched
      {50, 0, 50, 50, 0},             // within the bound: as configured
      {-1, 0, most, most, 0},         // unlimited
      {1000000, 20, most, most, 20},  // more than an answer holds
      {200, -1, 200, 200, most},      // unlimited repetitions
      {0, 3000000, 100, 0, most},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.responses) + " responses, " + std::to_string(c.repeats) + " repeats");
    netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_MAX_GETBULKRESPONSES, c.responses);
    netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_MAX_GETBULKREPEATS, c.repeats);
    EXPECT_EQ(BoundGetbulkWork(), c.bound);
    EXPECT_EQ(netsnmp_ds_get_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_MAX_GETBULKRESPONSES), c.responsesAfter);
    EXPECT_EQ(netsnmp_ds_get_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_MAX_GETBULKREPEATS), c.repeatsAfter);
  }
}

}  // namespace
}  // namespace ztq::host
