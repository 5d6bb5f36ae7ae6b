// host/agents/: the extension agents the service loads, reached only through
// their entry points, and the host's own copies of what they hand back; no
// net-snmp here.
//
// One extension agent: its library, loaded at run time, and its entry points.
// The host reaches an agent only through the published entry points, as the
// Windows SNMP service does.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/agents/agent_types.h"

namespace ztq::host {

class AgentLibrary {
 public:
  // Loads the library and looks up its entry points. On failure: null, and
  // `why` says why (the loader's message, or the entry point missing).
  static std::unique_ptr<AgentLibrary> Load(const std::string& path, std::string& why);
  ~AgentLibrary();
  AgentLibrary(const AgentLibrary&) = delete;
  AgentLibrary& operator=(const AgentLibrary&) = delete;

  // SnmpExtensionInit with the service's time-zero reference. On success the
  // view and the trap event are known; on failure `why` says why.
  bool Start(std::uint32_t timeZeroReference, std::string& why);

  // After a start-up that returned FALSE (its events are not set up; an agent
  // whose start-up failed that way still answers queries): the view, learnt
  // from the agent's answer to a GETNEXT past everything, the name just
  // beyond its view (1.3.6.1.4.1.(E+1) for ztqagent). False when the agent
  // gives no such answer.
  bool LearnViewFromEndOfView(std::string& why);
  // Whether the last start-up returned FALSE.
  bool startPending() const { return startPending_; }

  // SnmpExtensionQuery of one binding (GET or GETNEXT), value NULL on entry.
  // The answer is read in place, in the records the agent handed back: it is
  // valid until the next Ask or Query, which releases them.
  AnswerView Ask(std::uint8_t requestType, NameView name);
  // The same, the answer copied.
  QueryResult Query(std::uint8_t requestType, const SubIds& name);

  // The next variable after `from` that the view holds, by GETNEXT: an
  // answer counts when it lies in the view and after the name asked. A
  // variable whose value is NULL is passed over (net-snmp takes a NULL value
  // for "not answered"): the agent is asked for the next one after it, a
  // bounded number of times. `answer` is valid as Ask's is.
  struct Next {
    enum Outcome { kFound, kNothingMore, kFailed } outcome = kNothingMore;
    int status = kStatusNoError;  // kFailed: the agent's error status
    AnswerView answer;
  };
  static constexpr int kNullValuesPassedOver = 64;
  // Anything else (the agent's "beyond my view" answer, its noSuchName, an
  // exception, a name that does not advance) is kNothingMore; `answer` then
  // holds what the agent answered last.
  Next AskNext(NameView from);
  // The same from the last answer's name, which the agent's own record of
  // it asks (nothing copied, as a walk goes on).
  Next AskNextAfterLast();

  // SnmpExtensionTrap once: the trap, or nothing when the agent has none left.
  std::optional<TrapRecord> NextTrap();
  // Whether the last NextTrap that found nothing failed rather than found the
  // queue empty: the agent left an error as the thread's last error (its
  // queue's mutex busy, memory short), so that traps may still be queued.
  bool lastTrapCallFailed() const { return lastTrapCallFailed_; }

  // Whether the trap event is signalled, consuming the signal (a wait with
  // timeout 0).
  bool TakeTrapSignal();
  // The descriptor that polls readable while the trap event is signalled, or
  // -1 when the agent gave no event or the platform offers no descriptor.
  int trapDescriptor() const { return trapDescriptor_; }
  bool hasTrapEvent() const { return trapEvent_ != nullptr; }
  // Whether traps may be waiting with no signal to say so: after a start-up
  // (events queued before it, by producers that kept the agent loaded), and
  // after a drain that stopped at its limit.
  bool trapsMayWait() const { return trapsMayWait_; }
  void setTrapsMayWait(bool wait) { trapsMayWait_ = wait; }

  const std::string& path() const { return path_; }
  // The platform's tick count: the service's time-zero reference is this at
  // start.
  static std::uint32_t Ticks();
  const SubIds& view() const { return view_; }

 private:
  struct Answer;
  AgentLibrary();
  void ReleaseAnswer();
  // Asks about the name of the last answer, in its record.
  AnswerView AskAboutLast(std::uint8_t requestType);
  AnswerView QueryHeld(std::uint8_t requestType);
  // From the agent's answer in `next` to the next variable after `asked`
  // that the view holds, asking again past NULL values.
  void FindInView(Next& next, NameView asked);

  std::string path_;
  void* module_ = nullptr;
  void* init_ = nullptr;
  void* query_ = nullptr;
  void* trap_ = nullptr;
  void* trapEvent_ = nullptr;
  bool initCalled_ = false;
  bool startPending_ = false;
  bool trapsMayWait_ = false;
  bool lastTrapCallFailed_ = false;
  int trapDescriptor_ = -1;
  SubIds view_;
  NameView viewName_;  // view_ read in place
  // The agent's records of the last answer.
  std::unique_ptr<Answer> answer_;
};

}  // namespace ztq::host
