// Not built yet: each process gets a private copy of the section.
#include "platform/shared_section.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <map>

extern "C" void* ZtqMapSharedSection(const char* name, const void* initial, size_t size) {
  static std::mutex lock;
  static std::map<std::string, void*> sections;
  std::lock_guard<std::mutex> guard(lock);
  void*& block = sections[name];
  if (block == nullptr) {
    block = std::malloc(size);
    std::memcpy(block, initial, size);
  }
  return block;
}
