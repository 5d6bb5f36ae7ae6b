// One SNMP request sent with net-snmp's library, its answer on standard
// output: the response's error status and error index, then each binding as
// snmpget -On prints it. net-snmp's command-line tools report an error status
// only on standard error, mixed with whatever else they have to say; tests
// read it from here instead.
//
//   snmp_request VERSION COMMUNITY ADDRESS get|getnext OID...
//   snmp_request VERSION COMMUNITY ADDRESS set OID TYPE VALUE...
//
// VERSION is 1 or 2c; TYPE is snmpset's letter (i, s, ...). Prints
//   error-status N
//   error-index N
//   OID = TYPE: value ...
// and exits 0 when a response came, 1 on a time-out, 2 for a wrong call.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int Usage() {
  std::fputs("usage: snmp_request 1|2c COMMUNITY ADDRESS get|getnext OID... | set OID TYPE VALUE...\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return Usage();
  std::string version = argv[1];
  std::string command = argv[4];
  int pduType = command == "get" ? SNMP_MSG_GET : command == "getnext" ? SNMP_MSG_GETNEXT
                : command == "set" ? SNMP_MSG_SET : 0;
  if ((version != "1" && version != "2c") || pduType == 0) return Usage();

  // No configuration of the machine's or the user's, no MIB files.
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
  netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_OID_OUTPUT_FORMAT, NETSNMP_OID_OUTPUT_NUMERIC);
  init_snmp("snmp_request");

  netsnmp_session settings;
  snmp_sess_init(&settings);
  settings.version = version == "1" ? SNMP_VERSION_1 : SNMP_VERSION_2c;
  settings.community = reinterpret_cast<u_char*>(argv[2]);
  settings.community_len = std::strlen(argv[2]);
  settings.peername = argv[3];
  settings.retries = 1;
  settings.timeout = 2000000;
  netsnmp_session* session = snmp_open(&settings);
  if (session == nullptr) {
    std::fprintf(stderr, "snmp_request: cannot open a session to %s\n", argv[3]);
    return 2;
  }

  netsnmp_pdu* request = snmp_pdu_create(pduType);
  int step = pduType == SNMP_MSG_SET ? 3 : 1;
  if ((argc - 5) % step != 0) return Usage();
  for (int i = 5; i < argc; i += step) {
    oid name[MAX_OID_LEN];
    size_t length = MAX_OID_LEN;
    if (read_objid(argv[i], name, &length) == 0) {
      std::fprintf(stderr, "snmp_request: not an identifier: %s\n", argv[i]);
      return 2;
    }
    if (step == 1) {
      snmp_add_null_var(request, name, length);
    } else if (snmp_add_var(request, name, length, argv[i + 1][0], argv[i + 2]) != 0) {
      std::fprintf(stderr, "snmp_request: not a value of type %s: %s\n", argv[i + 1], argv[i + 2]);
      return 2;
    }
  }

  netsnmp_pdu* response = nullptr;
  int status = snmp_synch_response(session, request, &response);
  if (status != STAT_SUCCESS || response == nullptr) {
    std::puts(status == STAT_TIMEOUT ? "timeout" : "no response");
    snmp_close(session);
    return 1;
  }
  std::printf("error-status %ld\nerror-index %ld\n", response->errstat, response->errindex);
  for (netsnmp_variable_list* binding = response->variables; binding != nullptr; binding = binding->next_variable)
    print_variable(binding->name, binding->name_length, binding);
  std::fflush(stdout);
  snmp_free_pdu(response);
  snmp_close(session);
  return 0;
}
