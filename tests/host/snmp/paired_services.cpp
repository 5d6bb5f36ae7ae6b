#include "tests/host/snmp/paired_services.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

namespace ztq::test {

Name EnterpriseName(const Name& below) {
  Name name = {1, 3, 6, 1, 4, 1, ZTQ_ENTERPRISE};
  name.insert(name.end(), below.begin(), below.end());
  return name;
}

PairedServices::PairedServices(const std::string& configuration) {
  std::ifstream in(std::filesystem::path(SourceDir()) / "examples" / "desktop.json");
  std::stringstream profile;
  profile << in.rdbuf();
  prefix_.WriteFile("hardware.json", profile.str());
  WriteConfigurations(configuration);
  // A fresh installation, as the sample machine is.
  setenv("ZTQ_BARE_MACHINE", "0", 1);
  for (auto [daemon, file] : {std::pair{&direct_, "direct.conf"}, std::pair{&chain_, "chain.conf"}})
    *daemon = std::make_unique<SnmpDaemon>(
        prefix_.path(), std::vector<std::string>{"--config", prefix_.path() + "/test-files/" + file, "--agent",
                                                 ZTQ_AGENT_LIBRARY});
  setenv("ZTQ_BARE_MACHINE", "1", 1);
}

void PairedServices::WriteConfigurations(const std::string& configuration) {
  // Each its own engine and its own persistent state (the users net-snmp
  // keeps are its engine's): one machine, two SNMP engines.
  for (auto [name, engine, more] : {std::tuple{"direct", kDirectEngineId, ""},
                                    std::tuple{"chain", kChainEngineId, "directPath no\n"}}) {
    std::string state = prefix_.path() + "/test-files/" + name + "-state";
    prefix_.WriteFile(std::string("test-files/") + name + "-state/.keep", "");
    prefix_.WriteFile(std::string("test-files/") + name + ".conf",
                      configuration + "\nexactEngineID " + engine + "\n" + more + "[snmp] persistentDir " + state + "\n");
  }
}

bool PairedServices::Reload(const std::string& configuration, std::string& why) {
  WriteConfigurations(configuration);
  for (SnmpDaemon* daemon : {direct_.get(), chain_.get()}) {
    int before = Occurrences(daemon->Log(), "configuration reloaded from ");
    kill(daemon->pid(), SIGHUP);
    if (!WaitUntil([&] { return Occurrences(daemon->Log(), "configuration reloaded from ") > before; }, 20)) {
      why = Logs();
      return false;
    }
  }
  return true;
}

PairedServices::~PairedServices() {
  direct_.reset();
  chain_.reset();
}

bool PairedServices::started() const { return direct_->started() && chain_->started(); }

std::string PairedServices::Logs() const {
  return "direct path:\n" + direct_->Log() + "\nhandler chain:\n" + chain_->Log();
}

bool PairedServices::Stop(std::string& why) {
  int directStatus = direct_->Stop();
  int chainStatus = chain_->Stop();
  std::string direct = direct_->Log();
  std::string chain = chain_->Log();
  why = Logs();
  bool someDirectly = direct.find("requests answered directly: ") != std::string::npos &&
                      direct.find("requests answered directly: 0,") == std::string::npos;
  bool chainOnly = chain.find("every request takes net-snmp's handler chain") != std::string::npos &&
                   chain.find("requests answered directly") == std::string::npos;
  return directStatus == 0 && chainStatus == 0 && someDirectly && chainOnly;
}

std::string SnmpGroupText(SnmpClient& client) {
  RequestPdu request;
  request.command = SNMP_MSG_GETBULK;
  request.maxRepetitions = 40;
  request.names = {kSnmpGroup};
  Answer answer = client.Ask(request);
  std::string text;
  for (const Binding& binding : answer.bindings) {
    if (binding.name.size() < kSnmpGroup.size() || !std::equal(kSnmpGroup.begin(), kSnmpGroup.end(), binding.name.begin()))
      break;
    text += NameText(binding.name) + " = " + binding.value + "\n";
  }
  return answer.outcome == Answer::kAnswered ? text : AnswerText(answer);
}

}  // namespace ztq::test
