// Revision and condition of the MIB groups, the condition roll-ups over the
// hardware records, and the GroupStatusBlock served as "Overall".
#pragma once

#include "mib/variable.h"

// The value of a kind-3 variable ("Major", "Minor", "Condition"); "Overall"
// and "ztqHoGuid" fill the value buffer and the result carries nothing.
signed char GroupStatusValue(MibVariable* variable, BYTE* valueBuffer);

// The condition of a group or record by sourceId (2 for anything unlisted).
signed char GroupCondition(INT sourceId);
// The minor revision by sourceId.
signed char GroupMinorRevision(INT sourceId);

// The roll-ups. Conditions are compared as signed bytes; a larger one is worse.
signed char Record6RollUp();      // "Q": present instances of record 6; 4 is reported as 3
signed char Record19Condition();  // one read of record 19
signed char Record21RollUp();     // every instance of record 21
signed char Record35RollUp();     // instances 0 to 4 of record 35
signed char Record5RollUp();      // InstanceCondition5 of instances 0 to 3
signed char Group2Condition();    // record 6, the status records, record 35

// Updates the conditions in GroupStatusBlock and copies its 60 bytes to the
// value buffer.
void FillOverallStatus(BYTE* valueBuffer);
