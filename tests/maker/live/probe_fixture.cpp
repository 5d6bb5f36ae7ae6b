#include "tests/maker/live/probe_fixture.h"

#include "maker/profile.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {

std::string FixtureRoot(const std::string& name) { return SourceDir() + "/tests/maker/live/fixtures/" + name; }

ProbedMachine ProbeFixture(const std::string& root) {
  ProbedMachine probed;
  probed.probe = maker::ProbeLiveMachine(root);
  std::string error;
  probed.machine = maker::ReadProfile(probed.probe.profile, "probe of " + root, &error);
  EXPECT_NE(probed.machine, nullptr) << error << "\n" << probed.probe.profile;
  // After a refused profile an empty machine takes its place, so callers can still dereference the
  // pointer.
  if (probed.machine == nullptr) probed.machine = std::make_unique<maker::Machine>();
  return probed;
}

std::string Read::Text() const {
  std::string text(bytes.begin(), bytes.end());
  return text.substr(0, text.find('\0'));
}

uint32_t Read::Number() const {
  uint32_t value = 0;
  for (size_t i = 0; i < bytes.size() && i < 4; ++i) value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return value;
}

Read ReadRecord(const maker::Machine& machine, int record, int offset, int length, const std::vector<uint8_t>& key) {
  Read read;
  // The 0xCC fill keeps a byte the read never wrote from passing for zero.
  read.bytes.assign(static_cast<size_t>(length), 0xCC);
  read.status = machine.Read(record, offset, length, key.empty() ? nullptr : key.data(),
                             read.bytes.empty() ? nullptr : read.bytes.data());
  return read;
}

bool Noted(const maker::LiveProbe& probe, const std::string& text) {
  for (const std::string& note : probe.notes)
    if (note.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace ztq::test
