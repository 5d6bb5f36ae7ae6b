// The dispatcher's call (link ztqmib).
#include "mib/dispatch.h"
#include "tests/support/agent_call.h"

namespace ztq::test {

Answer DispatchFull(const Ids& full, UINT requestType) {
  Binding binding = Binding::FromFull(full);
  // The dispatcher runs before Read's body, and the Answer holds copies, so it outlives the
  // binding freed on return.
  return binding.Read(DispatchVarBind(binding.get(), requestType));
}

Answer Dispatch(const Ids& below, UINT requestType) { return DispatchFull(Private(below), requestType); }

Answer Dispatch(const std::string& below, UINT requestType) { return Dispatch(ParseIds(below), requestType); }

std::vector<Answer> WalkBelow(const Ids& from, const Ids& within, int limit) {
  std::vector<Answer> answers;
  Ids at = from;
  for (int step = 0; step < limit; ++step) {
    Answer answer = Dispatch(at, kRequestGetNext);
    Ids name = answer.BelowIds();
    // The name must be longer than the prefix: within {11, 2}, {11, 2, 4} is kept while {11, 3, 1}
    // ends the walk, as does a name outside the root, whose BelowIds() is empty.
    if (answer.status != 0 || name.size() <= within.size() || !StartsWith(name, within)) break;
    at = name;
    answers.push_back(std::move(answer));
  }
  return answers;
}

}  // namespace ztq::test
