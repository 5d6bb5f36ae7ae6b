// Every MibHandler of the providers, for the variable table.
#pragma once

#include "providers/hardware/keyed_tables.h"
#include "providers/hardware/numbered_tables.h"
#include "providers/hardware/scsi.h"
#include "providers/hardware/status_records.h"
#include "providers/hardware/trees.h"
#include "providers/system/clients.h"
#include "providers/system/drives.h"
#include "providers/system/scalars.h"
