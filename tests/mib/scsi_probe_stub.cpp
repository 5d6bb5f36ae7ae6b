/*
 * Answers record 21 with scsiProbeStatus and logs the call; other records get kHciNoInstance and
 * leave no log entry.
 */
#include "tests/mib/scsi_probe_stub.h"

#include "maker/ztqhci.h"

std::vector<ProbeCall> probeCalls;

extern "C" int ZTQReadRecord(DWORD, int recordId, int offset, int length, const void* key, void* output) {
  if (recordId != 21) return kHciNoInstance;
  // A null key is logged as -1, which no byte equals.
  probeCalls.push_back({recordId, offset, length, key != nullptr ? *static_cast<const BYTE*>(key) : -1});
  if (scsiProbeStatus == 0 && length > 0) *static_cast<BYTE*>(output) = 1;
  return scsiProbeStatus;
}
