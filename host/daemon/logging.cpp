#include "host/daemon/logging.h"

#include <unistd.h>

#include <vector>

#include "host/snmp/netsnmp.h"
#include "host/systemd/journal_log.h"

namespace ztq::host {

namespace {
// net-snmp's parser reads a value in the next word when none is attached; the
// options come with their values attached, and this stands in for a command
// line with no further word.
char kProgramWord[] = "ztq-snmpd";
char* kNoMoreWords[] = {kProgramWord, nullptr, nullptr};
}  // namespace

bool SetUpLogging(const Options& options, const char* ident, std::string& why) {
  snmp_log_syslogname(ident);
  if (options.logOptions.empty()) {
    // Under systemd, standard error is the journal: every line carries its
    // priority for it.
    if (options.foreground && StandardErrorIsJournal() && LogToJournal())
      return true;
    if (options.foreground)
      snmp_enable_stderrlog();
    else
      snmp_enable_syslog_ident(ident, LOG_DAEMON);
    return true;
  }
  for (const std::string& option : options.logOptions) {
    std::vector<char> text(option.begin(), option.end());
    text.push_back('\0');
    optind = 1;
    if (snmp_log_options(text.data(), 1, kNoMoreWords) != 0) {
      why = "cannot log as -L" + option + " says";
      return false;
    }
  }
  return true;
}

bool LogsToStderr() { return snmp_stderrlog_status() != 0; }

bool AddStartupStderr() {
  if (LogsToStderr()) return false;
  snmp_enable_stderrlog();
  return true;
}

void StopStartupStderr() { snmp_disable_stderrlog(); }

}  // namespace ztq::host
