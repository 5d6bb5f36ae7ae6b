// Hostile hardware profiles: reading one takes memory bounded by its size,
// and what would take more is refused with a message. Memory is counted by
// this binary's own allocator (every allocation of the reader passes it).
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "maker/profile.h"

namespace {

std::atomic<size_t> heapNow{0};
std::atomic<size_t> heapPeak{0};

void Count(void* block) {
  size_t now = heapNow += malloc_usable_size(block);
  size_t peak = heapPeak.load();
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
  }
}

void* Allocate(size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  Count(block);
  return block;
}

void Release(void* block) {
  if (block == nullptr) return;
  heapNow -= malloc_usable_size(block);
  std::free(block);
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, size_t) noexcept { Release(block); }
void operator delete[](void* block, size_t) noexcept { Release(block); }

namespace {

constexpr size_t kMiB = size_t{1} << 20;

struct Reading {
  bool read = false;
  std::string error;
  size_t peak = 0;  // bytes above what was in use before
};

Reading Read(const std::string& text) {
  Reading reading;
  size_t before = heapNow.load();
  heapPeak = before;
  reading.read = ztq::maker::ReadProfile(text, "p.json", &reading.error) != nullptr;
  reading.peak = heapPeak.load() - before;
  return reading;
}

// `count` copies of `item` joined by commas.
std::string Repeat(const std::string& item, size_t count) {
  std::string text;
  text.reserve((item.size() + 1) * count);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += item;
  }
  return text;
}

std::string Instances(size_t count, int at) {
  std::string text;
  for (size_t i = 0; i < count; ++i)
    text += (i > 0 ? "," : "") + std::string("{\"key\":") + std::to_string(i) + ",\"fields\":[{\"at\":" +
            std::to_string(at) + ",\"u8\":1}]}";
  return "{\"records\":{\"0\":{\"instances\":[" + text + "]}}}";
}

TEST(ProfileMemory, A16MiBProfileOfNestedListsIsRefusedAtOnce) {
  std::string text = std::string(8 * kMiB, '[') + std::string(8 * kMiB, ']');
  Reading reading = Read(text);
  EXPECT_FALSE(reading.read);
  EXPECT_NE(reading.error.find("p.json: /0/0/0/"), std::string::npos) << reading.error.substr(0, 200);
  EXPECT_NE(reading.error.find("nest deeper here than a profile goes"), std::string::npos);
  EXPECT_LT(reading.peak, kMiB) << "nothing of the document is built";
}

// Shapes that cost the most memory for their size, each of 1 to 4 MiB (large
// enough that a refusal is not covered by the 16 MiB): the peak stays within
// 16 times the size and 16 MiB, read or refused.
TEST(ProfileMemory, EveryShapeStaysWithinSixteenTimesItsSize) {
  const char* tooLarge = "MiB of memory to read (16 times its size and 16 MiB); a profile that large is refused";
  struct Case {
    const char* shape;
    std::string text;
    const char* refusal;  // null: read
  } cases[] = {
      {"empty lists", "[" + Repeat("[]", 4 * kMiB / 3) + "]", tooLarge},
      {"empty objects", "{\"records\":{\"4\":{\"fields\":[" + Repeat("{}", 2 * kMiB / 3) + "]}}}", tooLarge},
      {"numbers", "[" + Repeat("0", kMiB / 2) + "]", "a hardware profile is an object"},
      {"small fields", "{\"records\":{\"4\":{\"fields\":[" + Repeat("{\"at\":0,\"u8\":1}", kMiB / 16) + "]}}}",
       nullptr},
      {"bare tree nodes", "{\"trees\":{\"0\":[" + Repeat("{\"key\":1}", kMiB / 10) + "]}}", tooLarge},
      // Each instance a body of 64 KiB: 1.4 GB, were it all read.
      {"far fields", Instances(kMiB / 48, 65535), tooLarge},
      {"near fields", Instances(kMiB / 48, 60), nullptr},
  };
  for (const Case& c : cases) {
    Reading reading = Read(c.text);
    EXPECT_EQ(reading.read, c.refusal == nullptr) << c.shape << ": " << reading.error.substr(0, 200);
    if (c.refusal != nullptr) {
      EXPECT_NE(reading.error.find(c.refusal), std::string::npos) << c.shape << ": " << reading.error.substr(0, 200);
    }
    EXPECT_LE(reading.peak, 16 * c.text.size() + 16 * kMiB)
        << c.shape << ": " << reading.peak / kMiB << " MiB for " << c.text.size() / kMiB << " MiB";
  }
}

}  // namespace
