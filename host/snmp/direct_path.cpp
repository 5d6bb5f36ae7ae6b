#include "host/snmp/direct_path.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "host/snmp/answer_sender.h"
#include "host/snmp/handed_over_answers.h"
#include "host/snmp/netsnmp.h"
#include "host/snmp/netsnmp_values.h"
#include "host/snmp/query_bridge.h"

#include <net-snmp/agent/agent_callbacks.h>

namespace ztq::host {

namespace {

bool enabled = true;

// An agent's view as net-snmp holds it.
struct Served {
  AgentLibrary* agent = nullptr;
  std::vector<oid> root;
  std::vector<oid> end;  // just past the view
  // Whether one registration, the agent's, covers the whole view: nothing
  // (an AgentX subagent, say) registered inside it or over it.
  bool alone = false;
};

std::vector<Served> served;
bool registryChanged = true;
bool started = false;
// Requests answered directly, and handed to net-snmp's handler chain.
unsigned long long answeredDirectly = 0;
unsigned long long handedOver = 0;

// net-snmp's access checks of the direct path, remembered for the last
// principal that passed them: check_access and the check of each view read
// nothing but the request's version, security model, level and name,
// community, context, where it came from and its flag to pass them by, and
// net-snmp's tables (its configuration, its registrations, what SETs write).
// A request that matches in every one of those gets the answers net-snmp
// gave the last one; whatever may change the tables forgets them: a
// configuration read, a registration or its end, any SET (received here or
// counted by net-snmp). A refusal is never remembered: net-snmp checks each
// again, and answers each as it does.
class RememberedAccess {
 public:
  // Whether the checks of the request's principal are remembered; then
  // `contextLength` is the length of the context net-snmp maps its
  // community to (SNMPv2c) or of the one it asked (SNMPv3).
  bool Recall(const netsnmp_pdu* pdu, size_t& contextLength) const {
    if (!valid_ || snmp_get_statistic(STAT_SNMPINSETREQUESTS) != sets_) return false;
    if (pdu->version != version_ || pdu->securityModel != model_ || pdu->securityLevel != level_ ||
        (pdu->flags & UCD_MSG_FLAG_ALWAYS_IN_VIEW) != bypass_ || pdu->tDomain != domain_ ||
        pdu->tDomainLen != domainLength_)
      return false;
    if (!Same(community_, pdu->community, pdu->community_len) ||
        !Same(securityName_, pdu->securityName, pdu->securityNameLen) ||
        !Same(askedContext_, pdu->contextName, pdu->contextNameLen) ||
        !Same(contextEngine_, pdu->contextEngineID, pdu->contextEngineIDLen) ||
        !Same(source_, pdu->transport_data, SourceLength(pdu)))
      return false;
    contextLength = contextLength_;
    return true;
  }
  // Before check_access, which changes the request (it writes the mapped
  // context into it): what it reads of it.
  void Take(const netsnmp_pdu* pdu) {
    valid_ = false;
    sets_ = snmp_get_statistic(STAT_SNMPINSETREQUESTS);
    version_ = pdu->version;
    model_ = pdu->securityModel;
    level_ = pdu->securityLevel;
    bypass_ = pdu->flags & UCD_MSG_FLAG_ALWAYS_IN_VIEW;
    domain_ = pdu->tDomain;
    domainLength_ = pdu->tDomainLen;
    Keep(community_, pdu->community, pdu->community_len);
    Keep(securityName_, pdu->securityName, pdu->securityNameLen);
    Keep(askedContext_, pdu->contextName, pdu->contextNameLen);
    Keep(contextEngine_, pdu->contextEngineID, pdu->contextEngineIDLen);
    Keep(source_, pdu->transport_data, SourceLength(pdu));
    views_.assign(served.size(), kUnknown);
  }
  // check_access passed the request taken, leaving it with `contextLength`.
  void Passed(size_t contextLength) {
    contextLength_ = contextLength;
    valid_ = true;
  }
  // Whether the principal sees the view whole: net-snmp's answer, asked
  // once.
  bool SeesWhole(netsnmp_pdu* pdu, Served& view) {
    signed char& seen = views_[static_cast<size_t>(&view - served.data())];
    if (seen == kUnknown)
      seen = netsnmp_acm_check_subtree(pdu, view.root.data(), view.root.size()) == VACM_SUCCESS ? kYes : kNo;
    return seen == kYes;
  }
  void Forget() { valid_ = false; }

