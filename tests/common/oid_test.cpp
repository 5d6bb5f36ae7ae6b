// OidCopy and OidAppend: global-heap identifiers, the length limit and the
// last-error codes.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "common/util.h"
#include "platform/core/test_control.h"

namespace {

// An identifier whose ids live on the global heap, released at the end.
struct HeapOid {
  AsnObjectIdentifier oid{0, nullptr};
  HeapOid() = default;
  // Fills the block with consecutive ids: HeapOid(5, 10) holds 10 to 14. The block is one byte
  // longer than the ids, so the requested size is not zero even for length 0.
  explicit HeapOid(UINT length, UINT first = 1) {
    oid.idLength = length;
    oid.ids = static_cast<UINT*>(GlobalAlloc(GPTR, length * sizeof(UINT) + 1));
    std::iota(oid.ids, oid.ids + length, first);
  }
  // Frees whatever block oid.ids points to at the end, so one that OidCopy or OidAppend put there
  // is released too.
  ~HeapOid() { GlobalFree(oid.ids); }
  std::vector<UINT> ids() const { return std::vector<UINT>(oid.ids, oid.ids + oid.idLength); }
};

class OidTest : public ::testing::Test {
 protected:
  // Ends simulated allocation failures even when a failed ASSERT leaves the test early, so they
  // cannot reach the next test.
  void TearDown() override { ZtqTestFailAllocations(0, 0); }
};

TEST_F(OidTest, CopyMakesAnIndependentHeapBlock) {
  HeapOid source(5, 10);
  HeapOid destination;
  ASSERT_EQ(OidCopy(&destination.oid, &source.oid), 1);
  EXPECT_EQ(destination.ids(), (std::vector<UINT>{10, 11, 12, 13, 14}));
  EXPECT_NE(destination.oid.ids, source.oid.ids);
  EXPECT_EQ(GlobalSize(destination.oid.ids), 5 * sizeof(UINT));
}

TEST_F(OidTest, CopyOfAnEmptyIdentifier) {
  AsnObjectIdentifier empty{0, nullptr};
  HeapOid destination;
  ASSERT_EQ(OidCopy(&destination.oid, &empty), 1);
  EXPECT_EQ(destination.oid.idLength, 0u);
}

TEST_F(OidTest, CopyWithoutMemoryLeavesTheDestination) {
  HeapOid source(3);
  // A stack array in a plain AsnObjectIdentifier, not a HeapOid, whose destructor would pass it to
  // GlobalFree. After the failed copy both pointer and length must be as before.
  UINT kept[2] = {7, 8};
  AsnObjectIdentifier destination{2, kept};
  ZtqTestFailAllocations(0, 1);
  SetLastError(0);
  EXPECT_EQ(OidCopy(&destination, &source.oid), 0);
  EXPECT_EQ(GetLastError(), 1u);
  EXPECT_EQ(destination.ids, kept);
  EXPECT_EQ(destination.idLength, 2u);
}

TEST_F(OidTest, AppendGrowsTheBlock) {
  HeapOid destination(3, 1);
  HeapOid source(2, 100);
  ASSERT_EQ(OidAppend(&destination.oid, &source.oid), 1);
  EXPECT_EQ(destination.ids(), (std::vector<UINT>{1, 2, 3, 100, 101}));
  // At least, not exactly: an append may leave the block larger than the ids need, whereas the
  // copy test demands the exact size.
  EXPECT_GE(GlobalSize(destination.oid.ids), 5 * sizeof(UINT));
}

TEST_F(OidTest, AppendToADestinationWithoutABlockCreatesOne) {
  HeapOid destination;
  HeapOid source(4, 7);
  ASSERT_EQ(OidAppend(&destination.oid, &source.oid), 1);
  ASSERT_NE(destination.oid.ids, nullptr);
  EXPECT_EQ(destination.ids(), (std::vector<UINT>{7, 8, 9, 10}));
}

TEST_F(OidTest, AppendOfNothing) {
  HeapOid destination(2);
  AsnObjectIdentifier empty{0, nullptr};
  ASSERT_EQ(OidAppend(&destination.oid, &empty), 1);
  EXPECT_EQ(destination.ids(), (std::vector<UINT>{1, 2}));
}

TEST_F(OidTest, AppendUpToTheLengthLimit) {
  HeapOid destination(32000);
  HeapOid source(512, 5);
  ASSERT_EQ(OidAppend(&destination.oid, &source.oid), 1);
  EXPECT_EQ(destination.oid.idLength, 32512u);
  // The source's ids run from 5 to 516 (5 + 511) and land at indexes 32000 to 32511; the total of
  // 32000 + 512 is still accepted.
  EXPECT_EQ(destination.oid.ids[32000], 5u);
  EXPECT_EQ(destination.oid.ids[32511], 516u);
}

TEST_F(OidTest, AppendPastTheLengthLimitIsRefused) {
  HeapOid destination(32000);
  // One id more than in the test above: 32000 + 513 = 32513 is refused, and the destination must
  // keep its block, length and contents.
  HeapOid source(513);
  UINT* before = destination.oid.ids;
  SetLastError(0);
  EXPECT_EQ(OidAppend(&destination.oid, &source.oid), 0);
  EXPECT_EQ(GetLastError(), 12u);
  EXPECT_EQ(destination.oid.ids, before);
  EXPECT_EQ(destination.oid.idLength, 32000u);
  EXPECT_EQ(destination.oid.ids[31999], 32000u);
}

TEST_F(OidTest, LengthsWhoseSumWrapsAreRefused) {
  HeapOid destination(2);
  UINT one = 1;
  // In 32 bits 2 + 0xFFFFFFFF wraps to 1, so a check of the sum alone would let this length
  // through.
  AsnObjectIdentifier huge{0xFFFFFFFFu, &one};  // never read: refused by its length
  SetLastError(0);
  EXPECT_EQ(OidAppend(&destination.oid, &huge), 0);
  EXPECT_EQ(GetLastError(), 12u);
  EXPECT_EQ(destination.oid.idLength, 2u);
}

TEST_F(OidTest, AppendWithoutMemoryKeepsTheOldBlockAndLength) {
  HeapOid source(2, 50);
  HeapOid grown(2, 1);  // resized in place or moved: neither may happen
  HeapOid empty;        // a new block: not obtained
  for (HeapOid* destination : {&grown, &empty}) {
    UINT* before = destination->oid.ids;
    UINT length = destination->oid.idLength;
    // Switched on only after the identifiers have their blocks and off again right after the call,
    // so the failure meets OidAppend's own request and is set afresh for each destination.
    ZtqTestFailAllocations(0, 1);
    SetLastError(0);
    EXPECT_EQ(OidAppend(&destination->oid, &source.oid), 0);
    ZtqTestFailAllocations(0, 0);
    EXPECT_EQ(GetLastError(), 1u);
    EXPECT_EQ(destination->oid.ids, before);
    EXPECT_EQ(destination->oid.idLength, length);
  }
  EXPECT_EQ(grown.ids(), (std::vector<UINT>{1, 2}));
}

}  // namespace
