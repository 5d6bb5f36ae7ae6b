/*
 * Runs a handler once against a prepared binding, and repeats GETNEXT from each answered index to
 * list a column. The walk fails the test unless the indices strictly increase and the column ends
 * within the step limit.
 */
#include "tests/providers/hardware/row_call.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace ztq::test {

Answer Call(MibVariable* variable, UINT requestType, const std::vector<UINT>& index) {
  Ids below = ToIds(variable->oid);
  below.insert(below.end(), index.begin(), index.end());
  Binding binding(below);
  // Neither zero nor a small number, so a value the handler leaves unset stands out from a real
  // answer.
  binding.get()->value.asnValue.number = 0x5A5A5A5A;
  BYTE valueBuffer[kValueBufferSize];
  std::memset(valueBuffer, 0xC3, sizeof valueBuffer);  // a value left from an earlier call
  return CallHandler(variable, requestType, binding, valueBuffer);
}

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
    // Strictly greater is required, so a repeated index fails here instead of looping up to the
    // limit. A prefix sorts first, so the empty start precedes any non-empty answer.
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