 private:
  static constexpr signed char kUnknown = -1, kNo = 0, kYes = 1;
  // A field of the request, or that it has none (null).
  struct Field {
    bool present = false;
    std::string bytes;
  };
  static size_t SourceLength(const netsnmp_pdu* pdu) {
    return pdu->transport_data_length > 0 ? static_cast<size_t>(pdu->transport_data_length) : 0;
  }
  static void Keep(Field& field, const void* bytes, size_t length) {
    field.present = bytes != nullptr;
    field.bytes.assign(bytes != nullptr ? static_cast<const char*>(bytes) : "", bytes != nullptr ? length : 0);
  }
  static bool Same(const Field& field, const void* bytes, size_t length) {
    if (field.present != (bytes != nullptr)) return false;
    return bytes == nullptr || (field.bytes.size() == length && std::memcmp(field.bytes.data(), bytes, length) == 0);
  }

  bool valid_ = false;
  u_int sets_ = 0;
  long version_ = 0;
  int model_ = 0;
  int level_ = 0;
  u_long bypass_ = 0;
  const oid* domain_ = nullptr;
  size_t domainLength_ = 0;
  Field community_;
  Field securityName_;
  Field askedContext_;
  Field contextEngine_;  // not read by the checks: kept to be safe
  Field source_;
  size_t contextLength_ = 0;
  std::vector<signed char> views_;  // by the view's place in `served`
};

RememberedAccess rememberedAccess;

void ParseDirective(const char* token, char* line) {
  std::string value = line != nullptr ? line : "";
  value.erase(0, value.find_first_not_of(" \t"));
  value.erase(value.find_last_not_of(" \t\n") + 1);
  if (value == "yes" || value == "1" || value == "true")
    enabled = true;
  else if (value == "no" || value == "0" || value == "false")
    enabled = false;
  else
    config_perror((std::string(token) + " takes yes or no").c_str());
}

int RegistryChanged(int, int, void*, void*) {
  registryChanged = true;
  // A registration may open or close a context.
  rememberedAccess.Forget();
  return SNMPERR_SUCCESS;
}

bool SameName(const oid* a, size_t aLength, const std::vector<oid>& b) {
  return snmp_oid_compare(a, aLength, b.data(), b.size()) == 0;
}

void CheckRegistry() {
  for (Served& view : served) {
    netsnmp_subtree* subtree = netsnmp_subtree_find(view.root.data(), view.root.size(), nullptr, "");
    view.alone = subtree != nullptr && subtree->reginfo != nullptr && ServesAgent(subtree->reginfo, *view.agent) &&
                 SameName(subtree->start_a, subtree->start_len, view.root) &&
                 SameName(subtree->end_a, subtree->end_len, view.end);
  }
  registryChanged = false;
}

int TablesMayChange(int, int, void*, void*) {
  rememberedAccess.Forget();
  return SNMPERR_SUCCESS;
}

// The view that holds the name: strictly below its root for a GET, at or
// below it for a GETNEXT. Null when none does, or its registration is not
// the agent's alone.
Served* ViewOf(const netsnmp_variable_list* variable, bool exact) {
  for (Served& view : served) {
    size_t length = view.root.size();
    if (variable->name_length < length + (exact ? 1 : 0)) continue;
    if (std::equal(view.root.begin(), view.root.end(), variable->name)) return view.alone ? &view : nullptr;
  }
  return nullptr;
}

// Bindings for answers, kept from one answer to the next: the answer is
// sent without net-snmp freeing it (answer_sender.h), so its bindings are
// not malloc'd one by one for every answer.
std::vector<std::unique_ptr<netsnmp_variable_list>> bindingPool;

// The answer being built: the request's header (its version, its security
// state, its request id), the bindings in order.
class Response {
 public:
  explicit Response(netsnmp_pdu* request) : pdu_(Header(request)) {}
  ~Response() {
    if (pdu_ != nullptr) Release(pdu_);
  }
  Response(const Response&) = delete;
  Response& operator=(const Response&) = delete;

