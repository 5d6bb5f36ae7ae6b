// The start tables the preparation builds, written as the identifiers of the
// entries they point at.
#pragma once

#include <string>
#include <vector>

#include "tests/mib/dispatch_fixture.h"

namespace ztq::test {

// Turns a start table of entry positions into identifiers, for comparison with the lists below.
// Each position must be below mibVariableCount.
inline std::vector<std::string> Starts(const WORD* table, int count) {
  std::vector<std::string> oids;
  for (int i = 0; i < count; ++i) oids.push_back(EntryOid(mibVariables[table[i]]));
  return oids;
}

// Slot k stands for 1.2.k. Where no such entry exists the slot takes the next one, so slot 4
// repeats the 1.2.5 start of slot 5.
inline const std::vector<std::string> kGroup1Starts = {
    "1.2.1.4.2.1.1.0", "1.2.1.4.2.1.1.0", "1.2.2.1.1.1",  "1.2.3.1.0",    "1.2.5.1.1.1",
    "1.2.5.1.1.1",     "1.2.6.1.0",       "1.2.7.1.0",    "1.2.8.1",      "1.2.9.1.1.1",
    "1.2.10.1.1.1",    "1.2.11.1.1.1",    "1.2.12.1.1.1", "1.2.13.1.1.1", "1.2.14.1.1.1"};

// Same rule under 2.2: slot 9 holds the start of 2.2.10.
inline const std::vector<std::string> kGroup2Starts = {
    "2.2.1.4.2.1.1.0", "2.2.1.4.2.1.1.0", "2.2.2.1.0", "2.2.3.1.0",  "2.2.4.1.0",  "2.2.5.3.1.1.0.0",
    "2.2.7.1",         "2.2.7.1",         "2.2.8.1.0", "2.2.10.1.0", "2.2.10.1.0", "2.2.11.1.0"};

}  // namespace ztq::test
