#include "host/snmp/query_bridge.h"

#include "host/snmp/handed_over_answers.h"
#include "host/snmp/netsnmp_values.h"

namespace ztq::host {

namespace {

bool IsVersion1(netsnmp_agent_request_info* reqinfo) {
  return reqinfo->asp != nullptr && reqinfo->asp->pdu != nullptr && reqinfo->asp->pdu->version == SNMP_VERSION_1;
}

// The agent says only noSuchName for a name it does not have. SNMPv2 tells
// a missing object from a missing instance of an existing object: the name
// without its last sub-identifier is taken as the object, and the object
// exists when the agent has something below it. (An object directly under
// the view's root is never the view itself.)
int MissingNameException(AgentLibrary& agent, NameView name) {
  if (name.length <= agent.view().size() + 1) return SNMP_NOSUCHOBJECT;
  SubIds object(name.ids, name.ids + name.length - 1);
  AnswerView next = agent.Ask(kRequestGetNext, {object.data(), object.size()});
  bool below = next.status == kStatusNoError && !IsException(next.value.kind) && next.name.length > object.size() &&
               HasPrefix(next.name, object);
  return below ? SNMP_NOSUCHINSTANCE : SNMP_NOSUCHOBJECT;
}

// Sets the answer's value; genErr when the agent's value cannot be sent.
void SetAnswerValue(AgentLibrary& agent, netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request,
                    const AnswerView& answer) {
  if (!SetVariableValue(request->requestvb, answer.value)) {
    snmp_log(LOG_WARNING, "extension agent %s answered %s with a value of type 0x%02x that cannot be sent\n",
             agent.path().c_str(), OidText(SubIds(answer.name.ids, answer.name.ids + answer.name.length)).c_str(),
             answer.value.rawType);
    netsnmp_set_request_error(reqinfo, request, SNMP_ERR_GENERR);
  }
}

void AnswerGet(AgentLibrary& agent, netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request) {
  netsnmp_variable_list* variable = request->requestvb;
  AgentName name(variable->name, variable->name_length);
  if (!name.valid()) {
    netsnmp_set_request_error(reqinfo, request, SNMP_NOSUCHOBJECT);
    return;
  }
  AnswerView result = agent.Ask(kRequestGet, name.view());
  if (result.status == kStatusNoSuchName) {
    // SNMPv1 answers noSuchName either way (net-snmp maps the exception).
    netsnmp_set_request_error(reqinfo, request,
                              IsVersion1(reqinfo) ? SNMP_NOSUCHOBJECT : MissingNameException(agent, name.view()));
    return;
  }
  if (result.status != kStatusNoError) {
    netsnmp_set_request_error(reqinfo, request, result.status);
    return;
  }
  switch (result.value.kind) {
    case ValueKind::NoSuchObject:
      netsnmp_set_request_error(reqinfo, request, SNMP_NOSUCHOBJECT);
      return;
    case ValueKind::NoSuchInstance:
    case ValueKind::EndOfMibView:
    case ValueKind::Null:  // net-snmp cannot send a NULL answer
      netsnmp_set_request_error(reqinfo, request, SNMP_NOSUCHINSTANCE);
      return;
    default:
      SetAnswerValue(agent, reqinfo, request, result);
  }
}

// A GETNEXT the agent has no answer for in its view is left unanswered:
// net-snmp goes on with whatever follows the view.
void AnswerGetNext(AgentLibrary& agent, netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request) {
  netsnmp_variable_list* variable = request->requestvb;
  AgentName name(variable->name, variable->name_length);
  if (!name.valid()) return;
  // An inclusive request (net-snmp moved the name to the view's start, or an
  // AgentX master asked) accepts the name itself.
  if (request->inclusive) {
    AnswerView exact = agent.Ask(kRequestGet, name.view());
    if (exact.status == kStatusNoError && !IsException(exact.value.kind) && exact.value.kind != ValueKind::Null) {
      SetAnswerValue(agent, reqinfo, request, exact);
      return;
    }
  }
  // The direct path's answers to this request, when it handed them over.
  if (const netsnmp_variable_list* known = HandedOverAnswers::Take(agent, variable->name, variable->name_length)) {
    if (snmp_set_var_objid(variable, known->name, known->name_length) != 0 ||
        snmp_set_var_typed_value(variable, known->type, known->val.string, known->val_len) != 0)
      netsnmp_set_request_error(reqinfo, request, SNMP_ERR_GENERR);
    return;
  }
  AgentLibrary::Next next = agent.AskNext(name.view());
  if (next.outcome == AgentLibrary::Next::kFailed) {
    netsnmp_set_request_error(reqinfo, request, next.status);
    return;
  }
  if (next.outcome != AgentLibrary::Next::kFound || !SetVariableName(variable, next.answer.name)) return;
  SetAnswerValue(agent, reqinfo, request, next.answer);
}

int HandleAgentRequests(netsnmp_mib_handler* handler, netsnmp_handler_registration*,
                        netsnmp_agent_request_info* reqinfo, netsnmp_request_info* requests) {
  auto* agent = static_cast<AgentLibrary*>(handler->myvoid);
  // One binding per call into the agent, so that each error lands on its
  // own binding.
  for (netsnmp_request_info* request = requests; request != nullptr; request = request->next) {
    if (request->processed) continue;
    switch (reqinfo->mode) {
      case MODE_GET:
        AnswerGet(*agent, reqinfo, request);
        break;
      case MODE_GETNEXT:
        AnswerGetNext(*agent, reqinfo, request);
        break;
      default:  // the views are registered read-only; nothing is written
        netsnmp_set_request_error(reqinfo, request, SNMP_ERR_NOTWRITABLE);
        break;
    }
  }
  return SNMP_ERR_NOERROR;
}

}  // namespace

bool ServesAgent(const netsnmp_handler_registration* registration, const AgentLibrary& agent) {
  // net-snmp puts helpers (GETBULK as GETNEXT) ahead of the handler.
  for (const netsnmp_mib_handler* handler = registration->handler; handler != nullptr; handler = handler->next)
    if (handler->access_method == HandleAgentRequests && handler->myvoid == &agent) return true;
  return false;
}

bool RegisterAgentView(AgentLibrary& agent, std::string& why) {
  std::vector<oid> root = ToNetSnmpOid(agent.view());
  if (root.size() > MAX_OID_LEN) {
    why = "its view is longer than " + std::to_string(MAX_OID_LEN) + " sub-identifiers";
    return false;
  }
  netsnmp_handler_registration* registration = netsnmp_create_handler_registration(
      agent.path().c_str(), HandleAgentRequests, root.data(), root.size(), HANDLER_CAN_RONLY);
  if (registration == nullptr) {
    why = "net-snmp cannot register its view";
    return false;
  }
  registration->handler->myvoid = &agent;
  int status = netsnmp_register_handler(registration);
  if (status != MIB_REGISTERED_OK) {
    why = status == MIB_DUPLICATE_REGISTRATION ? "its view " + OidText(agent.view()) + " is already served"
                                                  : "net-snmp refused its view (" + std::to_string(status) + ")";
    return false;
  }
  return true;
}

}  // namespace ztq::host
