// Requests waiting to be served, taken one per source in turn, so that a
// source that sends many waits behind each other source's next one instead
// of every other source waiting behind all of its own. A source is what its
// key says (the UDP listeners use the sender's address, whatever its port).
// Each source keeps at most `perSource` waiting, and all together at most
// `total` and `totalBytes`: beyond that a source's oldest is dropped (its
// newer ones, a manager's retries among them, are worth more), the source
// with the most waiting first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>

namespace ztq::host {

struct WaitingRequest {
  std::string bytes;     // the datagram
  std::string envelope;  // what the receiver keeps with it (its addresses)
};

class SourceTurns {
 public:
  // A manager alone may send a burst as large as a socket's buffer holds;
  // with others waiting, the source with most waiting loses first.
  static constexpr std::size_t kPerSource = 256;
  static constexpr std::size_t kTotal = 1024;
  static constexpr std::size_t kTotalBytes = 4u << 20;

  SourceTurns(std::size_t perSource = kPerSource, std::size_t total = kTotal, std::size_t totalBytes = kTotalBytes)
      : perSource_(perSource), total_(total), totalBytes_(totalBytes) {}

  void Add(const std::string& source, WaitingRequest request);
  // The next source's oldest request; false when none waits.
  bool Next(WaitingRequest& request);

  bool empty() const { return waiting_ == 0; }
  std::size_t waiting() const { return waiting_; }
  // Requests dropped so far for want of room.
  std::uint64_t dropped() const { return dropped_; }

 private:
  void DropOldestOf(const std::string& source);
  void DropFromLargest();

  std::size_t perSource_, total_, totalBytes_;
  std::map<std::string, std::deque<WaitingRequest>> queues_;  // only sources with some waiting
  std::deque<std::string> turns_;                             // those sources, next first
  std::size_t waiting_ = 0;
  std::size_t bytes_ = 0;
  std::uint64_t dropped_ = 0;
};

}  // namespace ztq::host
