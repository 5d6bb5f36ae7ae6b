#include "platform/registry/registry_admin.h"

#include "platform/registry/registry_store.h"

namespace ztq::platform {
namespace {

using registry::Database;

std::shared_ptr<Database>& OpenTransaction() {
  static auto* db = new std::shared_ptr<Database>();
  return *db;
}

}  // namespace

LSTATUS BeginRegistryTransaction(bool forWriting) {
  std::lock_guard<std::mutex> guard(registry::RegistryLock());
  if (OpenTransaction() != nullptr) return ERROR_BUSY;
  LSTATUS status = ERROR_SUCCESS;
  std::shared_ptr<Database> db = registry::CurrentDatabase(&status);
  if (db == nullptr) return status;
  db->EndHeldRead();
  status = db->Execute(forWriting ? "BEGIN IMMEDIATE" : "BEGIN");
  if (status == ERROR_SUCCESS) OpenTransaction() = db;
  return status;
}

LSTATUS CommitRegistryTransaction() {
  std::lock_guard<std::mutex> guard(registry::RegistryLock());
  std::shared_ptr<Database> db = OpenTransaction();
  if (db == nullptr) return ERROR_INVALID_FUNCTION;
  db->EndHeldRead();
  LSTATUS status = db->Execute("COMMIT");
  if (status != ERROR_SUCCESS) db->Execute("ROLLBACK");
  OpenTransaction().reset();
  return status;
}

void RollbackRegistryTransaction() {
  std::lock_guard<std::mutex> guard(registry::RegistryLock());
  std::shared_ptr<Database> db = OpenTransaction();
  if (db == nullptr) return;
  db->EndHeldRead();
  db->Execute("ROLLBACK");
  OpenTransaction().reset();
}

}  // namespace ztq::platform
