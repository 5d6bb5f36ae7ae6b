// Access control of ztq-snmpd, case by case: communities limited by source
// and by subtree, a view that hides part of an agent's MIB, SNMPv3 users of
// each security level, a wrong community, a wrong source, a wrong key; each
// against GET, GETNEXT and GETBULK into the fake agents' views, between them
// and beyond them. Every answer is written out below (they are net-snmp's
// own: its VACM decides, even where it answers a GETBULK with genErr), the
// walks show exactly what each principal may see, and the counters net-snmp
// keeps move by what each request is.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/service_fixture.h"

namespace ztq::test {
namespace {

// Who may ask, and what they see.
const char* const kConfiguration =
    "rocommunity public 127.0.0.1\n"
    "rocommunity tables 127.0.0.1 .1.3.6.1.4.1.99990.20\n"
    "rocommunity hiding 127.0.0.1 -V partial\n"
    "rocommunity fromtwo 127.0.0.2 .1.3.6.1.4.1.99991\n"
    "view partial included .1\n"
    "view partial excluded .1.3.6.1.4.1.99990.2\n"
    "view partial excluded .1.3.6.1.4.1.99990.20.1.2\n"
    "createUser noauthuser\n"
    "createUser authuser SHA \"auth-secret-1\"\n"
    "createUser privuser SHA \"auth-secret-2\" AES \"priv-secret-2\"\n"
    "createUser nogroupuser SHA \"auth-secret-3\"\n"
    "rouser noauthuser noauth .1.3.6.1.4.1.99991\n"
    "rouser authuser auth -V partial\n"
    "rouser privuser priv\n";

// What a principal may see. Principals of the same sight get the same
// answers, whatever their version (v2c or v3) and way in.
enum Sight { kEverything, kTablesOfA, kAllButHidden, kOnlyB, kEverythingV1, kAllButHiddenV1, kNothing };

struct Principal {
  const char* name;
  std::vector<std::string> options;
  Sight sight;
  // For kNothing: the answer to every request ("authorizationError": the
  // request sent back with that status).
  const char* refusal = nullptr;
};

std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

std::vector<std::string> With(std::vector<std::string> options, bool answered) {
  std::vector<std::string> timing = answered ? std::vector<std::string>{"-r", "1", "-t", "3"}
                                             : std::vector<std::string>{"-r", "0", "-t", "0.5"};
  options.insert(options.end(), timing.begin(), timing.end());
  return options;
}

const std::vector<std::string> kAuthUser = {"-v3", "-u", "authuser", "-l", "authNoPriv", "-a", "SHA",
                                            "-A", "auth-secret-1"};
const std::vector<std::string> kPrivUser = {"-v3", "-u", "privuser", "-l", "authPriv", "-a", "SHA", "-A",
                                            "auth-secret-2", "-x", "AES", "-X", "priv-secret-2"};

const std::vector<Principal>& Principals() {
  static const std::vector<Principal> principals = {
      {"v2c public", With({"-v2c", "-c", "public"}, true), kEverything},
      {"v2c community of a subtree", With({"-v2c", "-c", "tables"}, true), kTablesOfA},
      {"v2c community of a view that hides", With({"-v2c", "-c", "hiding"}, true), kAllButHidden},
      {"v2c community of another source, from there",
       With({"-v2c", "-c", "fromtwo", "--clientaddr=127.0.0.2"}, true), kOnlyB},
      {"v1 public", With({"-v1", "-c", "public"}, true), kEverythingV1},
      {"v1 community of a view that hides", With({"-v1", "-c", "hiding"}, true), kAllButHiddenV1},
      {"v3 noAuthNoPriv user of a subtree", With({"-v3", "-u", "noauthuser", "-l", "noAuthNoPriv"}, true), kOnlyB},
      {"v3 authNoPriv user of a view that hides", With(kAuthUser, true), kAllButHidden},
      {"v3 authPriv user", With(kPrivUser, true), kEverything},
      {"v2c community of another source, from here", With({"-v2c", "-c", "fromtwo"}, false), kNothing, "timeout"},
      {"v2c public from a wrong source", With({"-v2c", "-c", "public", "--clientaddr=127.0.0.2"}, false), kNothing,
       "timeout"},
      {"v2c wrong community", With({"-v2c", "-c", "nosuch"}, false), kNothing, "timeout"},
      {"v3 authPriv user asking at authNoPriv",
       With({"-v3", "-u", "privuser", "-l", "authNoPriv", "-a", "SHA", "-A", "auth-secret-2"}, true), kNothing,
       "authorizationError"},
      {"v3 user in no group",
       With({"-v3", "-u", "nogroupuser", "-l", "authNoPriv", "-a", "SHA", "-A", "auth-secret-3"}, true), kNothing,
       "authorizationError"},
      {"v3 wrong key",
       With({"-v3", "-u", "authuser", "-l", "authNoPriv", "-a", "SHA", "-A", "wrong-secret"}, true), kNothing,
       "error: Authentication failure (incorrect password, community or key)"},
      {"v3 unknown user", With({"-v3", "-u", "nobody", "-l", "noAuthNoPriv"}, true), kNothing,
       "error: Unknown user name"},
  };
  return principals;
}

// A request and its answer for each sight that asks it (SNMPv1 has no
// GETBULK). Names are written short: A for .1.3.6.1.4.1.99990, B for
// .1.3.6.1.4.1.99991; outside A and B a value shows only its type (the
// standard groups' values change from run to run).
struct Case {
  const char* request;
  std::vector<std::string> args;
  std::map<Sight, std::string> answers;
};

const std::vector<Case> kCases = {
    {"get", {"A.1.0"}, {
        {kEverything, "status 0 index 0; A.1.0 = INTEGER: -42"},
        {kTablesOfA, "status 0 index 0; A.1.0 = noSuchObject"},
        {kAllButHidden, "status 0 index 0; A.1.0 = INTEGER: -42"},
        {kOnlyB, "status 0 index 0; A.1.0 = noSuchObject"},
        {kEverythingV1, "status 0 index 0; A.1.0 = INTEGER: -42"},
        {kAllButHiddenV1, "status 0 index 0; A.1.0 = INTEGER: -42"},
    }},
    {"get", {"A.2.0"}, {
        {kEverything, "status 0 index 0; A.2.0 = STRING: \"fake agent\""},
        {kTablesOfA, "status 0 index 0; A.2.0 = noSuchObject"},
        {kAllButHidden, "status 0 index 0; A.2.0 = noSuchObject"},
        {kOnlyB, "status 0 index 0; A.2.0 = noSuchObject"},
        {kEverythingV1, "status 0 index 0; A.2.0 = STRING: \"fake agent\""},
        {kAllButHiddenV1, "status 2 index 1; A.2.0 = NULL"},
    }},
    {"get", {"A.20.1.2.2"}, {
        {kEverything, "status 0 index 0; A.20.1.2.2 = STRING: \"row 2\""},
        {kTablesOfA, "status 0 index 0; A.20.1.2.2 = STRING: \"row 2\""},
        {kAllButHidden, "status 0 index 0; A.20.1.2.2 = noSuchObject"},
        {kOnlyB, "status 0 index 0; A.20.1.2.2 = noSuchObject"},
        {kEverythingV1, "status 0 index 0; A.20.1.2.2 = STRING: \"row 2\""},
        {kAllButHiddenV1, "status 2 index 1; A.20.1.2.2 = NULL"},
    }},
    {"get", {"A.1.0", "A.20.1.1.2", "B.2.0", ".1.3.6.1.2.1.1.5.0"}, {
        {kEverything, "status 0 index 0; A.1.0 = INTEGER: -42; A.20.1.1.2 = INTEGER: 2; "
                      "B.2.0 = STRING: \"fake agent\"; .1.3.6.1.2.1.1.5.0 = STRING: *"},
        {kTablesOfA, "status 0 index 0; A.1.0 = noSuchObject; A.20.1.1.2 = INTEGER: 2; "
                     "B.2.0 = noSuchObject; .1.3.6.1.2.1.1.5.0 = noSuchObject"},
        {kAllButHidden, "status 0 index 0; A.1.0 = INTEGER: -42; A.20.1.1.2 = INTEGER: 2; "
                        "B.2.0 = STRING: \"fake agent\"; .1.3.6.1.2.1.1.5.0 = STRING: *"},
        {kOnlyB, "status 0 index 0; A.1.0 = noSuchObject; A.20.1.1.2 = noSuchObject; "
                 "B.2.0 = STRING: \"fake agent\"; .1.3.6.1.2.1.1.5.0 = noSuchObject"},
        {kEverythingV1, "status 0 index 0; A.1.0 = INTEGER: -42; A.20.1.1.2 = INTEGER: 2; "
                        "B.2.0 = STRING: \"fake agent\"; .1.3.6.1.2.1.1.5.0 = STRING: *"},
        {kAllButHiddenV1, "status 0 index 0; A.1.0 = INTEGER: -42; A.20.1.1.2 = INTEGER: 2; "
                          "B.2.0 = STRING: \"fake agent\"; .1.3.6.1.2.1.1.5.0 = STRING: *"},
    }},
    {"get", {"A.30.0"}, {
        {kEverything, "status 5 index 1; A.30.0 = NULL"},
        {kTablesOfA, "status 0 index 0; A.30.0 = noSuchObject"},
        {kAllButHidden, "status 5 index 1; A.30.0 = NULL"},
        {kOnlyB, "status 0 index 0; A.30.0 = noSuchObject"},
        {kEverythingV1, "status 5 index 1; A.30.0 = NULL"},
        {kAllButHiddenV1, "status 5 index 1; A.30.0 = NULL"},
    }},
    {"get", {"A.99.0"}, {
        {kEverything, "status 0 index 0; A.99.0 = noSuchObject"},
        {kTablesOfA, "status 0 index 0; A.99.0 = noSuchObject"},
        {kAllButHidden, "status 0 index 0; A.99.0 = noSuchObject"},
        {kOnlyB, "status 0 index 0; A.99.0 = noSuchObject"},
        {kEverythingV1, "status 2 index 1; A.99.0 = NULL"},
        {kAllButHiddenV1, "status 2 index 1; A.99.0 = NULL"},
    }},
    {"get", {"A.20.1.1.9"}, {
        {kEverything, "status 0 index 0; A.20.1.1.9 = noSuchInstance"},
        {kTablesOfA, "status 0 index 0; A.20.1.1.9 = noSuchInstance"},
        {kAllButHidden, "status 0 index 0; A.20.1.1.9 = noSuchInstance"},
        {kOnlyB, "status 0 index 0; A.20.1.1.9 = noSuchObject"},
        {kEverythingV1, "status 2 index 1; A.20.1.1.9 = NULL"},
        {kAllButHiddenV1, "status 2 index 1; A.20.1.1.9 = NULL"},
    }},
    {"get", {"A.8.0"}, {
        {kEverything, "status 0 index 0; A.8.0 = Counter64: 4294967298"},
        {kTablesOfA, "status 0 index 0; A.8.0 = noSuchObject"},
        {kAllButHidden, "status 0 index 0; A.8.0 = Counter64: 4294967298"},
        {kOnlyB, "status 0 index 0; A.8.0 = noSuchObject"},
        {kEverythingV1, "status 2 index 1; A.8.0 = NULL"},
        {kAllButHiddenV1, "status 2 index 1; A.8.0 = NULL"},
    }},
    {"getnext", {"A"}, {
        {kEverything, "status 0 index 0; A.1.0 = INTEGER: -42"},
        {kTablesOfA, "status 0 index 0; A.20.1.1.1 = INTEGER: 1"},
        {kAllButHidden, "status 0 index 0; A.1.0 = INTEGER: -42"},
        {kOnlyB, "status 0 index 0; B.1.0 = INTEGER: -42"},
        {kEverythingV1, "status 0 index 0; A.1.0 = INTEGER: -42"},
        {kAllButHiddenV1, "status 0 index 0; A.1.0 = INTEGER: -42"},
    }},
    {"getnext", {"A.1.0"}, {
        {kEverything, "status 0 index 0; A.2.0 = STRING: \"fake agent\""},
        {kTablesOfA, "status 0 index 0; A.20.1.1.1 = INTEGER: 1"},
        {kAllButHidden, "status 0 index 0; A.3.0 = IpAddress: 192.0.2.7"},
        {kOnlyB, "status 0 index 0; B.1.0 = INTEGER: -42"},
        {kEverythingV1, "status 0 index 0; A.2.0 = STRING: \"fake agent\""},
        {kAllButHiddenV1, "status 0 index 0; A.3.0 = IpAddress: 192.0.2.7"},
    }},
    {"getnext", {"A.9.0"}, {
        {kEverything, "status 0 index 0; A.20.1.1.1 = INTEGER: 1"},
        {kTablesOfA, "status 0 index 0; A.20.1.1.1 = INTEGER: 1"},
        {kAllButHidden, "status 0 index 0; A.20.1.1.1 = INTEGER: 1"},
        {kOnlyB, "status 0 index 0; B.1.0 = INTEGER: -42"},
        {kEverythingV1, "status 0 index 0; A.20.1.1.1 = INTEGER: 1"},
        {kAllButHiddenV1, "status 0 index 0; A.20.1.1.1 = INTEGER: 1"},
    }},
    {"getnext", {"A.20.1.1.3"}, {
        {kEverything, "status 0 index 0; A.20.1.2.1 = STRING: \"row 1\""},
        {kTablesOfA, "status 0 index 0; A.20.1.2.1 = STRING: \"row 1\""},
        {kAllButHidden, "status 0 index 0; B.1.0 = INTEGER: -42"},
        {kOnlyB, "status 0 index 0; B.1.0 = INTEGER: -42"},
        {kEverythingV1, "status 0 index 0; A.20.1.2.1 = STRING: \"row 1\""},
        {kAllButHiddenV1, "status 0 index 0; B.1.0 = INTEGER: -42"},
    }},
    {"getnext", {"B.20.1.2.3"}, {
        {kEverything, "status 0 index 0; .1.3.6.1.6.3.10.2.1.1.0 = Hex-STRING: *"},
        {kTablesOfA, "status 0 index 0; B.20.1.2.3 = endOfMibView"},
        {kAllButHidden, "status 0 index 0; .1.3.6.1.6.3.10.2.1.1.0 = Hex-STRING: *"},
        {kOnlyB, "status 0 index 0; B.20.1.2.3 = endOfMibView"},
        {kEverythingV1, "status 0 index 0; .1.3.6.1.6.3.10.2.1.1.0 = Hex-STRING: *"},
        {kAllButHiddenV1, "status 0 index 0; .1.3.6.1.6.3.10.2.1.1.0 = Hex-STRING: *"},
    }},
    {"getnext", {".1.3.6.1.2.1.1.5.0", "A.7.0"}, {
        {kEverything, "status 0 index 0; .1.3.6.1.2.1.1.6.0 = STRING: *; "
                      "A.8.0 = Counter64: 4294967298"},
        {kTablesOfA, "status 0 index 0; A.20.1.1.1 = INTEGER: 1; A.20.1.1.1 = INTEGER: 1"},
        {kAllButHidden, "status 0 index 0; .1.3.6.1.2.1.1.6.0 = STRING: *; "
                        "A.8.0 = Counter64: 4294967298"},
        {kOnlyB, "status 0 index 0; B.1.0 = INTEGER: -42; B.1.0 = INTEGER: -42"},
        {kEverythingV1, "status 0 index 0; .1.3.6.1.2.1.1.6.0 = STRING: *; A.9.0 = OPAQUE: 01 02 03 "},
        {kAllButHiddenV1, "status 0 index 0; .1.3.6.1.2.1.1.6.0 = STRING: *; A.9.0 = OPAQUE: 01 02 03 "},
    }},
    {"getbulk", {"0", "5", "A.1.0"}, {
        {kEverything, "status 0 index 0; A.2.0 = STRING: \"fake agent\"; A.3.0 = IpAddress: 192.0.2.7; "
                      "A.4.0 = Counter32: 4000000000; A.5.0 = Gauge32: 123456; "
                      "A.6.0 = Timeticks: (360000) 1:00:00.00"},
        {kTablesOfA, "status 0 index 0; A.20.1.1.1 = INTEGER: 1; A.20.1.1.2 = INTEGER: 2; "
                     "A.20.1.1.3 = INTEGER: 3; A.20.1.2.1 = STRING: \"row 1\"; "
                     "A.20.1.2.2 = STRING: \"row 2\""},
        {kAllButHidden, "status 0 index 0; A.3.0 = IpAddress: 192.0.2.7; "
                        "A.4.0 = Counter32: 4000000000; A.5.0 = Gauge32: 123456; "
                        "A.6.0 = Timeticks: (360000) 1:00:00.00; A.7.0 = OID: .1.3.6.1.4.1.99990.42"},
        {kOnlyB, "status 0 index 0; B.1.0 = INTEGER: -42; B.2.0 = STRING: \"fake agent\"; "
                 "B.3.0 = IpAddress: 192.0.2.7; B.4.0 = Counter32: 4000000000; "
                 "B.5.0 = Gauge32: 123456"},
    }},
    {"getbulk", {"1", "4", ".1.3.6.1.2.1.1.5.0", "A.7.0", "B.20.1.1.2"}, {
        {kEverything, "status 0 index 0; .1.3.6.1.2.1.1.6.0 = STRING: *; "
                      "A.8.0 = Counter64: 4294967298; B.20.1.1.3 = INTEGER: 3; "
                      "A.9.0 = OPAQUE: 01 02 03 ; B.20.1.2.1 = STRING: \"row 1\"; "
                      "A.20.1.1.1 = INTEGER: 1; B.20.1.2.2 = STRING: \"row 2\"; "
                      "A.20.1.1.2 = INTEGER: 2; B.20.1.2.3 = STRING: \"row 3\""},
        {kTablesOfA, "status 5 index 0; .1.3.6.1.2.1.1.5.0 = NULL; A.7.0 = NULL; B.20.1.1.2 = NULL"},
        {kAllButHidden, "status 0 index 0; .1.3.6.1.2.1.1.6.0 = STRING: *; "
                        "A.8.0 = Counter64: 4294967298; B.20.1.1.3 = INTEGER: 3; "
                        "A.9.0 = OPAQUE: 01 02 03 ; B.20.1.2.1 = STRING: \"row 1\"; "
                        "A.20.1.1.1 = INTEGER: 1; B.20.1.2.2 = STRING: \"row 2\"; "
                        "A.20.1.1.2 = INTEGER: 2; B.20.1.2.3 = STRING: \"row 3\""},
        {kOnlyB, "status 0 index 0; B.1.0 = INTEGER: -42; B.1.0 = INTEGER: -42; "
                 "B.20.1.1.3 = INTEGER: 3; B.2.0 = STRING: \"fake agent\"; "
                 "B.20.1.2.1 = STRING: \"row 1\"; B.3.0 = IpAddress: 192.0.2.7; "
                 "B.20.1.2.2 = STRING: \"row 2\"; B.4.0 = Counter32: 4000000000; "
                 "B.20.1.2.3 = STRING: \"row 3\""},
    }},
    {"getbulk", {"0", "20", "A.20"}, {
        {kEverything, "status 0 index 0; A.20.1.1.1 = INTEGER: 1; A.20.1.1.2 = INTEGER: 2; "
                      "A.20.1.1.3 = INTEGER: 3; A.20.1.2.1 = STRING: \"row 1\"; "
                      "A.20.1.2.2 = STRING: \"row 2\"; A.20.1.2.3 = STRING: \"row 3\"; "
                      "B.1.0 = INTEGER: -42; B.2.0 = STRING: \"fake agent\"; "
                      "B.3.0 = IpAddress: 192.0.2.7; B.4.0 = Counter32: 4000000000; "
                      "B.5.0 = Gauge32: 123456; B.6.0 = Timeticks: (360000) 1:00:00.00; "
                      "B.7.0 = OID: .1.3.6.1.4.1.99991.42; B.8.0 = Counter64: 4294967298; "
                      "B.9.0 = OPAQUE: 01 02 03 ; B.20.1.1.1 = INTEGER: 1; B.20.1.1.2 = INTEGER: 2; "
                      "B.20.1.1.3 = INTEGER: 3; B.20.1.2.1 = STRING: \"row 1\"; "
                      "B.20.1.2.2 = STRING: \"row 2\""},
        {kTablesOfA, "status 0 index 0; A.20.1.1.1 = INTEGER: 1; A.20.1.1.2 = INTEGER: 2; "
                     "A.20.1.1.3 = INTEGER: 3; A.20.1.2.1 = STRING: \"row 1\"; "
                     "A.20.1.2.2 = STRING: \"row 2\"; A.20.1.2.3 = STRING: \"row 3\"; "
                     "A.20.1.2.3 = endOfMibView"},
        {kAllButHidden, "status 0 index 0; A.20.1.1.1 = INTEGER: 1; A.20.1.1.2 = INTEGER: 2; "
                        "A.20.1.1.3 = INTEGER: 3; B.1.0 = INTEGER: -42; B.2.0 = STRING: \"fake agent\"; "
                        "B.3.0 = IpAddress: 192.0.2.7; B.4.0 = Counter32: 4000000000; "
                        "B.5.0 = Gauge32: 123456; B.6.0 = Timeticks: (360000) 1:00:00.00; "
                        "B.7.0 = OID: .1.3.6.1.4.1.99991.42; B.8.0 = Counter64: 4294967298; "
                        "B.9.0 = OPAQUE: 01 02 03 ; B.20.1.1.1 = INTEGER: 1; B.20.1.1.2 = INTEGER: 2; "
                        "B.20.1.1.3 = INTEGER: 3; B.20.1.2.1 = STRING: \"row 1\"; "
                        "B.20.1.2.2 = STRING: \"row 2\"; B.20.1.2.3 = STRING: \"row 3\"; "
                        ".1.3.6.1.6.3.10.2.1.1.0 = Hex-STRING: *; .1.3.6.1.6.3.10.2.1.2.0 = INTEGER: *"},
        {kOnlyB, "status 0 index 0; B.1.0 = INTEGER: -42; B.2.0 = STRING: \"fake agent\"; "
                 "B.3.0 = IpAddress: 192.0.2.7; B.4.0 = Counter32: 4000000000; "
                 "B.5.0 = Gauge32: 123456; B.6.0 = Timeticks: (360000) 1:00:00.00; "
                 "B.7.0 = OID: .1.3.6.1.4.1.99991.42; B.8.0 = Counter64: 4294967298; "
                 "B.9.0 = OPAQUE: 01 02 03 ; B.20.1.1.1 = INTEGER: 1; B.20.1.1.2 = INTEGER: 2; "
                 "B.20.1.1.3 = INTEGER: 3; B.20.1.2.1 = STRING: \"row 1\"; "
                 "B.20.1.2.2 = STRING: \"row 2\"; B.20.1.2.3 = STRING: \"row 3\"; "
                 "B.20.1.2.3 = endOfMibView"},
    }},
    {"getbulk", {"0", "0", "A.1.0"}, {
        {kEverything, "status 0 index 0"},
        {kTablesOfA, "status 0 index 0"},
        {kAllButHidden, "status 0 index 0"},
        {kOnlyB, "status 0 index 0"},
    }},
};

// Refusals are asked with one request of each kind (a time-out costs its
// wait).
bool AskedOfRefused(const Case& c) {
  static const Case* first[3] = {};
  int kind = std::string(c.request) == "get" ? 0 : std::string(c.request) == "getnext" ? 1 : 2;
  if (first[kind] == nullptr) first[kind] = &c;
  return first[kind] == &c;
}

std::string Expand(const std::string& name) {
  if (name.rfind("A", 0) == 0) return kViewA + name.substr(1);
  if (name.rfind("B", 0) == 0) return kViewB + name.substr(1);
  return name;
}

std::string Shorten(const std::string& name) {
  if (name.rfind(kViewA, 0) == 0) return "A" + name.substr(kViewA.size());
  if (name.rfind(kViewB, 0) == 0) return "B" + name.substr(kViewB.size());
  return name;
}

bool InFakeViews(const std::string& name) {
  return name.rfind(kViewA + ".", 0) == 0 || name.rfind(kViewB + ".", 0) == 0;
}

std::string ShownValue(const WalkLine& line) {
  static const std::map<std::string, std::string> kExceptions = {
      {"No Such Object available on this agent at this OID", "noSuchObject"},
      {"No Such Instance currently exists at this OID", "noSuchInstance"},
      {"No more variables left in this MIB View (It is past the end of the MIB tree)", "endOfMibView"}};
  auto exception = kExceptions.find(line.value);
  if (exception != kExceptions.end()) return exception->second;
  if (InFakeViews(line.oid)) return line.value;
  size_t colon = line.value.find(": ");
  return colon == std::string::npos ? line.value : line.value.substr(0, colon) + ": *";
}

std::string Rendered(const SnmpAnswer& answer) {
  if (!answer.answered) {
    std::string text = answer.output;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  std::ostringstream out;
  out << "status " << answer.errorStatus << " index " << answer.errorIndex;
  for (const WalkLine& line : answer.bindings) out << "; " << Shorten(line.oid) << " = " << ShownValue(line);
  return out.str();
}

// The answer to a principal that net-snmp refuses.
std::string Refused(const Principal& principal, const Case& c) {
  if (std::string(principal.refusal) != "authorizationError") return principal.refusal;
  // The request comes back as it was, with the status: a GETBULK's
  // max-repetitions stand where the error index goes.
  std::ostringstream out;
  bool bulk = std::string(c.request) == "getbulk";
  out << "status 16 index " << (bulk ? c.args[1] : "0");
  for (size_t i = bulk ? 2 : 0; i < c.args.size(); ++i) out << "; " << c.args[i] << " = NULL";
  return out.str();
}

// The variables of the fake agents (their NULL one is never shown), as
// walks print them, short.
std::vector<std::string> FakeVariables() {
  std::vector<std::string> names;
  for (const char* view : {"A", "B"})
    for (const char* suffix : {".1.0", ".2.0", ".3.0", ".4.0", ".5.0", ".6.0", ".7.0", ".8.0", ".9.0", ".20.1.1.1",
                               ".20.1.1.2", ".20.1.1.3", ".20.1.2.1", ".20.1.2.2", ".20.1.2.3"})
      names.push_back(std::string(view) + suffix);
  return names;
}

bool Sees(Sight sight, const std::string& name) {
  bool inA = name[0] == 'A';
  bool hidden = name == "A.2.0" || name.rfind("A.20.1.2.", 0) == 0;
  bool counter64 = name.size() > 2 && name.substr(1) == ".8.0";  // SNMPv1 has no Counter64
  switch (sight) {
    case kEverything: return true;
    case kTablesOfA: return inA && name.rfind("A.20.", 0) == 0;
    case kAllButHidden: return !hidden;
    case kOnlyB: return !inA;
    case kEverythingV1: return !counter64;
    case kAllButHiddenV1: return !hidden && !counter64;
    case kNothing: return false;
  }
  return false;
}

// The two ways a request can take through the service: answered directly
// where it lies wholly inside the agents' views, or every one through
// net-snmp's handler chain. Both must answer every case alike.
struct Path {
  const char* name;
  const char* directive;
};
const Path kPaths[] = {{"Direct", ""}, {"Framework", "directPath no\n"}};
// Shown by name in test listings.
void PrintTo(const Path& path, std::ostream* out) { *out << path.name; }

class AccessControlTest : public ServiceTest, public ::testing::WithParamInterface<Path> {
 protected:
  // Authentication failures are reported with traps to `traps_`.
  void StartWithAccessRules() {
    ASSERT_TRUE(traps_.started());
    std::string config = WriteTemporaryFile(
        "access.conf", std::string(kConfiguration) + "authtrapenable 1\n" + GetParam().directive);
    Start({"--config", config, "--agent", ZTQ_FAKE_AGENT_A, "--agent", ZTQ_FAKE_AGENT_B, "--trap2sink",
           traps_.address()});
  }
  void TearDown() override {
    if (!daemon_) return;
    EXPECT_EQ(daemon_->Stop(), 0) << daemon_->Log();
    // The path taken is the one asked for: the direct one answers some of
    // the requests, the other none.
    std::string log = daemon_->Log();
    bool direct = std::string(GetParam().directive).empty();
    bool someDirectly = log.find("requests answered directly: ") != std::string::npos &&
                        log.find("requests answered directly: 0,") == std::string::npos;
    EXPECT_EQ(someDirectly, direct) << log;
    EXPECT_EQ(log.find("every request takes net-snmp's handler chain") != std::string::npos, !direct) << log;
    daemon_.reset();
  }
  std::string Ask(const Principal& principal, const Case& c) {
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(Expand(arg));
    return Rendered(RequestWith(principal.options, daemon_->address(), c.request, args));
  }

  TrapReceiver traps_;
};

TEST_P(AccessControlTest, EveryPrincipalGetsItsAnswerToEveryRequest) {
  StartWithAccessRules();
  for (const Principal& principal : Principals()) {
    for (const Case& c : kCases) {
      std::string expected;
      if (principal.sight == kNothing) {
        if (!AskedOfRefused(c)) continue;
        expected = Refused(principal, c);
      } else {
        auto answer = c.answers.find(principal.sight);
        if (answer == c.answers.end()) continue;
        expected = answer->second;
      }
      std::string request = c.request;
      for (const std::string& arg : c.args) request += " " + arg;
      EXPECT_EQ(Ask(principal, c), expected) << principal.name << ": " << request;
    }
  }
}

TEST_P(AccessControlTest, WalksShowExactlyWhatEachPrincipalMaySee) {
  StartWithAccessRules();
  for (const Principal& principal : Principals()) {
    if (principal.sight == kNothing) continue;
    std::vector<std::string> expected;
    for (const std::string& name : FakeVariables())
      if (Sees(principal.sight, name)) expected.push_back(name);
    bool v1 = principal.sight == kEverythingV1 || principal.sight == kAllButHiddenV1;
    for (const char* tool : {"snmpwalk", "snmpbulkwalk"}) {
      if (v1 && std::string(tool) == "snmpbulkwalk") continue;
      std::vector<std::string> command = {tool, "-On"};
      command.insert(command.end(), principal.options.begin(), principal.options.end());
      for (const std::string& word : {std::string("-Cr4"), daemon_->address(), std::string(".1.3.6.1.4.1")})
        if (word != "-Cr4" || std::string(tool) == "snmpbulkwalk") command.push_back(word);
      CommandResult walk = RunCommand(command);
      EXPECT_EQ(walk.status, 0) << principal.name << " " << tool << ": " << walk.output;
      std::vector<std::string> seen;
      for (const WalkLine& line : ParseVarBindLines(walk.output))
        if (InFakeViews(line.oid) && line.value.rfind("No more variables", 0) != 0) seen.push_back(Shorten(line.oid));
      EXPECT_EQ(seen, expected) << principal.name << " " << tool;
    }
  }
}

// The counters of the snmp, USM and target groups that requests move.
const std::vector<std::pair<const char*, const char*>> kCounters = {
    {"snmpInPkts", ".1.3.6.1.2.1.11.1.0"},
    {"snmpOutPkts", ".1.3.6.1.2.1.11.2.0"},
    {"snmpInBadCommunityNames", ".1.3.6.1.2.1.11.4.0"},
    {"snmpInBadCommunityUses", ".1.3.6.1.2.1.11.5.0"},
    {"snmpInASNParseErrs", ".1.3.6.1.2.1.11.6.0"},
    {"snmpInTotalReqVars", ".1.3.6.1.2.1.11.13.0"},
    {"snmpInGetRequests", ".1.3.6.1.2.1.11.15.0"},
    {"snmpInGetNexts", ".1.3.6.1.2.1.11.16.0"},
    {"snmpOutTooBigs", ".1.3.6.1.2.1.11.20.0"},
    {"snmpOutNoSuchNames", ".1.3.6.1.2.1.11.21.0"},
    {"snmpOutGenErrs", ".1.3.6.1.2.1.11.24.0"},
    {"snmpOutGetResponses", ".1.3.6.1.2.1.11.28.0"},
    {"snmpSilentDrops", ".1.3.6.1.2.1.11.31.0"},
    {"snmpUnknownSecurityModels", ".1.3.6.1.6.3.11.2.1.1.0"},
    {"usmStatsUnknownUserNames", ".1.3.6.1.6.3.15.1.1.3.0"},
    {"usmStatsWrongDigests", ".1.3.6.1.6.3.15.1.1.5.0"},
    {"snmpUnknownPDUHandlers", ".1.3.6.1.6.3.11.2.1.3.0"},
    {"snmpUnknownContexts", ".1.3.6.1.6.3.12.1.5.0"},
};

std::map<std::string, long> ReadCounters(const SnmpDaemon& daemon) {
  std::vector<std::string> names;
  for (const auto& counter : kCounters) names.push_back(counter.second);
  SnmpAnswer answer = RequestWith({"-v2c", "-c", "public", "-r", "0", "-t", "5"}, daemon.address(), "get", names);
  std::map<std::string, long> values;
  for (const auto& counter : kCounters) {
    for (const WalkLine& line : answer.bindings) {
      size_t colon = line.value.find(": ");
      if (line.oid == counter.second && colon != std::string::npos)
        values[counter.first] = std::stol(line.value.substr(colon + 2));
    }
  }
  return values;
}

TEST_P(AccessControlTest, RequestsMoveTheCountersNetSnmpKeeps) {
  StartWithAccessRules();
  std::map<std::string, long> before = ReadCounters(*daemon_);
  ASSERT_EQ(before.size(), kCounters.size());
  struct Step {
    std::vector<std::string> options;
    const char* request;
    std::vector<std::string> args;
  };
  const std::vector<std::string> publicV2 = {"-v2c", "-c", "public"};
  const std::vector<Step> steps = {
      {publicV2, "get", {"A.1.0"}},
      {publicV2, "get", {"A.1.0", "B.2.0", "A.20.1.1.1"}},
      {publicV2, "getnext", {"A.1.0", "B.1.0"}},
      {publicV2, "getbulk", {"0", "10", "A.1.0"}},
      {publicV2, "getbulk", {"0", "20", "A.20"}},
      {publicV2, "get", {"A.30.0"}},
      {publicV2, "get", {"A.99.0"}},
      {{"-v1", "-c", "public"}, "get", {"A.99.0"}},
      {{"-v2c", "-c", "nosuch"}, "get", {"A.1.0"}},
      {{"-v2c", "-c", "hiding"}, "get", {"A.2.0"}},
      {{"-v2c", "-c", "hiding"}, "getnext", {"A.1.0"}},
      {kPrivUser, "get", {"A.1.0"}},
      {{"-v3", "-u", "privuser", "-l", "authNoPriv", "-a", "SHA", "-A", "auth-secret-2"}, "get", {"A.1.0"}},
      {{"-v3", "-u", "authuser", "-l", "authNoPriv", "-a", "SHA", "-A", "wrong-secret"}, "get", {"A.1.0"}},
      {{"-v3", "-u", "nobody", "-l", "noAuthNoPriv"}, "get", {"A.1.0"}},
      {Joined(kPrivUser, {"-n", "nosuchcontext", "-t", "0.5"}), "get", {"A.1.0"}},
  };
  for (const Step& step : steps) {
    // A step's own time-out comes last and holds.
    std::vector<std::string> options = Joined({"-r", "0", "-t", "2"}, step.options);
    std::vector<std::string> args;
    for (const std::string& arg : step.args) args.push_back(Expand(arg));
    RequestWith(options, daemon_->address(), step.request, args);
  }
  std::map<std::string, long> after = ReadCounters(*daemon_);
  ASSERT_EQ(after.size(), kCounters.size());
  // The steps, and the two reads: the one before counts its answer (its 18
  // bindings), the one after its request (the discovery of each SNMPv3
  // request is a packet of its own; a report is no response; the three
  // traps below are sent packets; an unknown context gets no answer).
  const std::map<std::string, long> moved = {
      {"snmpInPkts", 22},         {"snmpOutPkts", 16},          {"snmpInBadCommunityNames", 1},
      {"snmpInBadCommunityUses", 2}, {"snmpInASNParseErrs", 0},  {"snmpInTotalReqVars", 58},
      {"snmpInGetRequests", 8},   {"snmpInGetNexts", 2},        {"snmpOutTooBigs", 0},
      {"snmpOutNoSuchNames", 1},  {"snmpOutGenErrs", 1},        {"snmpOutGetResponses", 12},
      {"snmpSilentDrops", 0},     {"snmpUnknownSecurityModels", 0}, {"usmStatsUnknownUserNames", 1},
      {"usmStatsWrongDigests", 1}, {"snmpUnknownPDUHandlers", 0}, {"snmpUnknownContexts", 1},
  };
  for (const auto& counter : kCounters)
    EXPECT_EQ(after[counter.first] - before[counter.first], moved.at(counter.first)) << counter.first;
  // One authenticationFailure trap each for the wrong community, the user
  // below its level and the wrong key.
  const std::string kAuthenticationFailure = ".1.3.6.1.6.3.1.1.4.1.0 = OID: .1.3.6.1.6.3.1.1.5.5";
  EXPECT_TRUE(traps_.WaitFor(kAuthenticationFailure, 3)) << traps_.Log();
  EXPECT_EQ(Occurrences(traps_.Log(), kAuthenticationFailure), 3) << traps_.Log();
}

// The limits net-snmp puts on a GETBULK hold on both paths: at most
// maxGetbulkRepeats repetitions, at most maxGetbulkResponses bindings.
TEST_P(AccessControlTest, GetBulkLimitsHoldOnEveryPath) {
  std::string config = WriteTemporaryFile("limits.conf", std::string("rocommunity public 127.0.0.1\n"
                                                                     "maxGetbulkRepeats 4\n"
                                                                     "maxGetbulkResponses 6\n") +
                                                             GetParam().directive);
  Start({"--config", config, "--agent", ZTQ_FAKE_AGENT_A, "--agent", ZTQ_FAKE_AGENT_B});
  struct Bulk {
    std::vector<std::string> args;
    std::string answer;
  } bulks[] = {
      {{"0", "10", "A.1.0"},
       "status 0 index 0; A.2.0 = STRING: \"fake agent\"; A.3.0 = IpAddress: 192.0.2.7; "
       "A.4.0 = Counter32: 4000000000; A.5.0 = Gauge32: 123456"},
      {{"0", "10", "A.1.0", "B.1.0"},
       "status 0 index 0; A.2.0 = STRING: \"fake agent\"; B.2.0 = STRING: \"fake agent\"; "
       "A.3.0 = IpAddress: 192.0.2.7; B.3.0 = IpAddress: 192.0.2.7; A.4.0 = Counter32: 4000000000; "
       "B.4.0 = Counter32: 4000000000"},
      {{"5", "10", "A.1.0", "B.1.0"},
       "status 0 index 0; A.2.0 = STRING: \"fake agent\"; B.2.0 = STRING: \"fake agent\""},
  };
  for (const Bulk& bulk : bulks) {
    std::vector<std::string> args;
    for (const std::string& arg : bulk.args) args.push_back(Expand(arg));
    SnmpAnswer answer =
        RequestWith({"-v2c", "-c", "public", "-r", "1", "-t", "3"}, daemon_->address(), "getbulk", args);
    EXPECT_EQ(Rendered(answer), bulk.answer) << answer.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, AccessControlTest, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<Path>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ztq::test
