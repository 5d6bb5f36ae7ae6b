/*
 * Makes the probe stub answer record 21 with status 0.
 */
#include "tests/mib/scsi_probe_stub.h"

const int scsiProbeStatus = 0;