  bool valid() const { return pdu_ != nullptr; }
  int count() const { return count_; }
  // The bindings in order, and the one most recently added.
  const netsnmp_variable_list* first() const { return pdu_->variables; }
  const netsnmp_variable_list* last() const { return last_; }

  // A binding: its name, and a value that net-snmp sends as it is (not an
  // exception, not NULL). False when the value is not one.
  bool Add(NameView name, const ValueView& value) {
    if (IsException(value.kind) || value.kind == ValueKind::Null) return false;
    if (static_cast<size_t>(count_) == bindingPool.size()) {
      bindingPool.push_back(std::make_unique<netsnmp_variable_list>());
    }
    netsnmp_variable_list* variable = bindingPool[static_cast<size_t>(count_)].get();
    ResetVariable(variable);
    // Only a binding with its name and value joins the answer.
    if (!SetFreshVariable(variable, name, value)) {
      snmp_free_var_internals(variable);
      return false;
    }
    if (last_ == nullptr)
      pdu_->variables = variable;
    else
      last_->next_variable = variable;
    last_ = variable;
    ++count_;
    return true;
  }
  bool Add(const oid* name, size_t length, const ValueView& value) {
    AgentName agentName(name, length);
    return agentName.valid() && Add(agentName.view(), value);
  }

  // Sends it as net-snmp's own answer goes, with the counters net-snmp
  // keeps for it. An answer too long to send is not sent and counts
  // nothing: the caller hands the request to the handler chain, which
  // answers it with tooBig and counts that.
  SendOutcome Send(netsnmp_session* session, int command) {
    pdu_->command = SNMP_MSG_RESPONSE;
    pdu_->errstat = SNMP_ERR_NOERROR;
    pdu_->errindex = 0;
    SendOutcome outcome = SendAnswer(session, pdu_);
    if (outcome == SendOutcome::kTooBig) return outcome;
    if (command == SNMP_MSG_GET) snmp_increment_statistic(STAT_SNMPINGETREQUESTS);
    if (command == SNMP_MSG_GETNEXT) snmp_increment_statistic(STAT_SNMPINGETNEXTS);
    snmp_increment_statistic_by(STAT_SNMPINTOTALREQVARS, count_);
    if (outcome == SendOutcome::kFailed) {
      snmp_sess_perror("send response", session);
      for (netsnmp_variable_list* variable = pdu_->variables; variable != nullptr;
           variable = variable->next_variable) {
        char text[SPRINT_MAX_LEN];
        snprint_objid(text, sizeof text, variable->name, variable->name_length);
        snmp_log(LOG_ERR, "    -- %s\n", text);
      }
    }
    Release(pdu_);
    pdu_ = nullptr;
    // net-snmp counts an answer it could not send as sent.
    snmp_increment_statistic(STAT_SNMPOUTPKTS);
    snmp_increment_statistic(STAT_SNMPOUTGETRESPONSES);
    return outcome;
  }

 private:
  // The answer's header. An SNMPv2c request's header holds nothing that
  // its answer changes or frees, and nothing a security model keeps: the
  // answer borrows the request's buffers (community, source, context) for
  // the time of the request, which outlives it, instead of a copy of each
  // (snmp_split_pdu) that is freed again once it is sent. (net-snmp's
  // encoder replaces an empty community with one of its own: such a request
  // is copied.) Any other gets net-snmp's copy.
  netsnmp_pdu* Header(netsnmp_pdu* request) {
    if (request->version != SNMP_VERSION_2c || request->securityStateRef != nullptr || request->community == nullptr ||
        request->community_len == 0)
      return snmp_split_pdu(request, 0, 0);
    struct snmp_secmod_def* model = find_sec_mod(request->securityModel);
    if (model != nullptr && model->pdu_clone != nullptr) return snmp_split_pdu(request, 0, 0);
    borrowed_ = *request;
    borrowed_.variables = nullptr;
    return &borrowed_;
  }

