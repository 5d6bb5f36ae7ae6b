// Requests served one per source in turn, each source's oldest dropped
// first when it has more than its share waiting or all have too many.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fairness/source_turns.h"

namespace ztq::host {
namespace {

WaitingRequest Named(const std::string& text) { return WaitingRequest{text, "envelope"}; }

std::vector<std::string> Served(SourceTurns& turns) {
  std::vector<std::string> served;
  WaitingRequest request;
  while (turns.Next(request)) served.push_back(request.bytes);
  return served;
}

TEST(SourceTurns, EachSourceInTurnEachInItsOrder) {
  SourceTurns turns;
  for (int i = 1; i <= 5; ++i) turns.Add("flood", Named("f" + std::to_string(i)));
  turns.Add("poller", Named("p1"));
  turns.Add("other", Named("o1"));
  turns.Add("poller", Named("p2"));
  EXPECT_EQ(turns.waiting(), 8u);
  EXPECT_EQ(Served(turns), (std::vector<std::string>{"f1", "p1", "o1", "f2", "p2", "f3", "f4", "f5"}));
  EXPECT_TRUE(turns.empty());
  WaitingRequest none;
  EXPECT_FALSE(turns.Next(none));
}

TEST(SourceTurns, BeyondItsShareASourceLosesItsOldestOthersKeepTheirs) {
  struct Case {
    const char* name;
    size_t perSource, total, totalBytes;
    std::vector<std::string> served;
    std::uint64_t dropped;
  };
  // 6 from the flood, then the poller's one.
  const std::vector<Case> cases = {
      {"per source", 3, 100, 1 << 20, {"f4", "p1", "f5", "f6"}, 3},
      {"in all", 100, 4, 1 << 20, {"f4", "p1", "f5", "f6"}, 3},
      {"in bytes", 100, 100, 4 * (2 + 8), {"f4", "p1", "f5", "f6"}, 3},
      {"room enough", 100, 100, 1 << 20, {"f1", "p1", "f2", "f3", "f4", "f5", "f6"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SourceTurns turns(c.perSource, c.total, c.totalBytes);
    for (int i = 1; i <= 6; ++i) turns.Add("flood", Named("f" + std::to_string(i)));
    turns.Add("poller", Named("p1"));
    EXPECT_EQ(turns.dropped(), c.dropped);
    EXPECT_EQ(Served(turns), c.served);
  }
}

}  // namespace
}  // namespace ztq::host
