#include "host/query_bridge.h"

#include "host/netsnmp_values.h"

namespace ztq::host {

namespace {

bool IsException(ValueKind kind) {
  return kind == ValueKind::NoSuchObject || kind == ValueKind::NoSuchInstance || kind == ValueKind::EndOfMibView;
}

bool IsVersion1(netsnmp_agent_request_info* reqinfo) {
  return reqinfo->asp != nullptr && reqinfo->asp->pdu != nullptr && reqinfo->asp->pdu->version == SNMP_VERSION_1;
}

// The agent says only noSuchName for a name it does not have. SNMPv2 tells
// a missing object from a missing instance of an existing object: the name
// without its last sub-identifier is taken as the object, and the object
// exists when the agent has something below it. (An object directly under
// the view's root is never the view itself.)
int MissingNameException(AgentLibrary& agent, const SubIds& name) {
  if (name.size() <= agent.view().size() + 1) return SNMP_NOSUCHOBJECT;
  SubIds object(name.begin(), name.end() - 1);
  QueryResult next = agent.Query(kRequestGetNext, object);
  bool below = next.status == kStatusNoError && !IsException(next.bind.value.kind) &&
               next.bind.name.size() > object.size() && HasPrefix(next.bind.name, object);
  return below ? SNMP_NOSUCHINSTANCE : SNMP_NOSUCHOBJECT;
}

// Sets the answer's value; genErr when the agent's value cannot be sent.
void SetAnswerValue(AgentLibrary& agent, netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request,
                    const VarBind& answer) {
  std::optional<NetSnmpValue> value = ToNetSnmpValue(answer.value);
  if (!value || !SetVariableValue(request->requestvb, *value)) {
    snmp_log(LOG_WARNING, "extension agent %s answered %s with a value of type 0x%02x that cannot be sent\n",
             agent.path().c_str(), OidText(answer.name).c_str(), answer.value.rawType);
    netsnmp_set_request_error(reqinfo, request, SNMP_ERR_GENERR);
  }
}

void AnswerGet(AgentLibrary& agent, netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request) {
  netsnmp_variable_list* variable = request->requestvb;
  std::optional<SubIds> name = FromNetSnmpOid(variable->name, variable->name_length);
  if (!name) {
    netsnmp_set_request_error(reqinfo, request, SNMP_NOSUCHOBJECT);
    return;
  }
  QueryResult result = agent.Query(kRequestGet, *name);
  if (result.status == kStatusNoSuchName) {
    // SNMPv1 answers noSuchName either way (net-snmp maps the exception).
    netsnmp_set_request_error(reqinfo, request,
                              IsVersion1(reqinfo) ? SNMP_NOSUCHOBJECT : MissingNameException(agent, *name));
    return;
  }
  if (result.status != kStatusNoError) {
    netsnmp_set_request_error(reqinfo, request, result.status);
    return;
  }
  switch (result.bind.value.kind) {
    case ValueKind::NoSuchObject:
      netsnmp_set_request_error(reqinfo, request, SNMP_NOSUCHOBJECT);
      return;
    case ValueKind::NoSuchInstance:
    case ValueKind::EndOfMibView:
    case ValueKind::Null:  // net-snmp cannot send a NULL answer
      netsnmp_set_request_error(reqinfo, request, SNMP_NOSUCHINSTANCE);
      return;
    default:
      SetAnswerValue(agent, reqinfo, request, result.bind);
  }
}

// A GETNEXT answer counts when it lies in the agent's view and after the
// requested name. Anything else (the agent's "beyond my view" answer, its
// noSuchName, an exception, a name that does not advance) means that the
// agent has nothing more: the request is left unanswered, and net-snmp goes
// on with whatever follows the view.
//
// net-snmp takes a NULL value for "not answered" and cannot send one, so a
// variable whose value is NULL is passed over: the agent is asked for the
// next one after it (a bounded number of times).
constexpr int kNullValuesPassedOver = 64;

void AnswerGetNext(AgentLibrary& agent, netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request) {
  netsnmp_variable_list* variable = request->requestvb;
  std::optional<SubIds> name = FromNetSnmpOid(variable->name, variable->name_length);
  if (!name) return;
  // An inclusive request (net-snmp moved the name to the view's start, or an
  // AgentX master asked) accepts the name itself.
  if (request->inclusive) {
    QueryResult exact = agent.Query(kRequestGet, *name);
    if (exact.status == kStatusNoError && !IsException(exact.bind.value.kind) &&
        exact.bind.value.kind != ValueKind::Null) {
      SetAnswerValue(agent, reqinfo, request, exact.bind);
      return;
    }
  }
  SubIds from = *name;
  for (int attempt = 0; attempt <= kNullValuesPassedOver; ++attempt) {
    QueryResult result = agent.Query(kRequestGetNext, from);
    if (result.status == kStatusNoSuchName) return;
    if (result.status != kStatusNoError) {
      netsnmp_set_request_error(reqinfo, request, result.status);
      return;
    }
    const SubIds& found = result.bind.name;
    if (!HasPrefix(found, agent.view()) || !(found > from) || IsException(result.bind.value.kind)) return;
    if (result.bind.value.kind == ValueKind::Null) {
      from = found;
      continue;
    }
    std::vector<oid> foundOid = ToNetSnmpOid(found);
    if (foundOid.size() > MAX_OID_LEN) return;
    snmp_set_var_objid(variable, foundOid.data(), foundOid.size());
    SetAnswerValue(agent, reqinfo, request, result.bind);
    return;
  }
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
