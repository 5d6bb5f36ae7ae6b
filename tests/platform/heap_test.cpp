#include <gtest/gtest.h>

#include <cstring>

#include "platform/test_control.h"
#include "platform/win32.h"

TEST(Heap, ZeroInitAndReallocKeepsContentAndZeroFillsGrowth) {
  auto* block = static_cast<unsigned char*>(GlobalAlloc(GMEM_ZEROINIT, 8));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], 0);
  std::memcpy(block, "abcdefgh", 8);
  // GMEM_MOVEABLE lets the block change address, so only the returned pointer is used from here
  // on. Bytes 8 to 4095 are new and must read as zero.
  auto* grown = static_cast<unsigned char*>(GlobalReAlloc(block, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(std::memcmp(grown, "abcdefgh", 8), 0);
  for (int i = 8; i < 4096; ++i) ASSERT_EQ(grown[i], 0) << i;
  EXPECT_EQ(GlobalSize(grown), 4096u);
  EXPECT_EQ(GlobalFree(grown), nullptr);
}

TEST(Heap, FixedBlockDoesNotMoveToGrow) {
  void* block = GlobalAlloc(GPTR, 16);
  // Growing from 16 to 32 without GMEM_MOVEABLE is refused, and the old block stays valid: the
  // shrink to 8 below still returns the same address.
  EXPECT_EQ(GlobalReAlloc(block, 32, GMEM_ZEROINIT), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(GlobalReAlloc(block, 8, 0), block);
  GlobalFree(block);
}

TEST(Heap, ForcedFailuresAndLiveCount) {
  long before = ZtqTestLiveAllocations();
  // Lets one allocation through, then fails two: first succeeds, the LocalAlloc and GlobalAlloc
  // after it return null, and the fourth request works again.
  ZtqTestFailAllocations(1, 2);
  void* first = GlobalAlloc(GPTR, 4);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(LocalAlloc(LPTR, 4), nullptr);
  EXPECT_EQ(GlobalAlloc(GPTR, 4), nullptr);
  void* after = GlobalAlloc(GPTR, 0);  // a zero-byte block is a real block
  EXPECT_NE(after, nullptr);
  // Only first and after are counted; the two refused requests add nothing.
  EXPECT_EQ(ZtqTestLiveAllocations(), before + 2);
  GlobalFree(first);
  LocalFree(after);
  EXPECT_EQ(ZtqTestLiveAllocations(), before);
  ZtqTestFailAllocations(0, 0);
}