  // The bindings go back to the pool (what they hold to the C library),
  // the rest of the PDU to net-snmp, unless it is borrowed.
  void Release(netsnmp_pdu* pdu) {
    for (netsnmp_variable_list* variable = pdu->variables; variable != nullptr; variable = variable->next_variable)
      snmp_free_var_internals(variable);
    pdu->variables = nullptr;
    if (pdu != &borrowed_) snmp_free_pdu(pdu);
  }

  netsnmp_pdu borrowed_;
  netsnmp_pdu* pdu_;
  netsnmp_variable_list* last_ = nullptr;
  int count_ = 0;
};

// The views of the request's bindings, in order (kept between requests).
std::vector<Served*> owners;

bool AnswerGet(netsnmp_pdu* request, Response& response) {
  size_t i = 0;
  for (netsnmp_variable_list* asked = request->variables; asked != nullptr; asked = asked->next_variable, ++i) {
    AgentName name(asked->name, asked->name_length);
    if (!name.valid()) return false;
    AnswerView answer = owners[i]->agent->Ask(kRequestGet, name.view());
    // A GET answer keeps the name asked.
    if (answer.status != kStatusNoError || !response.Add(name.view(), answer.value)) return false;
  }
  return true;
}

bool AddFound(const AgentLibrary::Next& next, Response& response) {
  return next.outcome == AgentLibrary::Next::kFound && response.Add(next.answer.name, next.answer.value);
}

// The next variable in the view after `name`, added; false when there is
// none in the view (net-snmp would move on past it).
bool AddNext(Served& view, const oid* name, size_t length, Response& response) {
  AgentName from(name, length);
  return from.valid() && AddFound(view.agent->AskNext(from.view()), response);
}

bool AnswerGetNext(netsnmp_pdu* request, Response& response) {
  size_t i = 0;
  for (netsnmp_variable_list* asked = request->variables; asked != nullptr; asked = asked->next_variable, ++i)
    if (!AddNext(*owners[i], asked->name, asked->name_length, response)) return false;
  return true;
}

}  // namespace

long BulkRepetitions(long asked, long repeaters, long maxRepeats, long maxResponses) {
  if (repeaters <= 0 || asked <= 0) return 0;
  // net-snmp's reading of its two limits: zero means the default (100
  // bindings), and any negative value no limit but the size of the table of
  // answers it allocates (INT_MAX bytes of pointers).
  long ceiling = static_cast<long>(INT_MAX / sizeof(void*));
  if (maxResponses == 0) maxResponses = 100;
  if (maxResponses < 0 || maxResponses > ceiling) maxResponses = ceiling;
  if (maxRepeats <= 0 || maxRepeats > maxResponses / repeaters) maxRepeats = maxResponses / repeaters;
  return std::min(asked, maxRepeats);
}

namespace {

// GETBULK as net-snmp serves it: the non-repeaters once, then the
// repetitions row by row, as many as its limits allow
// (maxGetbulkRepeats, maxGetbulkResponses).
bool AnswerGetBulk(netsnmp_pdu* request, Response& response) {
  int count = static_cast<int>(owners.size());
  long nonRepeaters = std::max(request->errstat, 0L);
  int n = nonRepeaters < count ? static_cast<int>(nonRepeaters) : count;
  int r = count - n;
  long repetitions =
      BulkRepetitions(request->errindex, r,
                      netsnmp_ds_get_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_MAX_GETBULKREPEATS),
                      netsnmp_ds_get_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_MAX_GETBULKRESPONSES));
  netsnmp_variable_list* asked = request->variables;
  for (int i = 0; i < n; ++i, asked = asked->next_variable)
    if (!AddNext(*owners[i], asked->name, asked->name_length, response)) return false;
  if (r == 0 || repetitions == 0) return true;
  // Each repeater goes on from its last answer: the first row from the
  // names asked, the next rows from the row before. One repeater (a walk)
  // goes on from the agent's own record of its last answer.
  if (r == 1) {
    if (!AddNext(*owners[n], asked->name, asked->name_length, response)) return false;
    for (long row = 1; row < repetitions; ++row)
      if (!AddFound(owners[n]->agent->AskNextAfterLast(), response)) return false;
    return true;
  }
  std::vector<const netsnmp_variable_list*> from;
  for (; asked != nullptr; asked = asked->next_variable) from.push_back(asked);
  for (long row = 0; row < repetitions; ++row) {
    for (int j = 0; j < r; ++j) {
      const netsnmp_variable_list* previous = from[j];
      if (!AddNext(*owners[n + j], previous->name, previous->name_length, response)) return false;
      from[j] = response.last();
    }
  }
  return true;
}

