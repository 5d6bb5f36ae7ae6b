// Two ztq-snmpd over one sample machine (examples/desktop.json in one fresh
// prefix, a fresh installation) with one configuration: one answers on the
// direct path, the other with "directPath no" on net-snmp's handler chain
// alone. Whatever one answers, the other must answer alike.
#pragma once

#include <memory>
#include <string>

#include "tests/host/snmp/snmp_client.h"
#include "tests/host/snmpd_harness.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {

// The enterprise number's subtree, the agent's view.
Name EnterpriseName(const Name& below = {});
// The snmp group (SNMPv2-MIB), the counters both services keep.
inline const Name kSnmpGroup = {1, 3, 6, 1, 2, 1, 11};

// Their SNMP engine IDs (of one length): a manager keeps the engine time it
// learnt per engine ID, and the two did not start at one moment.
inline const std::string kDirectEngineId = "0x80007ED9046469726563";
inline const std::string kChainEngineId = "0x80007ED904636861696E";

class PairedServices {
 public:
  // `configuration`: net-snmp directives both services take.
  explicit PairedServices(const std::string& configuration);
  ~PairedServices();
  PairedServices(const PairedServices&) = delete;
  PairedServices& operator=(const PairedServices&) = delete;

  // Both running; otherwise what they logged.
  bool started() const;
  std::string Logs() const;
  SnmpDaemon& direct() { return *direct_; }
  SnmpDaemon& chain() { return *chain_; }
  // Both read `configuration` in place of the one they read (SIGHUP);
  // whether both took it, else what they logged.
  bool Reload(const std::string& configuration, std::string& why);
  // Stops both; whether both stopped cleanly, and that the direct one
  // answered some requests itself and the other none.
  bool Stop(std::string& why);

 private:
  // Each one's configuration file: `configuration`, its engine and its
  // state, and "directPath no" for the handler chain.
  void WriteConfigurations(const std::string& configuration);

  TestPrefix prefix_;
  std::unique_ptr<SnmpDaemon> direct_;
  std::unique_ptr<SnmpDaemon> chain_;
};

// A client for each of the two.
struct PairedClients {
  PairedClients(PairedServices& services, const Principal& principal)
      : direct(services.direct().address(), principal), chain(services.chain().address(), principal) {}
  bool valid() const { return direct.valid() && chain.valid(); }
  SnmpClient direct;
  SnmpClient chain;
};

// The snmp group's variables as `client` sees them (v2c public), one a line.
std::string SnmpGroupText(SnmpClient& client);

}  // namespace ztq::test
