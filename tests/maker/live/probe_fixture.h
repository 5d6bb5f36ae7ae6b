// Probing the fixture machines of tests/maker/live/fixtures, and reading back
// what the stand-in hardware library answers for the probed profile.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "maker/live/live_probe.h"
#include "maker/machine.h"

namespace ztq::test {

// The fixture tree of that name.
std::string FixtureRoot(const std::string& name);

// The probe of a fixture, and the machine its profile makes (the test fails
// when the profile is refused).
struct ProbedMachine {
  maker::LiveProbe probe;
  std::unique_ptr<maker::Machine> machine;
};
ProbedMachine ProbeFixture(const std::string& root);

// Whether one of the probe's notes contains `text`.
bool Noted(const maker::LiveProbe& probe, const std::string& text);

struct Read {
  int status;
  std::vector<uint8_t> bytes;
  // The bytes up to the first zero byte.
  std::string Text() const;
  uint32_t Number() const;  // little-endian, of the bytes read
};
// One read of the machine, with a key of the record's form.
Read ReadRecord(const maker::Machine& machine, int record, int offset, int length,
                const std::vector<uint8_t>& key = {});
inline std::vector<uint8_t> Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

}  // namespace ztq::test
