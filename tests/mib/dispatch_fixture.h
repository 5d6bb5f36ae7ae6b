// Each test sees the table as the first query left it (prepared once per
// process), with the stand-in handler in every entry; the table is restored
// afterwards.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "mib/dispatch.h"
#include "mib/dispatch_internal.h"
#include "tests/mib/mib_test_support.h"
#include "tests/mib/scsi_probe_stub.h"

namespace ztq::test {

// Runs the one-time preparation with a GETNEXT beyond the view (no handler call).
inline void EnsurePrepared() {
  Binding beyond({15});
  DispatchVarBind(beyond.get(), kRequestGetNext);
}

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsurePrepared();
    saved_.assign(mibVariables, mibVariables + mibVariableCount);
    InstallStandInHandlers();
    handlerCalls.clear();
  }
  void TearDown() override {
    std::copy(saved_.begin(), saved_.end(), mibVariables);
    handlerCalls.clear();
  }

  static std::string Entry(int position) { return EntryOid(mibVariables[position]); }

 private:
  std::vector<MibVariable> saved_;
};

}  // namespace ztq::test
