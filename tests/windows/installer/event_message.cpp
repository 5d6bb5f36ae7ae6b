// Formats an event log entry's text as Event Viewer does, from the
// registration alone: for the tests of the installers' EventMessageFile.
//
//   event_message SOURCE ID TEXT   finds SOURCE among the logs under
//                                  HKLM\SYSTEM\CurrentControlSet\Services\EventLog,
//                                  takes the message files its EventMessageFile
//                                  names (";"-separated, environment strings
//                                  expanded), and prints "log LOG" and
//                                  "message TEXT" for the first that holds ID,
//                                  with TEXT as its one insertion string;
//                                  exit 0, 1 when no registration or message
//                                  file gives a text.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr char kEventLogKey[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog";

// The logs that hold SOURCE, with its EventMessageFile value.
struct Registration {
  std::string log;
  std::string messageFiles;
};

std::vector<Registration> FindSource(const std::string& source) {
  std::vector<Registration> found;
  HKEY logs = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kEventLogKey, 0, KEY_READ, &logs) != ERROR_SUCCESS) return found;
  char log[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof log;
    if (RegEnumKeyExA(logs, i, log, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    std::string key = std::string(log) + "\\" + source;
    char value[2048] = {};
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    if (RegGetValueA(logs, key.c_str(), "EventMessageFile", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type,
                     value, &size) == ERROR_SUCCESS)
      found.push_back({log, value});
  }
  RegCloseKey(logs);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: event_message SOURCE ID TEXT\n");
    return 2;
  }
  DWORD id = std::strtoul(argv[2], nullptr, 0);
  std::vector<Registration> registrations = FindSource(argv[1]);
  if (registrations.size() != 1) {
    std::fprintf(stderr, "event_message: source %s is registered in %zu logs\n", argv[1], registrations.size());
    return 1;
  }
  std::printf("log %s\n", registrations[0].log.c_str());
  std::string files = registrations[0].messageFiles;
  char* insertions[] = {argv[3]};
  for (size_t start = 0; start <= files.size();) {
    size_t end = files.find(';', start);
    if (end == std::string::npos) end = files.size();
    std::string file = files.substr(start, end - start);
    start = end + 1;
    char expanded[MAX_PATH];
    if (file.empty() || ExpandEnvironmentStringsA(file.c_str(), expanded, sizeof expanded) == 0) continue;
    HMODULE module = LoadLibraryExA(expanded, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) continue;
    char* text = nullptr;
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY, module, id,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), reinterpret_cast<char*>(&text), 0,
        reinterpret_cast<va_list*>(insertions));
    FreeLibrary(module);
    if (length == 0) continue;
    std::string message(text, length);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    std::printf("message %s\n", message.c_str());
    return 0;
  }
  std::fprintf(stderr, "event_message: no message file of %s holds message %lu\n", argv[1], id);
  return 1;
}
