// A hardware read call defined in the test executable, which the dispatcher's
// SCSI probe reaches in place of the stand-in library's.
#pragma once

#include <vector>

struct ProbeCall {
  int recordId;
  int offset;
  int length;
  int keyByte;
};

extern std::vector<ProbeCall> probeCalls;
// The status record 21 answers: 0 (SCSI present) or 10 (absent).
extern const int scsiProbeStatus;
