// Copies a registry database over another through SQLite's backup interface,
// as the sqlite3 shell's .backup and .restore do: in one write transaction of
// the destination, seen by every connection to it.
#pragma once

#include <string>

namespace ztq::test {

bool CopyDatabase(const std::string& from, const std::string& to);

}  // namespace ztq::test
