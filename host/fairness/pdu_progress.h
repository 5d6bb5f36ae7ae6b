// host/fairness/: what keeps one peer from taking the service's time or
// memory from the others: how far each TCP connection is through its
// request, and the per-source turns of UDP requests.
//
// How far a stream connection is through the message it is sending. An
// SNMP message is one BER SEQUENCE (tag 0x30, then its length, short or
// long form); the bytes of a connection are a row of them. Fed with what
// net-snmp reads from the connection, it says when a message is complete
// (a request: the connection's idle timer starts again) and what the one
// in progress will take to hold (the partial requests' memory budget).
// Bytes that cannot begin a message (net-snmp drops the connection for
// them) end the count: the connection holds nothing more it would keep.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ztq::host {

class PduProgress {
 public:
  // The bytes read, in order; `now` in seconds. How many messages they
  // completed.
  int Feed(const unsigned char* bytes, std::size_t length, std::int64_t now);

  // Whether a message has begun and not ended.
  bool partial() const { return received_ > 0 && !unreadable_; }
  // The bytes the message in progress takes: its declared length with its
  // header, or what has come while the header is incomplete; 0 when none is.
  std::uint64_t holding() const;
  // When the first byte of the message in progress came.
  std::int64_t since() const { return since_; }

 private:
  void StartAgain();

  unsigned char header_[6] = {};  // tag, length byte, up to 4 length bytes
  int headerLength_ = 0;
  std::uint64_t total_ = 0;       // header and contents; 0 until the header is whole
  std::uint64_t received_ = 0;    // of this message
  std::int64_t since_ = 0;
  bool unreadable_ = false;
};

}  // namespace ztq::host
