// The bound on one GETBULK's work, on net-snmp's own directives:
// "maxGetbulkResponses" (the bindings of one answer; net-snmp's default,
// 100, when unset or 0) and "maxGetbulkRepeats" (the repetitions; net-snmp's
// default, none beyond the first limit). net-snmp takes -1 for "unlimited"
// and sets aside room for every binding asked for before it answers: one
// GETBULK of max-repetitions 2^31-1 would have it reserve gigabytes. No
// answer can carry more bindings than fit in the largest message, at least
// 8 bytes each, so "unlimited" and anything larger are taken as that many:
// kMostGetbulkResponses, with a line in the log.
#pragma once

namespace ztq::host {

constexpr long kMostGetbulkResponses = 65535 / 8;

// After the configuration is read (init_snmp): bounds both directives'
// values as above. Returns the bound on the bindings of one answer.
long BoundGetbulkWork();

}  // namespace ztq::host
