// One extension agent: its library, loaded at run time, and its entry points.
// The host reaches an agent only through the published entry points, as the
// Windows SNMP service does.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/agent_types.h"

namespace ztq::host {

class AgentLibrary {
 public:
  // Loads the library and looks up its entry points. On failure: null, and
  // `error` says why (the loader's message, or the entry point missing).
  static std::unique_ptr<AgentLibrary> Load(const std::string& path, std::string& error);
  ~AgentLibrary();
  AgentLibrary(const AgentLibrary&) = delete;
  AgentLibrary& operator=(const AgentLibrary&) = delete;

  // SnmpExtensionInit with the service's time-zero reference. On success the
  // view and the trap event are known; on failure `error` says why.
  bool Start(std::uint32_t timeZeroReference, std::string& error);

  // SnmpExtensionQuery of one binding (GET or GETNEXT), value NULL on entry.
  // The answer is copied and everything the agent handed back is released.
  QueryResult Query(std::uint8_t requestType, const SubIds& name);

  // SnmpExtensionTrap once: the trap, or nothing when the agent has none left.
  std::optional<TrapRecord> NextTrap();

  // Whether the trap event is signalled, consuming the signal (a wait with
  // timeout 0).
  bool TakeTrapSignal();
  // The descriptor that polls readable while the trap event is signalled, or
  // -1 when the agent gave no event or the platform offers no descriptor.
  int trapDescriptor() const { return trapDescriptor_; }
  bool hasTrapEvent() const { return trapEvent_ != nullptr; }

  const std::string& path() const { return path_; }
  // The platform's tick count: the service's time-zero reference is this at
  // start.
  static std::uint32_t Ticks();
  const SubIds& view() const { return view_; }

 private:
  AgentLibrary() = default;

  std::string path_;
  void* module_ = nullptr;
  void* init_ = nullptr;
  void* query_ = nullptr;
  void* trap_ = nullptr;
  void* trapEvent_ = nullptr;
  bool initCalled_ = false;
  int trapDescriptor_ = -1;
  SubIds view_;
};

}  // namespace ztq::host
