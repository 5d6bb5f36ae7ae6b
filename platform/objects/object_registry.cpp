#include "platform/objects/object_registry.h"

#include <map>
#include <mutex>

#include "platform/prefix/prefix.h"
#include "platform/core/process_generation.h"

namespace ztq::platform {
namespace {

struct Entry {
  std::weak_ptr<HandleObject> object;
  unsigned long generation = 0;  // ProcessGeneration(): a child tells its parent's instances from its own
};

struct Registry {
  std::mutex lock;
  std::map<std::string, Entry, std::less<>> entries;
};

Registry& TheRegistry() {
  static auto* registry = new Registry;  // never destroyed: handles may be closed during exit
  return *registry;
}

}  // namespace

const std::string& ObjectKey(const std::string& stem) {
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
  if (found == registry.entries.end() || found->second.generation != ProcessGeneration()) return nullptr;
  return found->second.object.lock();
}

std::shared_ptr<HandleObject> KeepHeldObject(const std::string& key, std::shared_ptr<HandleObject> object) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  unsigned long self = ProcessGeneration();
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
