#include "host/systemd/journal_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/snmp/netsnmp.h"

namespace ztq::host {

namespace {

int WriteToJournal(netsnmp_log_handler*, int priority, const char* text) {
  std::string lines = WithPriorityPrefixes(priority, text != nullptr ? text : "");
  size_t written = 0;
  while (written < lines.size()) {
    ssize_t n = write(STDERR_FILENO, lines.data() + written, lines.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  return 1;
}

}  // namespace

std::string WithPriorityPrefixes(int priority, const std::string& text) {
  std::string prefix = "<" + std::to_string(priority & LOG_PRIMASK) + ">";
  std::string lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines += prefix + text.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return lines;
}

bool StandardErrorIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
  struct stat st {};
  return fstat(STDERR_FILENO, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

bool LogToJournal() {
  netsnmp_log_handler* handler = netsnmp_register_loghandler(NETSNMP_LOGHANDLER_CALLBACK, LOG_DEBUG);
  if (handler == nullptr) return false;
  handler->handler = WriteToJournal;
  handler->token = strdup("journal");  // net-snmp frees it with the handler
  return true;
}

}  // namespace ztq::host
