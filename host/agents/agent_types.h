// The host's own copies of what an extension agent hands back: plain C++
// values with no tie to the agent's heap or to net-snmp, so that the code
// that talks to the agent and the code that talks to net-snmp never share a
// header (their SNMP constants clash).
#pragma once

#include <cstdint>
#include <cstring>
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

// An identifier read in place.
struct NameView {
  const std::uint32_t* ids = nullptr;
  std::size_t length = 0;
};

// A value read in place: `bytes` and `ids` point into the records it was read
// from, and are valid as long as those are.
struct ValueView {
  ValueKind kind = ValueKind::Null;
  std::uint8_t rawType = 0;
  std::int64_t number = 0;
  std::uint64_t counter64 = 0;
  const unsigned char* bytes = nullptr;  // OctetString, IpAddress, Opaque
  std::size_t length = 0;
  NameView ids;  // ObjectId
};

// The agent's answer to one binding, read in place (AgentLibrary::Ask).
struct AnswerView {
  int status = kStatusNoError;
  NameView name;
  ValueView value;
};

inline ValueView ViewOf(const Value& value) {
  ValueView view;
  view.kind = value.kind;
  view.rawType = value.rawType;
  view.number = value.number;
  view.counter64 = value.counter64;
  view.bytes = reinterpret_cast<const unsigned char*>(value.bytes.data());
  view.length = value.bytes.size();
  view.ids = {value.ids.data(), value.ids.size()};
  return view;
}

inline bool IsException(ValueKind kind) {
  return kind == ValueKind::NoSuchObject || kind == ValueKind::NoSuchInstance || kind == ValueKind::EndOfMibView;
}

// True when `name` starts with `prefix`.
inline bool HasPrefix(NameView name, NameView prefix) {
  return name.length >= prefix.length &&
         (prefix.length == 0 || std::memcmp(name.ids, prefix.ids, prefix.length * sizeof(std::uint32_t)) == 0);
}
inline bool HasPrefix(NameView name, const SubIds& prefix) {
  return HasPrefix(name, NameView{prefix.data(), prefix.size()});
}

// <0, 0, >0 as `a` comes before, is, or comes after `b`. Names of a walk
// share long beginnings: those are passed over two sub-identifiers at a time.
inline int CompareNames(NameView a, NameView b) {
  size_t common = a.length < b.length ? a.length : b.length;
  size_t i = 0;
  for (; i + 2 <= common; i += 2) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a.ids + i, sizeof x);
    std::memcpy(&y, b.ids + i, sizeof y);
    if (x != y) break;
  }
  for (; i < common; ++i)
    if (a.ids[i] != b.ids[i]) return a.ids[i] < b.ids[i] ? -1 : 1;
  return a.length < b.length ? -1 : a.length > b.length ? 1 : 0;
}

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

inline bool HasPrefix(const SubIds& name, const SubIds& prefix) {
  return HasPrefix(NameView{name.data(), name.size()}, prefix);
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
