// The service's configuration file, read by net-snmp at start and again on
// SIGHUP, as snmpd does it: communities, views, users, sinks, the sys*
// directives and producergroup take the new file's values; what can only
// change at a start (the addresses, the account) stays as it is.
//
// A file that cannot be read, or in which net-snmp finds an error, is not
// taken: at start the start fails, and on a reload the configuration in
// force is read again from the copy kept of it, the log saying why.
#pragma once

#include <functional>
#include <string>

namespace ztq::host {

class Configuration {
 public:
  struct Hooks {
    // Before each read: the defaults that the file may override.
    std::function<void()> beforeRead;
    // After each read that is taken (not after the start's): what the
    // service adds of its own (the sinks of its command line, ...).
    std::function<void()> afterReload;
  };

  // `file` empty: no configuration file (the defaults only). `stateDir`
  // holds, for the moment of a reload that fails, a private copy of the
  // configuration in force.
  Configuration(std::string file, std::string stateDir, Hooks hooks);

  // The first read (init_snmp). False, with the first error, when the file
  // holds errors.
  bool ReadAtStart(const char* service, std::string& why);

  // Reads the file again. True when the new configuration is in force,
  // false when the one before it was kept (and the log says why).
  bool Reload();

  const std::string& file() const { return file_; }

 private:
  bool ReadFile(std::string& text, std::string& why) const;
  // Reads the configuration from `path` (update_config); the errors found.
  int ReadAgain(const std::string& path, std::string& firstError);
  void Restore();

  std::string file_;
  std::string stateDir_;
  Hooks hooks_;
  std::string inForce_;  // the text of the configuration in force
};

}  // namespace ztq::host
