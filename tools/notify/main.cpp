// ztq-notify: raises an event as SnmpExtensionNotify does, or the generic text
// trap as ZtqGenericTrap raises it, through ZtqNotifyWait (which waits for room
// in the queue), and says plainly why when it could not.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "agent/event_types.h"
#include "agent/named_objects.h"
#include "agent/ztqagent.h"
#include "common/version.h"
#include "tools/notify/help_text.h"

namespace {

enum ExitCode {
  kDelivered = 0,
  kNotDelivered = 1,
  kUsage = 2,
  kRefusedType = 3,
  kNoAccess = 4,
  kNoRoom = 5,
};

// How long the event waits for room in the queue unless --wait says otherwise.
constexpr double kDefaultWaitSeconds = 2.0;
constexpr double kLongestWaitSeconds = 3600.0;

constexpr const char kUsageText[] =
    "usage: ztq-notify [--prefix DIR] [--wait SECONDS] TYPE [PARAMETER]\n"
    "       ztq-notify [--prefix DIR] [--wait SECONDS] --text TEXT\n"
    "       ztq-notify [--prefix DIR] [--wait SECONDS] TYPE --text TEXT   (TYPE 12 or 897459)\n"
    "\n"
    "Raises an event that the running SNMP service turns into a trap, as\n"
    "SnmpExtensionNotify does, through the agent's waiting call ZtqNotifyWait.\n"
    "  TYPE PARAMETER  the event type and its 32-bit parameter (decimal or 0x hex,\n"
    "                  default 0)\n"
    "  --text TEXT     the generic text trap (event 897459, as ZtqGenericTrap raises it)\n"
    "  12 --text TEXT  the other text event\n"
    "  --prefix DIR    the machine (prefix) to use instead of $ZTQ_PREFIX\n"
    "  --wait SECONDS  how long to wait for room in the event queue (and, for a text\n"
    "                  event, for its text), default 2; 0 tries once\n"
    "  --version       show the version\n"
    "\n"
    "An event queued with exit status 0 becomes exactly one trap, a text event's\n"
    "with its own text.\n"
    "\n"
    "Exit status: 0 the event was queued and the service signalled; 1 it was not\n"
    "(no SNMP service running, the event queue busy or out of this process's\n"
    "reach: the message says which); 2 wrong arguments; 3 the agent does not\n"
    "accept that event type; 4 this account may not reach the service's event\n"
    "queue (it must be the service's account or a member of its producers' group,\n"
    "ztq-snmpd's producergroup); 5 the queue had no room for the event within the\n"
    "wait: nothing was queued.\n";

int Usage(const char* problem) {
  std::fprintf(stderr, "ztq-notify: %s\n%s", problem, HelpText(kUsageText));
  return kUsage;
}

// A whole number in [low, high], decimal or 0x hex, with an optional sign.
bool ParseNumber(const char* text, long long low, long long high, long long* value) {
  // strtoll reads an empty text as 0 and leaves end on the terminator, so without this line ""
  // would pass as a number.
  if (*text == '\0') return false;
  // strtoll sets errno on overflow but does not clear it on success, so an older error would
  // otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  long long parsed = std::strtoll(text, &end, 0);
  // The check of *end refuses trailing characters, as in "12abc". The caller's value stays
  // unchanged on each failure.
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

bool ServiceRunning() {
  HANDLE event = ztq::agent::OpenTrapEvent(SYNCHRONIZE);
  if (event == nullptr) return false;
  CloseHandle(event);
  return true;
}

// Why the call failed, from the last error it left: no access (another
// account, outside the producers' group), no room, no service, a busy queue,
// or a queue this process cannot reach (and why).
int ReportNotDelivered(int eventType, DWORD error, double waitSeconds) {
  if (!IsAcceptedEventType(eventType)) {
    std::fprintf(stderr, "ztq-notify: event type %d is not one the agent accepts\n", eventType);
    return kRefusedType;
  }
  if (error == ERROR_ACCESS_DENIED) {
    std::fprintf(stderr,
                 "ztq-notify: no access to the SNMP service's event queue: this account is neither the "
                 "service's nor a member of its producers' group\n");
    return kNoAccess;
  }
  if (error == kErrorEventRingFull || error == kErrorTextRingFull) {
    std::fprintf(stderr, "ztq-notify: the event queue had no room for %s within %g s; nothing was queued\n",
                 error == kErrorTextRingFull ? "the text" : "the event", waitSeconds);
    return kNoRoom;
  }
  // Causes in this process first: they may keep it from seeing the service.
  if (error == ERROR_TOO_MANY_OPEN_FILES) {
    std::fprintf(stderr, "ztq-notify: the event queue could not be reached: too many open files in this process\n");
  } else if (error == ERROR_NOT_ENOUGH_MEMORY) {
    std::fprintf(stderr, "ztq-notify: the event queue could not be reached: out of memory\n");
  } else if (!ServiceRunning()) {
    std::fprintf(stderr, "ztq-notify: no SNMP service is running the agent (the event \"%s\" does not exist)\n",
                 kTrapEventName);
  } else if (error == kErrorSectionNotShared) {
    std::fprintf(stderr,
                 "ztq-notify: the SNMP service's event queue is not shared: the service has no shared section "
                 "published (see its log)\n");
  } else if (error == WAIT_TIMEOUT) {
    std::fprintf(stderr, "ztq-notify: the event queue stayed busy (another process held the mutex \"%s\")\n",
                 kRingMutexName);
  } else {
    std::fprintf(stderr, "ztq-notify: the event queue could not be reached (the mutex \"%s\": error %lu)\n",
                 kRingMutexName, static_cast<unsigned long>(error));
  }
  return kNotDelivered;
}

// A number of seconds in [0, kLongestWaitSeconds].
bool ParseSeconds(const char* text, double* seconds) {
  if (*text == '\0') return false;
  errno = 0;
  char* end = nullptr;
  double parsed = std::strtod(text, &end);
  if (errno != 0 || *end != '\0' || !(parsed >= 0 && parsed <= kLongestWaitSeconds)) return false;
  *seconds = parsed;
  return true;
}

// Raises the event, waiting for room; the exit status.
int Raise(int eventType, DWORD_PTR parameter, double waitSeconds) {
  SetLastError(ERROR_SUCCESS);
  auto waitMs = static_cast<DWORD>(waitSeconds * 1000.0 + 0.5);
  if (ZtqNotifyWait(eventType, parameter, waitMs)) return kDelivered;
  return ReportNotDelivered(eventType, GetLastError(), waitSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  const char* prefix = nullptr;
  const char* text = nullptr;
  double waitSeconds = kDefaultWaitSeconds;
  const char* words[2] = {};
  int wordCount = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(HelpText(kUsageText), stdout);
      return kDelivered;
    }
    if (arg == "--version") {
      std::printf("%s\n", ztq::VersionLine("ztq-notify").c_str());
      return kDelivered;
    }
    if (arg == "--wait") {
      if (i + 1 >= argc) return Usage("--wait needs a value");
      if (!ParseSeconds(argv[++i], &waitSeconds))
        return Usage((std::string("--wait ") + argv[i] + " is not a number of seconds from 0 to 3600").c_str());
      continue;
    }
    if (arg == "--prefix" || arg == "--text") {
      if (i + 1 >= argc) return Usage((arg + " needs a value").c_str());
      (arg == "--prefix" ? prefix : text) = argv[++i];
      continue;
    }
    long long ignored = 0;
    if (arg.size() > 1 && arg[0] == '-' && !ParseNumber(argv[i], INT32_MIN, INT32_MAX, &ignored)) {
      return Usage(("unknown option " + arg).c_str());
    }
    if (wordCount == 2) return Usage("too many arguments");
    words[wordCount++] = argv[i];
  }
  if (prefix != nullptr) {
    // putenv keeps the text it is given, so it lives to the end of the program.
    static std::string assignment;
    assignment = std::string("ZTQ_PREFIX=") + prefix;
    putenv(assignment.data());
  }

  if (wordCount == 0) {
    if (text == nullptr) return Usage("no event given");
    // What ZtqGenericTrap does, but with its result: that call reports none.
    return Raise(kEventTypeGenericText, reinterpret_cast<DWORD_PTR>(text), waitSeconds);
  }

  long long type = 0;
  if (!ParseNumber(words[0], INT32_MIN, INT32_MAX, &type)) {
    return Usage((std::string("event type ") + words[0] + " is not a 32-bit number").c_str());
  }
  int eventType = static_cast<int>(type);
  DWORD_PTR parameter = 0;
  if (IsTextEventType(eventType)) {
    if (text == nullptr || wordCount > 1) return Usage("a text event takes its text with --text TEXT");
    parameter = reinterpret_cast<DWORD_PTR>(text);
  } else {
    if (text != nullptr) return Usage("--text goes only with event type 12 or 897459, or alone");
    long long value = 0;
    if (wordCount > 1 && !ParseNumber(words[1], INT32_MIN, UINT32_MAX, &value)) {
      return Usage((std::string("parameter ") + words[1] + " is not a 32-bit number").c_str());
    }
    parameter = static_cast<DWORD>(value);
  }
  return Raise(eventType, parameter, waitSeconds);
}
