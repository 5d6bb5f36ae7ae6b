// Requests through the dispatcher, as the service makes them, with the
// answer's status, name and value.
#pragma once

#include <string>
#include <vector>

#include "mib/variable.h"

namespace ztq::test {

struct Answer {
  UINT status = 0;
  std::string name;  // below the enterprise root
  BYTE type = 0;
  AsnInteger32 number = 0;
  std::vector<BYTE> bytes;  // string values
  std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
};

// One GET or GETNEXT of the name below E.
Answer Query(const std::string& below, UINT request);
// The names a walk of GETNEXTs from `below` answers while they stay below
// `within`, at most `limit` of them.
std::vector<std::string> Walk(const std::string& below, const std::string& within, int limit = 100);

}  // namespace ztq::test
