#include "host/fairness/pdu_progress.h"

#include <algorithm>

namespace ztq::host {

namespace {
constexpr unsigned char kSequence = 0x30;
}

void PduProgress::StartAgain() {
  headerLength_ = 0;
  total_ = 0;
  received_ = 0;
  since_ = 0;
}

std::uint64_t PduProgress::holding() const {
  if (!partial()) return 0;
  return total_ != 0 ? total_ : received_;
}

int PduProgress::Feed(const unsigned char* bytes, std::size_t length, std::int64_t now) {
  int completed = 0;
  std::size_t at = 0;
  while (at < length && !unreadable_) {
    if (received_ == 0) since_ = now;
    if (total_ == 0) {
      header_[headerLength_++] = bytes[at++];
      ++received_;
      if (header_[0] != kSequence) {
        unreadable_ = true;
        break;
      }
      if (headerLength_ < 2) continue;
      unsigned char first = header_[1];
      if (first < 0x80) {
        total_ = 2u + first;
      } else {
        int lengthBytes = first & 0x7f;
        // Indefinite (0x80) or wider than 32 bits: no message of SNMP's.
        if (lengthBytes == 0 || lengthBytes > 4) {
          unreadable_ = true;
          break;
        }
        if (headerLength_ < 2 + lengthBytes) continue;
        std::uint64_t contents = 0;
        for (int i = 0; i < lengthBytes; ++i) contents = (contents << 8) | header_[2 + i];
        total_ = 2u + static_cast<std::uint64_t>(lengthBytes) + contents;
      }
    } else {
      std::uint64_t take = std::min<std::uint64_t>(length - at, total_ - received_);
      received_ += take;
      at += static_cast<std::size_t>(take);
    }
    if (total_ != 0 && received_ >= total_) {
      ++completed;
      StartAgain();
    }
  }
  return completed;
}

}  // namespace ztq::host
