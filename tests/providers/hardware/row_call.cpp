#include "tests/providers/hardware/row_call.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ztq::test {

std::vector<std::vector<UINT>> WalkColumn(MibVariable* variable, int limit) {
  std::vector<std::vector<UINT>> walked;
  std::vector<UINT> at;
  for (int step = 0; step < limit; ++step) {
    Answer answer = GetNext(variable, at);
    if (answer.status == MIB_TRY_NEXT) {
      EXPECT_TRUE(answer.sameName) << "a column that ends leaves the binding as it was";
      return walked;
    }
    EXPECT_EQ(answer.status, 0u) << "after " << testing::PrintToString(at);
    if (answer.status != 0) return walked;
    EXPECT_EQ(answer.index.size(), static_cast<size_t>(variable->indexCount));
    if (!std::lexicographical_compare(at.begin(), at.end(), answer.index.begin(), answer.index.end())) {
      ADD_FAILURE() << "answer " << testing::PrintToString(answer.index) << " does not follow " << testing::PrintToString(at);
      return walked;
    }
    walked.push_back(answer.index);
    at = answer.index;
  }
  ADD_FAILURE() << "the walk did not end within " << limit << " steps";
  return walked;
}

}  // namespace ztq::test
