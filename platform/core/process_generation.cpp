#include "platform/core/process_generation.h"

#include <pthread.h>

#include <atomic>

namespace ztq::platform {
namespace {

std::atomic<unsigned long> generation{1};

// Registered when the layer is loaded, before any state that relies on it.
const int registered = pthread_atfork(nullptr, nullptr, [] { generation.fetch_add(1); });

}  // namespace

unsigned long ProcessGeneration() {
  (void)registered;
  return generation.load(std::memory_order_relaxed);
}

}  // namespace ztq::platform
