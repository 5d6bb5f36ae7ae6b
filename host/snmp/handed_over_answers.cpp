#include "host/snmp/handed_over_answers.h"

namespace ztq::host {

namespace {

struct Kept {
  const AgentLibrary* agent = nullptr;  // null: nothing handed over
  const oid* asked = nullptr;           // the name the next answer follows
  size_t askedLength = 0;
  const netsnmp_variable_list* next = nullptr;
};
Kept kept;

}  // namespace

HandedOverAnswers::HandedOverAnswers(const AgentLibrary& agent, const oid* first, size_t firstLength,
                                     const netsnmp_variable_list* answers) {
  kept = {&agent, first, firstLength, answers};
}

HandedOverAnswers::~HandedOverAnswers() { kept = {}; }

const netsnmp_variable_list* HandedOverAnswers::Take(const AgentLibrary& agent, const oid* name, size_t length) {
  if (kept.agent == nullptr) return nullptr;
  if (kept.agent != &agent || kept.next == nullptr ||
      snmp_oid_compare(name, length, kept.asked, kept.askedLength) != 0) {
    kept = {};
    return nullptr;
  }
  const netsnmp_variable_list* answer = kept.next;
  kept.asked = answer->name;
  kept.askedLength = answer->name_length;
  kept.next = answer->next_variable;
  return answer;
}

}  // namespace ztq::host
