#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/core/test_control.h"
#include "platform/win32.h"

TEST(Heap, ZeroInitAndReallocKeepsContentAndZeroFillsGrowth) {
  auto* block = static_cast<unsigned char*>(GlobalAlloc(GMEM_ZEROINIT, 8));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], 0);
  std::memcpy(block, "abcdefgh", 8);
  auto* grown = static_cast<unsigned char*>(GlobalReAlloc(block, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(std::memcmp(grown, "abcdefgh", 8), 0);
  for (int i = 8; i < 4096; ++i) ASSERT_EQ(grown[i], 0) << i;
  EXPECT_EQ(GlobalSize(grown), 4096u);
  EXPECT_EQ(GlobalFree(grown), nullptr);
}

TEST(Heap, FixedBlockDoesNotMoveToGrow) {
  void* block = GlobalAlloc(GPTR, 16);
  EXPECT_EQ(GlobalReAlloc(block, 32, GMEM_ZEROINIT), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(GlobalReAlloc(block, 8, 0), block);
  GlobalFree(block);
}

TEST(Heap, ForcedFailuresAndLiveCount) {
  long before = ZtqTestLiveAllocations();
  ZtqTestFailAllocations(1, 2);
  void* first = GlobalAlloc(GPTR, 4);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(LocalAlloc(LPTR, 4), nullptr);
  EXPECT_EQ(GlobalAlloc(GPTR, 4), nullptr);
  void* after = GlobalAlloc(GPTR, 0);  // a zero-byte block is a real block
  EXPECT_NE(after, nullptr);
  EXPECT_EQ(ZtqTestLiveAllocations(), before + 2);
  GlobalFree(first);
  LocalFree(after);
  EXPECT_EQ(ZtqTestLiveAllocations(), before);
  ZtqTestFailAllocations(0, 0);
}

// Freed small blocks are handed out again: a reused block is zero-filled
// when asked, has the size asked for, and counts as live once.
TEST(Heap, ReusedBlocksAreLikeNewOnes) {
  long before = ZtqTestLiveAllocations();
  for (SIZE_T size : {SIZE_T{0}, SIZE_T{1}, SIZE_T{16}, SIZE_T{17}, SIZE_T{72}, SIZE_T{256}, SIZE_T{257}}) {
    auto* block = static_cast<unsigned char*>(GlobalAlloc(GMEM_FIXED, size));
    ASSERT_NE(block, nullptr) << size;
    std::memset(block, 0xAB, size);
    GlobalFree(block);
    auto* again = static_cast<unsigned char*>(GlobalAlloc(GPTR, size));
    ASSERT_NE(again, nullptr) << size;
    EXPECT_EQ(GlobalSize(again), size);
    for (SIZE_T i = 0; i < size; ++i) ASSERT_EQ(again[i], 0) << size << " at " << i;
    EXPECT_EQ(ZtqTestLiveAllocations(), before + 1);
    GlobalFree(again);
  }
  EXPECT_EQ(ZtqTestLiveAllocations(), before);
}

TEST(Heap, AShrunkBlockFreedAndTakenAgainHoldsItsSize) {
  auto* large = static_cast<unsigned char*>(GlobalAlloc(GPTR, 200));
  ASSERT_EQ(GlobalReAlloc(large, 8, 0), large);
  GlobalFree(large);
  // Whatever block a small request gets, all of it can be written.
  std::vector<unsigned char*> blocks;
  for (int i = 0; i < 100; ++i) {
    blocks.push_back(static_cast<unsigned char*>(LocalAlloc(LPTR, 16)));
    ASSERT_NE(blocks.back(), nullptr);
    std::memset(blocks.back(), i, 16);
  }
  for (int i = 0; i < 100; ++i) {
    for (int b = 0; b < 16; ++b) ASSERT_EQ(blocks[i][b], static_cast<unsigned char>(i));
    LocalFree(blocks[i]);
  }
}

TEST(Heap, BlocksMadeOnOneThreadAreFreedOnAnother) {
  long before = ZtqTestLiveAllocations();
  std::vector<void*> made(200);
  std::thread maker([&] {
    for (void*& b : made) b = GlobalAlloc(GPTR, 40);
  });
  maker.join();
  std::thread freer([&] {
    for (void* b : made) EXPECT_EQ(GlobalFree(b), nullptr);
  });
  freer.join();
  EXPECT_EQ(ZtqTestLiveAllocations(), before);
}
