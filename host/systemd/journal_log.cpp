#include "host/systemd/journal_log.h"

#include <sys/stat.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/snmp/netsnmp.h"

namespace ztq::host {

namespace {

std::string journalIdent = "ztq-snmpd";

int SendToJournal(netsnmp_log_handler*, int priority, const char* text) {
  std::string message = text != nullptr ? text : "";
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  if (message.empty()) return 1;
  sd_journal_send("MESSAGE=%s", message.c_str(), "PRIORITY=%d", priority & LOG_PRIMASK, "SYSLOG_IDENTIFIER=%s",
                  journalIdent.c_str(), nullptr);
  return 1;
}

}  // namespace

bool StandardErrorIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
  struct stat st {};
  return fstat(STDERR_FILENO, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

bool LogToJournal(const char* ident) {
  if (ident != nullptr) journalIdent = ident;
  netsnmp_log_handler* handler = netsnmp_register_loghandler(NETSNMP_LOGHANDLER_CALLBACK, LOG_DEBUG);
  if (handler == nullptr) return false;
  handler->handler = SendToJournal;
  handler->token = strdup("journal");  // net-snmp frees it with the handler
  return true;
}

}  // namespace ztq::host
