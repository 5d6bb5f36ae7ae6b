// The first condition lookup of a process reads the record, even for instance
// 0 within the first minute after system start (a cache that starts out as
// "instance 0 read at second 0" would answer an all-zero record instead).
// A binary of its own, so that no earlier lookup has filled the cache.
#include "maker/test_control.h"
#include "platform/core/test_control.h"
#include "providers/hardware/status_records.h"
#include "tests/providers/hardware/tables_fixture.h"

namespace ztq::test {
namespace {

TEST_F(HardwareTablesTest, FirstLookupAfterProcessStartReads) {
  ZtqTestSetTickCount(TRUE, 5000);
  profile.Byte(kStatusRecord, 0).U8(471, 2);
  Install();
  long before = ZtqTestHciReadCount();
  EXPECT_EQ(SingleStatusCondition(0), 4);
  EXPECT_EQ(ZtqTestHciReadCount() - before, 1);
  ZtqTestSetTickCount(FALSE, 0);
}

}  // namespace
}  // namespace ztq::test
