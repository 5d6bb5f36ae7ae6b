// One SNMP request sent with net-snmp's library, its answer on standard
// output: the response's error status and error index, then each binding as
// snmpget -On prints it. net-snmp's command-line tools report an error status
// only on standard error, mixed with whatever else they have to say; tests
// read it from here instead.
//
//   snmp_request [OPTIONS] AGENT get|getnext OID...
//   snmp_request [OPTIONS] AGENT getbulk NON-REPEATERS MAX-REPETITIONS OID...
//   snmp_request [OPTIONS] AGENT set OID TYPE VALUE...
//
// OPTIONS are those every net-snmp tool takes (-v, -c, -u, -l, -a, -A, -x,
// -X, --clientaddr=..., ...); TYPE is snmpset's letter (i, s, ...). Prints
//   error-status N
//   error-index N
//   OID = TYPE: value ...
// and exits 0 when a response came; otherwise prints "timeout" or "error:"
// with the library's reason and exits 1; 2 for a wrong call.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage() {
  std::fputs(
      "usage: snmp_request [OPTIONS] AGENT get|getnext OID... | getbulk N M OID... | set OID TYPE VALUE...\n",
      stderr);
  return 2;
}

bool AddName(netsnmp_pdu* request, const char* text) {
  oid name[MAX_OID_LEN];
  size_t length = MAX_OID_LEN;
  if (read_objid(text, name, &length) == 0) {
    std::fprintf(stderr, "snmp_request: not an identifier: %s\n", text);
    return false;
  }
  snmp_add_null_var(request, name, length);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // No configuration of the machine's or the user's, no MIB files.
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
  netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_OID_OUTPUT_FORMAT, NETSNMP_OID_OUTPUT_NUMERIC);
  netsnmp_session settings;
  int first = snmp_parse_args(argc, argv, &settings, nullptr, nullptr);
  if (first < 0 || first >= argc) return Usage();
  std::string command = argv[first];
  int pduType = command == "get"       ? SNMP_MSG_GET
                : command == "getnext" ? SNMP_MSG_GETNEXT
                : command == "getbulk" ? SNMP_MSG_GETBULK
                : command == "set"     ? SNMP_MSG_SET
                                       : 0;
  if (pduType == 0) return Usage();

  netsnmp_pdu* request = snmp_pdu_create(pduType);
  int next = first + 1;
  if (pduType == SNMP_MSG_GETBULK) {
    if (argc - next < 2) return Usage();
    request->non_repeaters = std::atol(argv[next]);
    request->max_repetitions = std::atol(argv[next + 1]);
    next += 2;
  }
  int step = pduType == SNMP_MSG_SET ? 3 : 1;
  if ((argc - next) % step != 0) return Usage();
  for (int i = next; i < argc; i += step) {
    if (step == 1) {
      if (!AddName(request, argv[i])) return 2;
      continue;
    }
    oid name[MAX_OID_LEN];
    size_t length = MAX_OID_LEN;
    if (read_objid(argv[i], name, &length) == 0 ||
        snmp_add_var(request, name, length, argv[i + 1][0], argv[i + 2]) != 0) {
      std::fprintf(stderr, "snmp_request: not a name and a value of type %s: %s %s\n", argv[i + 1], argv[i],
                   argv[i + 2]);
      return 2;
    }
  }

  netsnmp_session* session = snmp_open(&settings);
  // The session keeps a copy of the community that the argument parser
  // duplicated.
  SNMP_FREE(settings.community);
  if (session == nullptr) {
    std::printf("error: cannot open a session to %s\n", settings.peername);
    return 1;
  }
  netsnmp_pdu* response = nullptr;
  int status = snmp_synch_response(session, request, &response);
  if (status != STAT_SUCCESS || response == nullptr) {
    if (status == STAT_TIMEOUT)
      std::puts("timeout");
    else
      std::printf("error: %s\n", snmp_api_errstring(session->s_snmp_errno));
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
