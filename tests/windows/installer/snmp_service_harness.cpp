// A stand-in for the Windows SNMP service, for the installer's tests: it loads
// the extension agents registered in the registry exactly as the service does
// (tests/windows/installer/registered_agents.h) and then either
//
//   snmp_service_harness walk FILE   walks every loaded agent's view with
//                                    GETNEXT to its end, one line per instance
//                                    in FILE ("OID = TYPE VALUE"), a summary on
//                                    standard output; exit 0 when at least one
//                                    agent was walked to the end of its view;
//   snmp_service_harness service LOG runs as a Windows service (the test
//                                    registers it as "SNMP"): loads the agents
//                                    at each start, sends every trap they raise
//                                    to LOG ("trap ENTERPRISE GENERIC SPECIFIC
//                                    BINDINGS"), unloads them when stopped.
#include <windows.h>
#include <snmp.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/windows/installer/registered_agents.h"

namespace ztq::harness {
namespace {

constexpr BYTE kGetNext = SNMP_PDU_GETNEXT;

bool Within(const std::vector<UINT>& name, const std::vector<UINT>& view) {
  return name.size() >= view.size() && std::equal(view.begin(), view.end(), name.begin());
}

// Walks one agent's view; false when a step failed or the walk did not end.
bool WalkAgent(const LoadedAgent& agent, FILE* out, int* instances) {
  std::vector<UINT> name = agent.view;
  for (int step = 0; step < 100000; ++step) {
    RFC1157VarBindList list = {};
    list.list = static_cast<RFC1157VarBind*>(GlobalAlloc(GPTR, sizeof(RFC1157VarBind)));
    list.len = 1;
    list.list[0].name.ids = static_cast<UINT*>(GlobalAlloc(GPTR, name.size() * sizeof(UINT)));
    list.list[0].name.idLength = static_cast<UINT>(name.size());
    std::copy(name.begin(), name.end(), list.list[0].name.ids);
    AsnInteger32 status = -1;
    AsnInteger32 index = -1;
    BOOL answered = agent.query(kGetNext, &list, &status, &index);
    std::vector<UINT> next(list.list[0].name.ids, list.list[0].name.ids + list.list[0].name.idLength);
    std::string value = ValueText(list.list[0].value);
    FreeBindings(&list);
    if (!answered || status != SNMP_ERRORSTATUS_NOERROR) {
      std::printf("GETNEXT after %s: error status %d\n", OidText(name.data(), name.size()).c_str(), static_cast<int>(status));
      return false;
    }
    if (!Within(next, agent.view)) return true;  // the service would go on to the next agent
    if (!std::lexicographical_compare(name.begin(), name.end(), next.begin(), next.end())) {
      std::printf("GETNEXT after %s answered %s, not a later name\n", OidText(name.data(), name.size()).c_str(),
                  OidText(next.data(), next.size()).c_str());
      return false;
    }
    std::fprintf(out, "%s = %s\n", OidText(next.data(), next.size()).c_str(), value.c_str());
    ++*instances;
    name = next;
  }
  std::printf("the walk of %s did not end\n", OidText(agent.view.data(), agent.view.size()).c_str());
  return false;
}

int Walk(const char* file) {
  FILE* out = std::fopen(file, "wb");
  if (out == nullptr) {
    std::printf("cannot write %s\n", file);
    return 2;
  }
  std::vector<std::string> report;
  std::vector<LoadedAgent> agents = LoadRegisteredAgents(GetTickCount(), &report);
  for (const std::string& line : report) std::printf("%s\n", line.c_str());
  bool walked = !agents.empty();
  for (const LoadedAgent& agent : agents) {
    int instances = 0;
    bool ended = WalkAgent(agent, out, &instances);
    std::printf("walked %s: %d instances%s\n", OidText(agent.view.data(), agent.view.size()).c_str(), instances,
                ended ? ", to the end of the view" : "");
    walked = walked && ended;
  }
  std::fclose(out);
  UnloadAgents(&agents);
  return walked ? 0 : 1;
}

// The service.
std::string logFile;
SERVICE_STATUS_HANDLE statusHandle = nullptr;
HANDLE stopEvent = nullptr;

void Log(const std::string& line) {
  FILE* log = std::fopen(logFile.c_str(), "ab");
  if (log == nullptr) return;
  std::fprintf(log, "%s\n", line.c_str());
  std::fclose(log);
}

void SetState(DWORD state) {
  SERVICE_STATUS status = {};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  SetServiceStatus(statusHandle, &status);
}

DWORD WINAPI Control(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_STOP) {
    SetState(SERVICE_STOP_PENDING);
    SetEvent(stopEvent);
  }
  return NO_ERROR;
}

void SendTraps(const LoadedAgent& agent) {
  for (int i = 0; i < 100; ++i) {
    AsnObjectIdentifier enterprise = {};
    AsnInteger32 generic = 0;
    AsnInteger32 specific = 0;
    AsnTimeticks stamp = 0;
    RFC1157VarBindList bindings = {};
    if (!agent.trap(&enterprise, &generic, &specific, &stamp, &bindings)) return;
    std::string line = "trap " + OidText(enterprise.ids, enterprise.idLength) + " " + std::to_string(generic) + " " +
                       std::to_string(specific);
    for (UINT b = 0; b < bindings.len; ++b)
      line += " | " + OidText(bindings.list[b].name.ids, bindings.list[b].name.idLength) + " = " +
              ValueText(bindings.list[b].value);
    Log(line);
    if (enterprise.ids != nullptr) GlobalFree(enterprise.ids);
    FreeBindings(&bindings);
  }
}

void WINAPI ServiceMain(DWORD, char**) {
  statusHandle = RegisterServiceCtrlHandlerExA("SNMP", Control, nullptr);
  if (statusHandle == nullptr) return;
  stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::vector<std::string> report;
  std::vector<LoadedAgent> agents = LoadRegisteredAgents(GetTickCount(), &report);
  for (const std::string& line : report) Log(line);
  Log("started with " + std::to_string(agents.size()) + " agents");
  SetState(SERVICE_RUNNING);
  std::vector<HANDLE> waits = {stopEvent};
  std::vector<const LoadedAgent*> owners = {nullptr};
  for (const LoadedAgent& agent : agents)
    if (agent.trapEvent != nullptr && agent.trap != nullptr) {
      waits.push_back(agent.trapEvent);
      owners.push_back(&agent);
    }
  for (;;) {
    DWORD which = WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE, INFINITE);
    if (which == WAIT_OBJECT_0 || which >= WAIT_OBJECT_0 + waits.size()) break;
    SendTraps(*owners[which - WAIT_OBJECT_0]);
  }
  UnloadAgents(&agents);
  Log("stopped");
  SetState(SERVICE_STOPPED);
}

}  // namespace
}  // namespace ztq::harness

int main(int argc, char** argv) {
  using namespace ztq::harness;
  std::string mode = argc == 3 ? argv[1] : "";
  if (mode == "walk") return Walk(argv[2]);
  if (mode == "service") {
    logFile = argv[2];
    char name[] = "SNMP";
    SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherA(table) ? 0 : 1;
  }
  std::fprintf(stderr, "usage: snmp_service_harness walk FILE | service LOG\n");
  return 2;
}
