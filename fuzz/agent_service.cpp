/*
 * Prepares the agent inside the fuzz process and frees what it hands over. Start-up runs in a
 * fixed order: the prefix, the hardware profile and the server setting are in place before the
 * agent is attached and initialised. The event it returns is kept for TrapEvent.
 */
#include "fuzz/agent_service.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "agent/ztqagent.h"
#include "fuzz/fuzz_prefix.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID);

namespace ztq::fuzz {
namespace {

HANDLE trapEvent = nullptr;

void TurnServerSettingOn() {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zentiq\\Fenwarde\\SNMPAgent", 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  DWORD on = 1;
  RegSetValueExA(key, "PretendToBeAServer", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof(on));
  RegCloseKey(key);
}

}  // namespace

void StartAgentOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  UseFuzzPrefix();
  std::string profile = SourceDir() + "/examples/desktop.json";
  setenv("ZTQ_HARDWARE", profile.c_str(), 1);
  TurnServerSettingOn();
  DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
  AsnObjectIdentifier view = {};
  if (!SnmpExtensionInit(0, &trapEvent, &view)) {
    std::fprintf(stderr, "SnmpExtensionInit failed, last error %u\n", static_cast<unsigned>(GetLastError()));
    std::abort();
  }
}

HANDLE TrapEvent() { return trapEvent; }

static bool CarriesString(BYTE type) {
  return type == ASN_OCTETSTRING || type == ASN_IPADDRESS || type == ASN_OPAQUE || type == ASN_BITS;
}

// Identifier values are released as well as names and strings. The name and value are cleared
// afterwards, so no freed pointer stays in the binding.
void ReleaseBinding(RFC1157VarBind* binding) {
  GlobalFree(binding->name.ids);
  binding->name = {};
  // A string not marked dynamic is not the caller's to free.
  if (CarriesString(binding->value.asnType) && binding->value.asnValue.string.dynamic) {
    GlobalFree(binding->value.asnValue.string.stream);
  } else if (binding->value.asnType == ASN_OBJECTIDENTIFIER) {
    GlobalFree(binding->value.asnValue.object.ids);
  }
  binding->value = {};
}

void ReleaseTrap(AsnObjectIdentifier* enterprise, RFC1157VarBindList* bindings) {
  GlobalFree(enterprise->ids);
  for (UINT k = 0; k < bindings->len; ++k) ReleaseBinding(&bindings->list[k]);
  // Freed last, since the loop above still reads the bindings stored in it.
  GlobalFree(bindings->list);
}

}  // namespace ztq::fuzz
