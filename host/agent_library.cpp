#include "host/agent_library.h"

#include <dlfcn.h>

#include <filesystem>

#include "agent/ztqagent.h"
#include "host/agent_values.h"
#include "platform/host.h"

namespace ztq::host {

namespace {
using InitEntry = decltype(&SnmpExtensionInit);
using QueryEntry = decltype(&SnmpExtensionQuery);
using TrapEntry = decltype(&SnmpExtensionTrap);
}  // namespace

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
  if (module_ != nullptr && !initCalled_) dlclose(module_);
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
  return true;
}

QueryResult AgentLibrary::Query(std::uint8_t requestType, const SubIds& name) {
  QueryResult result;
  RFC1157VarBind bind{};
  bind.value.asnType = ASN_NULL;
  if (!MakeAgentOid(name, bind.name)) {
    result.status = kStatusGenErr;
    return result;
  }
  RFC1157VarBindList list{&bind, 1};
  AsnInteger32 status = kStatusNoError;
  AsnInteger32 index = 0;
  reinterpret_cast<QueryEntry>(query_)(requestType, &list, &status, &index);
  result.status = status;
  result.bind.name = CopyAgentOid(bind.name);
  result.bind.value = CopyAgentValue(bind.value);
  FreeAgentVarBind(bind);
  return result;
}

std::optional<TrapRecord> AgentLibrary::NextTrap() {
  AsnObjectIdentifier enterprise{0, nullptr};
  AsnInteger32 genericTrap = 0;
  AsnInteger32 specificTrap = 0;
  AsnTimeticks timeStamp = 0;
  RFC1157VarBindList bindings{nullptr, 0};
  if (!reinterpret_cast<TrapEntry>(trap_)(&enterprise, &genericTrap, &specificTrap, &timeStamp, &bindings))
    return std::nullopt;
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
