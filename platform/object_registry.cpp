#include "platform/object_registry.h"

#include <pthread.h>

#include <atomic>
#include <map>
#include <mutex>

#include "platform/prefix.h"

namespace ztq::platform {
namespace {

// Counts forks, so that a child tells its parent's instances from its own
// without asking the kernel for its process id on every open.
std::atomic<unsigned> forkGeneration{1};

void CountFork() { forkGeneration.fetch_add(1, std::memory_order_relaxed); }

struct Entry {
  std::weak_ptr<HandleObject> object;
  unsigned generation = 0;
};

struct Registry {
  std::mutex lock;
  std::map<std::string, Entry, std::less<>> entries;
};

Registry& TheRegistry() {
  static auto* registry = [] {
    pthread_atfork(nullptr, nullptr, CountFork);
    return new Registry;  // never destroyed: handles may be closed during exit
  }();
  return *registry;
}

}  // namespace

const std::string& ObjectKey(const std::string& stem) {
  // The next call on the same thread rewrites this buffer, and with it any reference still held
  // from an earlier call.
  thread_local std::string key;
  PrefixPathInto(&key);
  key += '\n';
  key += stem;
  return key;
}

std::shared_ptr<HandleObject> FindHeldObject(const std::string& key) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  auto found = registry.entries.find(key);
  if (found == registry.entries.end() || found->second.generation != forkGeneration.load()) return nullptr;
  return found->second.object.lock();
}

std::shared_ptr<HandleObject> KeepHeldObject(const std::string& key, std::shared_ptr<HandleObject> object) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  unsigned self = forkGeneration.load();
  for (auto it = registry.entries.begin(); it != registry.entries.end();) {
    if (it->second.object.expired() || it->second.generation != self)
      it = registry.entries.erase(it);
    else
      ++it;
  }
  Entry& entry = registry.entries[key];
  if (auto existing = entry.object.lock(); existing && entry.generation == self) return existing;
  entry.object = object;
  entry.generation = self;
  return object;
}

}  // namespace ztq::platform
