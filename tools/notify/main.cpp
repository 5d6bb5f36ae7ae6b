// ztq-notify: raises an event through SnmpExtensionNotify, or the generic text
// trap as ZtqGenericTrap raises it, and says plainly why when it could not.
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
};

constexpr const char kUsageText[] =
    "usage: ztq-notify [--prefix DIR] TYPE [PARAMETER]\n"
    "       ztq-notify [--prefix DIR] --text TEXT\n"
    "       ztq-notify [--prefix DIR] TYPE --text TEXT   (TYPE 12 or 897459)\n"
    "\n"
    "Raises an event that the running SNMP service turns into a trap.\n"
    "  TYPE PARAMETER  the event type and its 32-bit parameter (decimal or 0x hex,\n"
    "                  default 0), through SnmpExtensionNotify\n"
    "  --text TEXT     the generic text trap (event 897459, as ZtqGenericTrap raises it)\n"
    "  12 --text TEXT  the other text event\n"
    "  --prefix DIR    the machine (prefix) to use instead of $ZTQ_PREFIX\n"
    "  --version       show the version\n"
    "\n"
    "Exit status: 0 the event was queued and the service signalled; 1 it was not\n"
    "(no SNMP service running, or the event queue busy); 2 wrong arguments;\n"
    "3 the agent does not accept that event type; 4 this account may not reach\n"
    "the service's event queue (it must be the service's account or a member of\n"
    "its producers' group, ztq-snmpd's producergroup).\n";

int Usage(const char* problem) {
  std::fprintf(stderr, "ztq-notify: %s\n%s", problem, HelpText(kUsageText));
  return kUsage;
}

// A whole number in [low, high], decimal or 0x hex, with an optional sign.
bool ParseNumber(const char* text, long long low, long long high, long long* value) {
  if (*text == '\0') return false;
  errno = 0;
  char* end = nullptr;
  long long parsed = std::strtoll(text, &end, 0);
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
// account, outside the producers' group), no service, or a busy queue.
int ReportNotDelivered(int eventType, DWORD error) {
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
  if (!ServiceRunning()) {
    std::fprintf(stderr, "ztq-notify: no SNMP service is running the agent (the event \"%s\" does not exist)\n",
                 kTrapEventName);
  } else {
    std::fprintf(stderr, "ztq-notify: the event queue could not be reached (the mutex \"%s\" is missing or busy)\n",
                 kRingMutexName);
  }
  return kNotDelivered;
}

}  // namespace

int main(int argc, char** argv) {
  const char* prefix = nullptr;
  const char* text = nullptr;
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
    SetLastError(ERROR_SUCCESS);
    if (!SnmpExtensionNotify(kEventTypeGenericText, reinterpret_cast<DWORD_PTR>(text)))
      return ReportNotDelivered(kEventTypeGenericText, GetLastError());
    return kDelivered;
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
  SetLastError(ERROR_SUCCESS);
  if (!SnmpExtensionNotify(eventType, parameter)) return ReportNotDelivered(eventType, GetLastError());
  return kDelivered;
}
