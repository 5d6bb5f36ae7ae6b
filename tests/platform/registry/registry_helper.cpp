// Another process on the test's machine (prefix) that reads and writes its
// registry: one command a line on standard input, one answer line each.
//   key PATH            create or open HKLM\PATH as the current key
//   set NAME TEXT       write a REG_SZ value of the current key
//   set-many NAME N     write NAME N times, "0" to N-1, one commit each
//   delete-value NAME   delete-key PATH (below HKLM)
//   read PATH NAME      open, read and close, as the agent reads a value
//   checkpoint          copy the log into the database and empty it, so that
//                       the next commit starts the log again
//   crash POINT         the next commit kills this process at POINT
//                       (fault_vfs.h: before-publish, mid-publish, after-publish)
//   quit
// Answers: "ok STATUS" / "fail STATUS" (a Win32 or SQLite result), the text
// read or "(no key STATUS)" / "(status STATUS)".
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/win32.h"
#include "tests/platform/registry/fault_vfs.h"
#include "tests/platform/registry/registry_read.h"

namespace {

std::string Answer(LSTATUS status) { return (status == ERROR_SUCCESS ? "ok " : "fail ") + std::to_string(status); }

LSTATUS SetText(HKEY key, const std::string& name, const std::string& text) {
  return RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1));
}

// A checkpoint of the prefix's registry.db through a connection of its own.
std::string Checkpoint() {
  const char* prefix = std::getenv("ZTQ_PREFIX");
  if (prefix == nullptr) return "fail no-prefix";
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2((std::string(prefix) + "/registry.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    // A connection that has not read the database yet does not know it is in
    // WAL mode, and its checkpoint would do nothing.
    rc = sqlite3_exec(db, "SELECT count(*) FROM registry_keys", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }
  sqlite3_close(db);
  return (rc == SQLITE_OK ? "ok " : "fail ") + std::to_string(rc);
}

}  // namespace

int main() {
  ztq::test::InstallFaultVfs();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  HKEY key = nullptr;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command, name, text;
    words >> command;
    std::string answer;
    if (command == "key") {
      words >> name;
      if (key != nullptr) RegCloseKey(key);
      key = nullptr;
      answer = Answer(RegCreateKeyExA(HKEY_LOCAL_MACHINE, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                      nullptr));
    } else if (command == "set") {
      words >> name >> text;
      answer = Answer(SetText(key, name, text));
    } else if (command == "set-many") {
      int count = 0;
      words >> name >> count;
      LSTATUS status = ERROR_SUCCESS;
      for (int i = 0; i < count && status == ERROR_SUCCESS; ++i) status = SetText(key, name, std::to_string(i));
      answer = Answer(status);
    } else if (command == "delete-value") {
      words >> name;
      answer = Answer(RegDeleteValueA(key, name.c_str()));
    } else if (command == "delete-key") {
      words >> name;
      answer = Answer(RegDeleteKeyA(HKEY_LOCAL_MACHINE, name.c_str()));
    } else if (command == "read") {
      words >> name >> text;
      answer = ztq::test::ReadRegistryText(name, text);
    } else if (command == "checkpoint") {
      answer = Checkpoint();
    } else if (command == "crash") {
      words >> name;
      ztq::test::CrashPoint point;
      answer = ztq::test::ParseCrashPoint(name, &point) ? "ok 0" : "fail unknown-point";
      if (answer == "ok 0") ztq::test::ArmCrash(point);
    } else if (command == "quit") {
      return 0;
    } else {
      answer = "unknown " + command;
    }
    std::printf("%s\n", answer.c_str());
  }
  return 0;
}
