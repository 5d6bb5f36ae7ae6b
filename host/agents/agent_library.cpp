#include "host/agents/agent_library.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>

#include "agent/ztqagent.h"
#include "host/agents/agent_values.h"
#include "platform/sharing/host.h"

namespace ztq::host {

namespace {
using InitEntry = decltype(&SnmpExtensionInit);
using QueryEntry = decltype(&SnmpExtensionQuery);
using TrapEntry = decltype(&SnmpExtensionTrap);
}  // namespace

struct AgentLibrary::Answer {
  RFC1157VarBind bind{};
  bool held = false;
};

AgentLibrary::AgentLibrary() : answer_(std::make_unique<Answer>()) {}

std::unique_ptr<AgentLibrary> AgentLibrary::Load(const std::string& path, std::string& why) {
  // A library registered through a link (a prefix's System32 entry) is
  // loaded from where the link leads: the loader takes $ORIGIN from the
  // path it opens, and the library's RUNPATH finds the libraries beside it
  // (the hardware stand-ins) only from its real folder. A bare name is left
  // to the loader's search.
  std::string file = path;
  std::error_code error;
  if (path.find('/') != std::string::npos) {
    std::filesystem::path real = std::filesystem::canonical(path, error);
    if (!error) file = real.string();
  }
  // RTLD_LOCAL keeps each agent's own symbols apart: two agents may both
  // export the same entry point names.
  void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = dlerror();
    why = reason != nullptr ? reason : "cannot be loaded";
    return nullptr;
  }
  std::unique_ptr<AgentLibrary> agent(new AgentLibrary());
  agent->path_ = path;
  agent->module_ = module;
  struct Entry {
    const char* name;
    void** slot;
  } entries[] = {{"SnmpExtensionInit", &agent->init_},
                 {"SnmpExtensionQuery", &agent->query_},
                 {"SnmpExtensionTrap", &agent->trap_}};
  for (const Entry& entry : entries) {
    *entry.slot = dlsym(module, entry.name);
    if (*entry.slot == nullptr) {
      why = std::string("does not export ") + entry.name;
      return nullptr;  // the destructor unloads it
    }
  }
  return agent;
}

// A library whose start-up ran stays loaded until the process ends: what it
// set up lives in it (state and allocations kept for the life of the
// process), and its detach runs at exit. A library that never started is
// unloaded at once.
AgentLibrary::~AgentLibrary() {
  ReleaseAnswer();
  if (module_ != nullptr && !initCalled_) dlclose(module_);
}

void AgentLibrary::ReleaseAnswer() {
  if (!answer_->held) return;
  FreeAgentVarBind(answer_->bind);
  answer_->held = false;
}

bool AgentLibrary::Start(std::uint32_t timeZeroReference, std::string& why) {
  HANDLE event = nullptr;
  AsnObjectIdentifier view{0, nullptr};
  initCalled_ = true;
  if (!reinterpret_cast<InitEntry>(init_)(timeZeroReference, &event, &view)) {
    startPending_ = true;
    why = "its start-up (SnmpExtensionInit) returned FALSE";
    return false;
  }
  // The view is the agent's own (it may hand over a reference to a constant),
  // so it is copied and never freed.
  SubIds started = CopyAgentOid(view);
  if (started.empty() || (!view_.empty() && started != view_)) {
    why = started.empty() ? "its start-up reported an empty view"
                          : "its start-up reported the view " + OidText(started) + ", not " + OidText(view_);
    startPending_ = false;
    return false;
  }
  view_ = started;
  viewName_ = {view_.data(), view_.size()};
  startPending_ = false;
  trapsMayWait_ = event != nullptr;
  trapEvent_ = event;
  trapDescriptor_ = event != nullptr ? ZtqEventDescriptor(event) : -1;
  return true;
}

bool AgentLibrary::LearnViewFromEndOfView(std::string& why) {
  // Beyond every identifier: {2} follows everything under 1.3.6.1.
  QueryResult beyond = Query(kRequestGetNext, SubIds{2});
  const SubIds& name = beyond.bind.name;
  if (beyond.status != kStatusNoError || name.empty() || name.back() == 0 || name == SubIds{2}) {
    why = "it names no view beyond which its answers end";
    return false;
  }
  view_ = name;
  view_.back() -= 1;
  viewName_ = {view_.data(), view_.size()};
  return true;
}

AnswerView AgentLibrary::Ask(std::uint8_t requestType, NameView name) {
  // The name is copied before the last answer, which it may point into, is
  // released.
  RFC1157VarBind bind{};
  bind.value.asnType = ASN_NULL;
  bool made = MakeAgentOid(name, bind.name);
  ReleaseAnswer();
  if (!made) {
    AnswerView failed;
    failed.status = kStatusGenErr;
    return failed;
  }
  answer_->bind = bind;
  answer_->held = true;
  return QueryHeld(requestType);
}

