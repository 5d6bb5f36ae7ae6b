// The system event log of the machine. Each report goes two ways:
// - to syslog (facility daemon), with the event source as the identity and the
//   event id in the message: "SNMP[1234]: event 1999 (information): text";
// - as one line appended to $PREFIX/event.log, so that the emulated machine's
//   log can be read back:
//   "2026-12-22T17:43:29+0000<TAB>SNMP<TAB>information<TAB>1999<TAB>text..."
//   with one field per string; a tab, line break, backslash or other control
//   character inside a string is written as \t, \n, \\ or \xHH, so a report is
//   always exactly one line.
// Syslog is written straight to its socket rather than through openlog(), so
// the process's own syslog identity is left alone.
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "platform/core/handles.h"
#include "platform/prefix/prefix.h"
#include "platform/core/test_state.h"
#include "platform/core/unique_fd.h"
#include "platform/core/win32_api.h"

namespace {

constexpr int kFacilityDaemon = 3 << 3;
// The longest a report waits for room in the log daemon's queue.
constexpr int kLogRoomWaitMs = 100;

class EventSource : public ztq::platform::HandleObject {
 public:
  explicit EventSource(std::string name) : name(std::move(name)) {}
  bool ClosableByCloseHandle() const override { return false; }
  const std::string name;
};

const char* TypeName(WORD type) {
  switch (type) {
    case EVENTLOG_SUCCESS:
      return "success";
    case EVENTLOG_ERROR_TYPE:
      return "error";
    case EVENTLOG_WARNING_TYPE:
      return "warning";
    case EVENTLOG_INFORMATION_TYPE:
      return "information";
    case 0x0008:
      return "audit-success";
    case 0x0010:
      return "audit-failure";
    default:
      return "unknown";
  }
}

int SyslogSeverity(WORD type) {
  switch (type) {
    case EVENTLOG_ERROR_TYPE:
    case 0x0010:
      return 3;  // err
    case EVENTLOG_WARNING_TYPE:
      return 4;  // warning
    default:
      return 6;  // info
  }
}

// A string as one field of the log line.
void AppendEscaped(std::string& out, const char* text) {
  static const char kHex[] = "0123456789abcdef";
  for (const char* p = text; *p != '\0'; ++p) {
    auto c = static_cast<unsigned char>(*p);
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
}

std::string SyslogSocketPath() {
  auto& test = ztq::platform::Test();
  std::lock_guard<std::mutex> guard(test.controlLock);
  return test.syslogSocket.empty() ? "/dev/log" : test.syslogSocket;
}

bool SendToSyslog(const std::string& source, WORD type, DWORD eventId, const std::string& text) {
  std::string path = SyslogSocketPath();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Connected, so that a full queue of the log daemon's is seen (and waited
  // for a bounded time) rather than blocking the caller until it drains.
  ztq::platform::UniqueFd fd(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid() || connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
  std::string message = "<" + std::to_string(kFacilityDaemon | SyslogSeverity(type)) + ">" + stamp + " " + source +
                        "[" + std::to_string(getpid()) + "]: event " + std::to_string(eventId) + " (" +
                        TypeName(type) + "): " + text;
  ssize_t sent = send(fd.get(), message.data(), message.size(), MSG_NOSIGNAL);
  if (sent < 0 && errno == EAGAIN) {
    pollfd room{fd.get(), POLLOUT, 0};
    if (poll(&room, 1, kLogRoomWaitMs) == 1) sent = send(fd.get(), message.data(), message.size(), MSG_NOSIGNAL);
  }
  return sent == static_cast<ssize_t>(message.size());
}

bool AppendToEventLog(const std::string& line) {
  std::string prefix = ztq::platform::PrefixDirectory();
  if (prefix.empty()) return false;
  std::string path = prefix + "/event.log";
  // The machine's diagnostics are the owner's and its group's to read, not
  // every account's: made 0640, and a file of the older, more open mode that
  // this account owns closed up. A link in its place is not followed.
  ztq::platform::UniqueFd fd(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0640));
  if (!fd.valid()) return false;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_uid == geteuid() && (st.st_mode & 0137) != 0) fchmod(fd.get(), st.st_mode & 0640);
  return write(fd.get(), line.data(), line.size()) == static_cast<ssize_t>(line.size());  // one append, one line
}

bool IsLocalServer(LPCSTR server) {
  if (server == nullptr || *server == '\0') return true;
  while (*server == '\\') ++server;
  char local[64];
  DWORD size = sizeof local;
  return GetComputerNameA(local, &size) && strcasecmp(local, server) == 0;
}

}  // namespace

extern "C" {

HANDLE RegisterEventSourceA(LPCSTR server, LPCSTR source) {
  if (source == nullptr || *source == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!IsLocalServer(server)) {  // the machine has no network event log
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  return ztq::platform::InsertHandle(std::make_shared<EventSource>(source));
}

BOOL ReportEventA(HANDLE eventLog, WORD type, WORD, DWORD eventId, PSID, WORD stringCount, DWORD,
                  LPCSTR* strings, LPVOID) {
  auto source = ztq::platform::LookupHandleAs<EventSource>(eventLog);
  if (!source) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (stringCount > 0 && strings == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string text, line;
  char stamp[40];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local);
  line = std::string(stamp) + "\t";
  AppendEscaped(line, source->name.c_str());
  line += std::string("\t") + TypeName(type) + "\t" + std::to_string(eventId);
  for (WORD i = 0; i < stringCount; ++i) {
    const char* string = strings[i] != nullptr ? strings[i] : "";
    line += "\t";
    AppendEscaped(line, string);
    if (i > 0) text += " ";
    AppendEscaped(text, string);
  }
  line += "\n";
  bool logged = AppendToEventLog(line);
  bool sent = SendToSyslog(source->name, type, eventId, text);
  if (!logged && !sent) {
    SetLastError(ERROR_CANTWRITE);
    return FALSE;
  }
  return TRUE;
}

BOOL DeregisterEventSource(HANDLE eventLog) {
  if (!ztq::platform::LookupHandleAs<EventSource>(eventLog) || !ztq::platform::RemoveHandle(eventLog)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
