// Administration of the registry beyond the Win32 calls, for the tools
// (ztq-reg): grouping many registry calls into one transaction.
#pragma once

#include "platform/core/win32_types.h"

namespace ztq::platform {

// Opens a write transaction on the current prefix's registry: the registry
// calls that follow, up to the commit or rollback, take effect together or
// not at all, and other processes see none of them before the commit (they
// wait for the write lock meanwhile). The transaction belongs to the
// process's connection, so it suits a single-threaded tool; it does not nest.
// A transaction not for writing takes no write lock and sees one consistent
// picture of the registry (for reading a whole tree); end it with a rollback.
LSTATUS BeginRegistryTransaction(bool forWriting = true);
LSTATUS CommitRegistryTransaction();
void RollbackRegistryTransaction();

}  // namespace ztq::platform
