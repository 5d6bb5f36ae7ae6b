// The packed comparison against the loop it stands in for, over generated
// identifiers: lengths 0 to 10, sub-identifiers around the byte's limits.
#include "mib/packed_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tests/mib/mib_test_support.h"

namespace ztq::test {
namespace {

// What the dispatcher compared before: the name's first sub-identifiers
// against all of the entry's.
int LoopCompare(const Ids& name, const Ids& entry) {
  size_t m = name.size() < entry.size() ? name.size() : entry.size();
  for (size_t i = 0; i < m; ++i) {
    if (name[i] != entry[i]) return name[i] < entry[i] ? -1 : 1;
  }
  if (m < entry.size()) return static_cast<int>(name.size()) - static_cast<int>(entry.size());
  return 0;
}

Ids RandomIds(std::mt19937& random, size_t shortest, size_t longest) {
  static const UINT kSubIds[] = {0, 1, 2, 3, 7, 36, 253, 254, 255, 256, 257, 0x80000000u, 0xFFFFFFFFu};
  Ids ids(std::uniform_int_distribution<size_t>(shortest, longest)(random));
  // Mostly small numbers, so that names and entries often share a beginning.
  for (UINT& id : ids) id = random() % 4 == 0 ? kSubIds[random() % std::size(kSubIds)] : random() % 4;
  return ids;
}

TEST(PackedNames, PackOnlyWhatBytesHold) {
  struct Case {
    Ids ids;
    bool packs;
  } cases[] = {
      {{}, false},
      {{0}, true},
      {{255, 255, 255, 255, 255, 255, 255, 255}, true},
      {{1, 2, 3, 4, 5, 6, 7, 8, 256}, true},  // only the first eight are packed
      {{1, 256}, false},
      {{1, 2, 3, 4, 5, 6, 7, 0xFFFFFFFFu}, false},
  };
  for (const Case& c : cases) {
    PackedIds packed;
    EXPECT_EQ(PackIds(c.ids.data(), static_cast<UINT>(c.ids.size()), &packed), c.packs) << c.ids.size();
    if (c.packs) {
      EXPECT_EQ(packed.length, std::min<UINT>(static_cast<UINT>(c.ids.size()), kPackedIds));
    }
  }
}

TEST(PackedNames, ComparesAsTheLoopDoes) {
  unsigned seed = TestSeed("ZTQ_PACKED_NAMES_SEED", 20270105);
  SCOPED_TRACE("seed " + std::to_string(seed) + " (ZTQ_PACKED_NAMES_SEED=" + std::to_string(seed) + ")");
  std::mt19937 random(seed);
  int compared = 0;
  for (int round = 0; round < 200000; ++round) {
    Ids entry = RandomIds(random, 1, kPackedIds);
    // The entry itself, below it, cut from it, or any name; then perhaps one
    // sub-identifier moved on.
    Ids name;
    switch (random() % 4) {
      case 0: name = entry; break;
      case 1: name = entry, name.resize(entry.size() + 1 + random() % 3, random() % 3); break;
      case 2: name.assign(entry.begin(), entry.begin() + 1 + random() % entry.size()); break;
      default: name = RandomIds(random, 1, 10); break;
    }
    if (random() % 2 == 0) name[random() % name.size()] += random() % 3;
    PackedIds packedEntry, packedName;
    if (!PackIds(entry.data(), static_cast<UINT>(entry.size()), &packedEntry)) continue;
    if (!PackIds(name.data(), static_cast<UINT>(name.size()), &packedName)) continue;
    int expected = LoopCompare(name, entry);
    ASSERT_EQ(ComparePacked(packedName, static_cast<UINT>(name.size()), packedEntry), expected)
        << "round " << round;
    ++compared;
  }
  EXPECT_GT(compared, 50000);
}

}  // namespace
}  // namespace ztq::test
