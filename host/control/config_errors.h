// host/control/: the running service's configuration and its own
// notifications: read at start, read again on SIGHUP, and what the service
// tells its sinks about itself.
//
// The errors net-snmp finds in a configuration file while it reads it: it
// logs each as "FILE: line N: Error: ..." and reads on. While a watch
// exists, those of `file` are counted (the log still shows them), so that a
// read can be judged afterwards. Warnings (an unknown directive) are not
// errors: snmpd reads on past them too.
#pragma once

#include <string>

struct netsnmp_log_handler_s;

namespace ztq::host {

class ConfigErrorWatch {
 public:
  explicit ConfigErrorWatch(std::string file);
  ~ConfigErrorWatch();
  ConfigErrorWatch(const ConfigErrorWatch&) = delete;
  ConfigErrorWatch& operator=(const ConfigErrorWatch&) = delete;

  int errors() const { return errors_; }
  // The first error's text ("FILE: line N: Error: ..."), or empty.
  const std::string& first() const { return first_; }

 private:
  static int Handle(::netsnmp_log_handler_s* handler, int priority, const char* text);

  std::string file_;
  int errors_ = 0;
  std::string first_;
  ::netsnmp_log_handler_s* handler_ = nullptr;
};

}  // namespace ztq::host
