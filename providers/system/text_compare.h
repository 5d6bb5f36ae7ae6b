// Comparing texts without regard to ASCII case, as the system's registry and
// file names compare.
#pragma once

#include <cctype>
#include <cstddef>

// True when the first `count` characters of `text` equal those of `other`
// without regard to case (a shorter text differs).
inline bool StartsWithNoCase(const char* text, const char* other, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    unsigned char a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(other[i]);
    if (std::toupper(a) != std::toupper(b)) return false;
    if (a == '\0') return true;
  }
  return true;
}

// True when the two texts are equal without regard to case.
inline bool EqualsNoCase(const char* text, const char* other) {
  for (;; ++text, ++other) {
    unsigned char a = static_cast<unsigned char>(*text), b = static_cast<unsigned char>(*other);
    if (std::toupper(a) != std::toupper(b)) return false;
    if (a == '\0') return true;
  }
}
