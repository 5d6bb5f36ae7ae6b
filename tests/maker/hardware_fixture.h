// A fresh machine per test: its own prefix, a profile written into it, and
// both stand-ins told to read it again.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "maker/test_control.h"
#include "maker/ztqhci.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {

class HardwareTest : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("ZTQ_HARDWARE");
    ZtqTestReloadHardware();
  }
  void TearDown() override {
    unsetenv("ZTQ_HARDWARE");
    ZtqTestReloadHardware();
  }
  // Writes the profile into the prefix and makes the stand-ins read it.
  void UseProfile(const std::string& json) {
    prefix_.WriteFile("hardware.json", json);
    ZtqTestReloadHardware();
  }
  std::string ProfileFile() const { return prefix_.path() + "/hardware.json"; }

  TestPrefix prefix_;
};

// The result of one read: its status and the output bytes.
struct ReadResult {
  int status;
  std::vector<uint8_t> bytes;
};

// Reads through the stand-in with the key in a heap block of exactly its
// size (so that reading past it is caught) and an output prefilled with 0xCC.
inline ReadResult ReadHardware(int recordId, int offset, int length, const std::vector<uint8_t>& key = {}) {
  std::unique_ptr<uint8_t[]> keyBlock;
  if (!key.empty()) {
    keyBlock.reset(new uint8_t[key.size()]);
    std::copy(key.begin(), key.end(), keyBlock.get());
  }
  std::vector<uint8_t> out(static_cast<size_t>(length > 0 ? length : 0), 0xCC);
  int status = ZTQReadRecord(0, recordId, offset, length, keyBlock.get(), out.empty() ? nullptr : out.data());
  return {status, out};
}

// The 4 little-endian bytes of a 32-bit number, as a key or an expected value.
inline std::vector<uint8_t> Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

}  // namespace ztq::test
