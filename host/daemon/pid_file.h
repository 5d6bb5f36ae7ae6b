// The file that names the running service's process (snmpd's -p; the
// "pidfile" directive or -p/--pidfile). It is opened while the service still
// has the rights it started with and may fail the start; the process id is
// written once the service has detached, and the file goes at a clean stop
// and when the start fails.
#pragma once

#include <string>

namespace ztq::host {

class PidFile {
 public:
  PidFile() = default;
  ~PidFile();
  PidFile(const PidFile&) = delete;
  PidFile& operator=(const PidFile&) = delete;

  // Takes over net-snmp's "pidfile FILE" directive. After init_agent, before
  // init_snmp.
  static void InstallConfigHandler();
  // The directive's file, empty when none was read.
  static const std::string& Configured();

  // Creates the file afresh (an old one is replaced; a link is not followed).
  bool Open(const std::string& path, std::string& why);
  // Writes this process's id.
  bool WriteProcessId(std::string& why);
  // Removes the file (it stays when the service may no longer remove it).
  void Remove();

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace ztq::host