AnswerView AgentLibrary::AskAboutLast(std::uint8_t requestType) {
  if (!answer_->held) {
    AnswerView failed;
    failed.status = kStatusGenErr;
    return failed;
  }
  // The agent's own record of the name is the question: nothing is copied.
  // Its value goes back to a clean NULL, as a fresh question's is, so that
  // nothing of the last answer can reach the next one.
  FreeAgentValue(answer_->bind.value);
  return QueryHeld(requestType);
}

AnswerView AgentLibrary::QueryHeld(std::uint8_t requestType) {
  RFC1157VarBindList list{&answer_->bind, 1};
  AsnInteger32 status = kStatusNoError;
  AsnInteger32 index = 0;
  reinterpret_cast<QueryEntry>(query_)(requestType, &list, &status, &index);
  AnswerView answer;
  answer.status = status;
  answer.name = ViewAgentOid(answer_->bind.name);
  answer.value = ViewAgentValue(answer_->bind.value);
  return answer;
}

QueryResult AgentLibrary::Query(std::uint8_t requestType, const SubIds& name) {
  AnswerView answer = Ask(requestType, {name.data(), name.size()});
  QueryResult result;
  result.status = answer.status;
  if (answer_->held) {
    result.bind.name = CopyAgentOid(answer_->bind.name);
    result.bind.value = CopyAgentValue(answer_->bind.value);
  }
  ReleaseAnswer();
  return result;
}

namespace {

// The name last asked about, to tell whether an answer moved past it (the
// agent may have replaced the record it was in).
class AskedName {
 public:
  void Take(NameView name) {
    if (name.length <= kInPlace) {
      std::memcpy(inPlace_, name.ids, name.length * sizeof(std::uint32_t));
      view_ = {inPlace_, name.length};
    } else {
      longer_.assign(name.ids, name.ids + name.length);
      view_ = {longer_.data(), longer_.size()};
    }
  }
  NameView view() const { return view_; }

 private:
  static constexpr std::size_t kInPlace = 128;
  std::uint32_t inPlace_[kInPlace];
  SubIds longer_;
  NameView view_;
};

}  // namespace

AgentLibrary::Next AgentLibrary::AskNext(NameView from) {
  AskedName asked;
  asked.Take(from);
  Next next;
  next.answer = Ask(kRequestGetNext, asked.view());
  FindInView(next, asked.view());
  return next;
}

AgentLibrary::Next AgentLibrary::AskNextAfterLast() {
  Next next;
  if (!answer_->held) return next;
  AskedName asked;
  asked.Take(ViewAgentOid(answer_->bind.name));
  next.answer = AskAboutLast(kRequestGetNext);
  FindInView(next, asked.view());
  return next;
}

void AgentLibrary::FindInView(Next& next, NameView asked) {
  AskedName passed;  // the last NULL variable's name, once there is one
  for (int attempt = 0;; ++attempt) {
    const AnswerView& answer = next.answer;
    if (answer.status == kStatusNoSuchName) return;
    if (answer.status != kStatusNoError) {
      next.outcome = Next::kFailed;
      next.status = answer.status;
      return;
    }
    if (!HasPrefix(answer.name, viewName_) || CompareNames(answer.name, asked) <= 0 || IsException(answer.value.kind))
      return;
    if (answer.value.kind != ValueKind::Null) break;
    if (attempt == kNullValuesPassedOver) return;
    passed.Take(answer.name);
    asked = passed.view();
    next.answer = AskAboutLast(kRequestGetNext);
  }
  next.outcome = Next::kFound;
}

std::optional<TrapRecord> AgentLibrary::NextTrap() {
  AsnObjectIdentifier enterprise{0, nullptr};
  AsnInteger32 genericTrap = 0;
  AsnInteger32 specificTrap = 0;
  AsnTimeticks timeStamp = 0;
  RFC1157VarBindList bindings{nullptr, 0};
  SetLastError(ERROR_SUCCESS);
  lastTrapCallFailed_ = false;
  if (!reinterpret_cast<TrapEntry>(trap_)(&enterprise, &genericTrap, &specificTrap, &timeStamp, &bindings)) {
    lastTrapCallFailed_ = GetLastError() != ERROR_SUCCESS;
    return std::nullopt;
  }
  TrapRecord trap;
  trap.enterprise = CopyAgentOid(enterprise);
  trap.genericTrap = genericTrap;
  trap.specificTrap = specificTrap;
  trap.timeStamp = timeStamp;
  if (bindings.list != nullptr) {
    trap.bindings.reserve(bindings.len);
    for (UINT i = 0; i < bindings.len; ++i)
      trap.bindings.push_back({CopyAgentOid(bindings.list[i].name), CopyAgentValue(bindings.list[i].value)});
  }
  FreeAgentOid(enterprise);
  FreeAgentVarBindList(bindings);
  return trap;
}

std::uint32_t AgentLibrary::Ticks() { return GetTickCount(); }

bool AgentLibrary::TakeTrapSignal() {
  return trapEvent_ != nullptr && WaitForSingleObject(trapEvent_, 0) == WAIT_OBJECT_0;
}

}  // namespace ztq::host
