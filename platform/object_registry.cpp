#include "platform/object_registry.h"

#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/prefix.h"

namespace ztq::platform {
namespace {

struct Entry {
  std::weak_ptr<HandleObject> object;
  pid_t process = 0;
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
  if (found == registry.entries.end() || found->second.process != getpid()) return nullptr;
  return found->second.object.lock();
}

std::shared_ptr<HandleObject> KeepHeldObject(const std::string& key, std::shared_ptr<HandleObject> object) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  pid_t self = getpid();
  for (auto it = registry.entries.begin(); it != registry.entries.end();) {
    if (it->second.object.expired() || it->second.process != self)
      it = registry.entries.erase(it);
    else
      ++it;
  }
  Entry& entry = registry.entries[key];
  if (auto existing = entry.object.lock(); existing && entry.process == self) return existing;
  entry.object = object;
  entry.process = self;
  return object;
}

}  // namespace ztq::platform
