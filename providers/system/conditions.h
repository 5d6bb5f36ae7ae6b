// Revision and condition of the MIB groups, made from the condition roll-ups
// of the hardware records (providers/hardware/record_conditions.h), and the
// GroupStatusBlock served as "Overall".
#pragma once

#include "mib/variable.h"

// The value of a kind-3 variable ("Major", "Minor", "Condition"); "Overall"
// and "ztqHoGuid" fill the value buffer and the result carries nothing.
signed char GroupStatusValue(MibVariable* variable, BYTE* valueBuffer);

// The condition of a group or record by sourceId (2 for anything unlisted).
signed char GroupCondition(INT sourceId);
// The minor revision by sourceId.
signed char GroupMinorRevision(INT sourceId);

// Group 2's condition: the worst of records 6 and 35 and the status records.
signed char Group2Condition();

// Updates the conditions in GroupStatusBlock and copies its 60 bytes to the
// value buffer.
void FillOverallStatus(BYTE* valueBuffer);
