// What the service loads or reads as configuration, checked before it loads
// any of it (host/trust/trusted_path.h says what "trusted" is): the prefix,
// the registry database in it, the hardware profile (ZTQ_HARDWARE, else
// hardware.json in the prefix; none in live mode), the configuration file,
// and every extension agent's library, those the registry names and those
// given with --agent. A bare library name is left to the loader's search of
// the system's folders and is not checked.
//
// Run once the service has taken on its account: the trusted owners are
// root and that account. The configuration and net-snmp's state in the
// prefix have been read by then (as snmpd reads them, with the rights it
// started with), but nothing is loaded, run or served before this check.
#pragma once

#include <string>
#include <vector>

namespace ztq::host {

struct StartupPaths {
  std::string prefix;
  std::string configFile;           // empty when none is given
  std::vector<std::string> agents;  // --agent, as given (absolute or a bare name)
};

// True when every path is trusted; otherwise false, with `why` saying which
// one, its owner and why ("the extension agent library ...: /x is owned by
// mallory (uid 1001): ...").
bool CheckStartupPaths(const StartupPaths& paths, std::string& why);

}  // namespace ztq::host