// What net-snmp does with a request its access control refuses: no answer
// but the counter for an unknown context; otherwise the
// authentication-failure trap, and for SNMPv3 the request sent back with
// authorizationError.
void Refuse(netsnmp_session* session, netsnmp_pdu* request, int access) {
  if (access == VACM_NOSUCHCONTEXT) {
    snmp_increment_statistic(STAT_SNMPUNKNOWNCONTEXTS);
    return;
  }
  send_easy_trap(SNMP_TRAP_AUTHFAIL, 0);
  if (request->version != SNMP_VERSION_3) return;
  netsnmp_pdu* answer = snmp_clone_pdu(request);
  if (answer == nullptr) return;
  answer->errstat = SNMP_ERR_AUTHORIZATIONERROR;
  answer->command = SNMP_MSG_RESPONSE;
  snmp_increment_statistic(STAT_SNMPOUTPKTS);
  if (!snmp_send(session, answer)) snmp_free_pdu(answer);
}

// Whether the request may take the direct path as far as its kind goes.
bool Candidate(int operation, netsnmp_session* session, netsnmp_pdu* pdu, void* magic) {
  if (operation != NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE || magic != nullptr || pdu->variables == nullptr) return false;
  if (pdu->command != SNMP_MSG_GET && pdu->command != SNMP_MSG_GETNEXT && pdu->command != SNMP_MSG_GETBULK)
    return false;
  if (pdu->version != SNMP_VERSION_2c && pdu->version != SNMP_VERSION_3) return false;
  // net-snmp sends the authentication-failure trap for these itself.
  if (pdu->version == SNMP_VERSION_3 && session->s_snmp_errno == SNMPERR_USM_AUTHENTICATIONFAILURE) return false;
  // Requests wait while a SET is being worked on.
  return netsnmp_processing_set == nullptr;
}

int HandOver(int operation, netsnmp_session* session, int reqid, netsnmp_pdu* pdu, void* magic) {
  ++handedOver;
  return handle_snmp_packet(operation, session, reqid, pdu, magic);
}

// A SET may write net-snmp's access tables: what was remembered of them is
// forgotten before it and after it, and while one is worked on.
int HandOverSet(int operation, netsnmp_session* session, int reqid, netsnmp_pdu* pdu, void* magic) {
  rememberedAccess.Forget();
  int handled = HandOver(operation, session, reqid, pdu, magic);
  rememberedAccess.Forget();
  return handled;
}

