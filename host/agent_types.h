// The host's own copies of what an extension agent hands back: plain C++
// values with no tie to the agent's heap or to net-snmp, so that the code
// that talks to the agent and the code that talks to net-snmp never share a
// header (their SNMP constants clash).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ztq::host {

using SubIds = std::vector<std::uint32_t>;

// Request types and error statuses of the extension-agent interface.
constexpr std::uint8_t kRequestGet = 0xA0;
constexpr std::uint8_t kRequestGetNext = 0xA1;
constexpr int kStatusNoError = 0;
constexpr int kStatusNoSuchName = 2;
constexpr int kStatusGenErr = 5;

enum class ValueKind {
  Integer,
  OctetString,  // also BITS
  Null,
  ObjectId,
  IpAddress,
  Counter32,
  Gauge32,  // also Unsigned32
  TimeTicks,
  Opaque,
  Counter64,
  NoSuchObject,
  NoSuchInstance,
  EndOfMibView,
  Unsupported,  // a type the host cannot send (rawType says which)
};

struct Value {
  ValueKind kind = ValueKind::Null;
  std::uint8_t rawType = 0;  // the agent's type tag
  std::int64_t number = 0;   // Integer (signed 32), Counter32, Gauge32, TimeTicks (unsigned 32)
  std::uint64_t counter64 = 0;
  std::string bytes;  // OctetString, IpAddress, Opaque
  SubIds ids;         // ObjectId
};

struct VarBind {
  SubIds name;
  Value value;
};

struct QueryResult {
  int status = kStatusNoError;
  VarBind bind;
};

struct TrapRecord {
  SubIds enterprise;
  int genericTrap = 0;
  int specificTrap = 0;
  std::uint32_t timeStamp = 0;
  std::vector<VarBind> bindings;
};

// True when `name` starts with `prefix`.
inline bool HasPrefix(const SubIds& name, const SubIds& prefix) {
  if (name.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (name[i] != prefix[i]) return false;
  return true;
}

// Dotted text of an identifier, for log lines.
inline std::string OidText(const SubIds& ids) {
  std::string text;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i != 0) text += '.';
    text += std::to_string(ids[i]);
  }
  return text;
}

}  // namespace ztq::host
