#include "host/fairness/source_turns.h"

#include <algorithm>

namespace ztq::host {

void SourceTurns::DropOldestOf(const std::string& source) {
  auto queue = queues_.find(source);
  if (queue == queues_.end() || queue->second.empty()) return;
  bytes_ -= queue->second.front().bytes.size() + queue->second.front().envelope.size();
  queue->second.pop_front();
  --waiting_;
  ++dropped_;
  if (queue->second.empty()) {
    queues_.erase(queue);
    turns_.erase(std::find(turns_.begin(), turns_.end(), source));
  }
}

void SourceTurns::DropFromLargest() {
  auto largest = queues_.begin();
  for (auto it = queues_.begin(); it != queues_.end(); ++it)
    if (it->second.size() > largest->second.size()) largest = it;
  if (largest != queues_.end()) DropOldestOf(largest->first);
}

void SourceTurns::Add(const std::string& source, WaitingRequest request) {
  std::size_t size = request.bytes.size() + request.envelope.size();
  auto queue = queues_.find(source);
  if (queue != queues_.end() && queue->second.size() >= perSource_) DropOldestOf(source);
  while (waiting_ > 0 && (waiting_ >= total_ || bytes_ + size > totalBytes_)) DropFromLargest();
  queue = queues_.find(source);
  if (queue == queues_.end()) {
    queue = queues_.emplace(source, std::deque<WaitingRequest>()).first;
    turns_.push_back(source);
  }
  queue->second.push_back(std::move(request));
  ++waiting_;
  bytes_ += size;
}

bool SourceTurns::Next(WaitingRequest& request) {
  if (turns_.empty()) return false;
  std::string source = std::move(turns_.front());
  turns_.pop_front();
  auto queue = queues_.find(source);
  request = std::move(queue->second.front());
  queue->second.pop_front();
  --waiting_;
  bytes_ -= request.bytes.size() + request.envelope.size();
  if (queue->second.empty())
    queues_.erase(queue);
  else
    turns_.push_back(std::move(source));
  return true;
}

}  // namespace ztq::host
