/*
 * Runs a dispatcher walk on textual identifiers and reduces each answer to its name below the
 * enterprise root.
 */
#include "tests/providers/system/query_support.h"

namespace ztq::test {

std::vector<std::string> Walk(const std::string& below, const std::string& within, int limit) {
  std::vector<std::string> names;
  for (const Answer& answer : WalkBelow(ParseIds(below), ParseIds(within), limit)) names.push_back(answer.Below());
  return names;
}

}  // namespace ztq::test
