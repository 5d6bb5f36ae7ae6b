// The answers the direct path hands over with a request it gives up.
#include "host/snmp/handed_over_answers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ztq::host {
namespace {

struct Answers {
  std::vector<std::vector<oid>> names;
  std::vector<netsnmp_variable_list> bindings;

  explicit Answers(std::vector<std::vector<oid>> given) : names(std::move(given)), bindings(names.size()) {
    for (size_t i = 0; i < names.size(); ++i) {
      bindings[i] = {};
      bindings[i].name = names[i].data();
      bindings[i].name_length = names[i].size();
      bindings[i].next_variable = i + 1 < names.size() ? &bindings[i + 1] : nullptr;
    }
  }
};

std::unique_ptr<AgentLibrary> LoadAgent(const char* path) {
  std::string why;
  std::unique_ptr<AgentLibrary> agent = AgentLibrary::Load(path, why);
  EXPECT_NE(agent, nullptr) << why;
  return agent;
}

TEST(HandedOverAnswers, AnswerTheSameQuestionsInOrderAndEndAtTheFirstOther) {
  std::unique_ptr<AgentLibrary> agent = LoadAgent(ZTQ_FAKE_AGENT_A);
  std::unique_ptr<AgentLibrary> other = LoadAgent(ZTQ_FAKE_AGENT_B);
  ASSERT_TRUE(agent && other);
  const std::vector<oid> first = {1, 3, 6, 1, 4, 1, 99990, 1};
  Answers answers({{1, 3, 6, 1, 4, 1, 99990, 1, 0}, {1, 3, 6, 1, 4, 1, 99990, 2, 0}, {1, 3, 6, 1, 4, 1, 99990, 3, 0}});
  struct Case {
    const char* what;
    std::vector<size_t> taken;  // bindings expected, in order, before the first miss
    bool otherAgentSecond;      // the second question goes to the other agent
    bool skipOne;               // the second question skips an answer
  };
  const Case cases[] = {
      {"all in order, then nothing more", {0, 1, 2}, false, false},
      {"another agent asked", {0}, true, false},
      {"a name out of order", {0}, false, true},
  };
  for (const Case& c : cases) {
    HandedOverAnswers known(*agent, first.data(), first.size(), &answers.bindings[0]);
    std::vector<size_t> taken;
    const std::vector<oid>* asked = &first;
    for (int step = 0; step < 4; ++step) {
      const AgentLibrary& whom = c.otherAgentSecond && step == 1 ? *other : *agent;
      if (c.skipOne && step == 1) asked = &answers.names[1];
      const netsnmp_variable_list* answer = HandedOverAnswers::Take(whom, asked->data(), asked->size());
      if (answer == nullptr) break;
      taken.push_back(static_cast<size_t>(answer - &answers.bindings[0]));
      asked = &answers.names[taken.back()];
    }
    EXPECT_EQ(taken, c.taken) << c.what;
    // Once missed, nothing more is handed over, not even the right name.
    const std::vector<oid>& next = answers.names[0];
    EXPECT_EQ(HandedOverAnswers::Take(*agent, next.data(), next.size()), nullptr) << c.what;
  }
  // Nothing is handed over once the object is gone.
  {
    HandedOverAnswers known(*agent, first.data(), first.size(), &answers.bindings[0]);
  }
  EXPECT_EQ(HandedOverAnswers::Take(*agent, first.data(), first.size()), nullptr);
}

}  // namespace
}  // namespace ztq::host