int HandlePacket(int operation, netsnmp_session* session, int reqid, netsnmp_pdu* pdu, void* magic) {
  if (operation == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE &&
      (pdu->command == SNMP_MSG_SET || netsnmp_processing_set != nullptr))
    return HandOverSet(operation, session, reqid, pdu, magic);
  if (!Candidate(operation, session, pdu, magic)) return HandOver(operation, session, reqid, pdu, magic);
  if (registryChanged) CheckRegistry();
  owners.clear();
  for (netsnmp_variable_list* asked = pdu->variables; asked != nullptr; asked = asked->next_variable) {
    Served* view = ViewOf(asked, pdu->command == SNMP_MSG_GET);
    if (view == nullptr) return HandOver(operation, session, reqid, pdu, magic);
    owners.push_back(view);
  }
  // net-snmp's own checks, as its handling of the request starts with them:
  // the principal may ask at all (the community maps to the default
  // context), and sees each view whole.
  size_t contextLength = 0;
  if (!rememberedAccess.Recall(pdu, contextLength)) {
    rememberedAccess.Take(pdu);
    int access = check_access(pdu);
    if (access != VACM_SUCCESS) {
      Refuse(session, pdu, access);
      return 0;
    }
    contextLength = pdu->contextNameLen;
    rememberedAccess.Passed(contextLength);
  }
  // (A remembered SNMPv2c check leaves the request without the mapped
  // context check_access writes into it: nothing of an answer of this path
  // reads it, and the handler chain checks again.)
  if (contextLength != 0) return HandOver(operation, session, reqid, pdu, magic);
  for (size_t i = 0; i < owners.size(); ++i) {
    if (i > 0 && owners[i] == owners[i - 1]) continue;
    if (!rememberedAccess.SeesWhole(pdu, *owners[i])) return HandOver(operation, session, reqid, pdu, magic);
  }
  Response response(pdu);
  bool answered = response.valid() && (pdu->command == SNMP_MSG_GET       ? AnswerGet(pdu, response)
                                       : pdu->command == SNMP_MSG_GETNEXT ? AnswerGetNext(pdu, response)
                                                                          : AnswerGetBulk(pdu, response));
  if (answered && response.Send(session, pdu->command) != SendOutcome::kTooBig) {
    ++answeredDirectly;
    return 1;
  }
  // A walk that left the view part-way, or an answer too long to send:
  // net-snmp answers it again, with what was found so far handed over.
  std::optional<HandedOverAnswers> known;
  if (response.valid() && pdu->command == SNMP_MSG_GETBULK && pdu->variables->next_variable == nullptr &&
      pdu->errstat <= 0)
    known.emplace(*owners[0]->agent, pdu->variables->name, pdu->variables->name_length, response.first());
  return HandOver(operation, session, reqid, pdu, magic);
}

}  // namespace

bool DirectPathSuitsNetSnmp(const std::string& running, const std::string& built, std::string& why) {
  if (running == built) return true;
  why = "net-snmp " + running + " runs, and the direct path was built and tested against " + built +
        " only: every request takes net-snmp's handler chain";
  return false;
}

void DirectPath::InstallConfigHandler() {
  register_app_config_handler("directPath", ParseDirective, nullptr, "yes|no");
}

void DirectPath::Start(const std::vector<std::unique_ptr<AgentLibrary>>& agents) {
  if (!enabled) {
    snmp_log(LOG_INFO, "every request takes net-snmp's handler chain (directPath no)\n");
    return;
  }
  std::string why;
  if (!DirectPathSuitsNetSnmp(netsnmp_get_version(), PACKAGE_VERSION, why)) {
    snmp_log(LOG_WARNING, "%s\n", why.c_str());
    return;
  }
  served.clear();
  for (const auto& agent : agents) {
    Served view;
    view.agent = agent.get();
    view.root.assign(agent->view().begin(), agent->view().end());
    view.end = view.root;
    if (view.end.empty() || view.end.back() >= 0xFFFFFFFFul) continue;
    view.end.back() += 1;
    served.push_back(std::move(view));
  }
  registryChanged = true;
  if (served.empty()) return;
  for (session_list* listed = Sessions; listed != nullptr; listed = listed->next) {
    if (!IsAgentSession(listed)) continue;
    listed->session->callback = HandlePacket;
    started = true;
  }
  if (!started) return;
  snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_REGISTER_OID, RegistryChanged, nullptr);
  snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_UNREGISTER_OID, RegistryChanged, nullptr);
  // A configuration read replaces the access tables.
  snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_PRE_READ_CONFIG, TablesMayChange, nullptr);
  snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_POST_READ_CONFIG, TablesMayChange, nullptr);
  snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_PRE_UPDATE_CONFIG, TablesMayChange, nullptr);
}

void DirectPath::LogCounts() {
  if (started)
    snmp_log(LOG_INFO, "requests answered directly: %llu, by net-snmp's handler chain: %llu\n", answeredDirectly,
             handedOver);
}

}  // namespace ztq::host
