// The dispatcher's comparisons in one step: an identifier behind the
// enterprise prefix, of at most eight sub-identifiers each below 256, packed
// into one number, one byte per sub-identifier from the most significant
// byte on. Comparing the first k bytes of two packed identifiers compares
// their first k sub-identifiers, so a lookup compares a name with an entry
// by one masked comparison instead of a loop over the sub-identifiers.
#pragma once

#include <cstdint>

#include "mib/variable.h"

// Every entry's identifier has at most this many sub-identifiers.
constexpr UINT kPackedIds = 8;

struct PackedIds {
  uint64_t bytes = 0;  // sub-identifier i in byte 7 - i, zeros behind the last
  uint64_t mask = 0;   // ones over the bytes packed
  UINT length = 0;     // sub-identifiers packed: at most kPackedIds
};

// The first ids, up to kPackedIds of them, of `length` sub-identifiers;
// false when there are none, or one of them is 256 or more, which no byte
// holds.
inline bool PackIds(const UINT* ids, UINT length, PackedIds* packed) {
  UINT count = length < kPackedIds ? length : kPackedIds;
  if (count == 0) return false;
  uint64_t bytes = 0;
  UINT all = 0;
  if (count == kPackedIds) {  // the usual case, a name in a table: unrolled
    for (UINT i = 0; i < kPackedIds; ++i) all |= ids[i];
    for (UINT i = 0; i < kPackedIds; ++i) bytes |= uint64_t{ids[i] & 0xFF} << (8 * (kPackedIds - 1 - i));
  } else {
    for (UINT i = 0; i < count; ++i) {
      all |= ids[i];
      bytes = bytes << 8 | (ids[i] & 0xFF);
    }
    bytes <<= 8 * (kPackedIds - count);
  }
  if (all > 0xFF) return false;
  packed->bytes = bytes;
  packed->mask = ~uint64_t{0} << (8 * (kPackedIds - count));
  packed->length = count;
  return true;
}

// CompareIds(name, nameLength, entry, entry's length) -- the name's first
// sub-identifiers against all of the entry's -- for a name packed from its
// `nameLength` sub-identifiers and an entry packed whole.
inline int ComparePacked(const PackedIds& name, UINT nameLength, const PackedIds& entry) {
  // Both masks cover the bytes from the top, so each picks the shorter's.
  uint64_t a = name.bytes & entry.mask;
  uint64_t b = entry.bytes & name.mask;
  if (a != b) return a < b ? -1 : 1;
  if (name.length < entry.length) return static_cast<int>(nameLength) - static_cast<int>(entry.length);
  return 0;
}
