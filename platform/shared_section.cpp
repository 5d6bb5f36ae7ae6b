// The process-shared data section of a library, as a file mapping in the
// prefix's objects directory ("<name>.section").
//
// Every process that maps a section keeps a shared flock on its file for the
// rest of its life (or until it moves to another prefix), so "some process
// has the library loaded" is "the file is locked". A process that finds the
// file unlocked, missing or of the wrong size writes a fresh file with the
// initial bytes (a new inode, so a process still mapping an old one is never
// disturbed) under the prefix-wide lock. The file is for the account that
// made it (0600), like the machine's other objects without attributes.
//
// Lookups go through a small fixed table keyed by section name, size and the
// prefix (ZTQ_PREFIX as it stands), and allocate nothing once a section is
// mapped. When the table is full the oldest entry is dropped: its lock is
// released but its pages stay mapped, since callers may still hold pointers
// into them.
#include "platform/shared_section.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/object_store.h"

namespace {

using ztq::platform::UniqueFd;

constexpr int kSlots = 32;
constexpr size_t kNameCapacity = 64;

struct Section {
  bool used = false;
  char name[kNameCapacity];
  char prefix[PATH_MAX];
  size_t size = 0;
  void* address = nullptr;
  int holder = -1;
};

std::mutex tableLock;
Section table[kSlots];
int nextVictim = 0;

const char* PrefixKey() {
  const char* prefix = std::getenv("ZTQ_PREFIX");
  return prefix != nullptr ? prefix : "";
}

void* PrivateCopy(const char* name, const void* initial, size_t size, const char* why) {
  std::fprintf(stderr, "ztqagent: shared section %s is private to this process: %s\n", name, why);
  void* copy = std::malloc(size == 0 ? 1 : size);
  if (copy == nullptr) {
    std::fprintf(stderr, "ztqagent: no memory for section %s\n", name);
    std::abort();
  }
  std::memcpy(copy, initial, size);
  return copy;
}

// Maps the section of the current prefix; *holder is the locked file.
void* MapFromPrefix(const char* name, const void* initial, size_t size, int* holder) {
  *holder = -1;
  std::string stem;
  DWORD error = ERROR_SUCCESS;
  if (!ztq::platform::ObjectStem(name, &stem, &error)) return PrivateCopy(name, initial, size, "name too long");
  std::string directory = ztq::platform::ObjectDirectory();
  if (directory.empty()) return PrivateCopy(name, initial, size, "no usable prefix");
  std::string path = directory + "/" + stem + ".section";
  ztq::platform::PrefixLock lock(directory);
  if (!lock.held()) return PrivateCopy(name, initial, size, std::strerror(errno));

  UniqueFd file;
  switch (ztq::platform::OpenIfHeld(path, O_RDWR, &file)) {
    case ztq::platform::HoldState::kFailed:
      return PrivateCopy(name, initial, size, std::strerror(errno));
    case ztq::platform::HoldState::kHeld: {
      struct stat st {};
      if (fstat(file.get(), &st) != 0 || st.st_size != static_cast<off_t>(size)) file.reset();  // reset below
      break;
    }
    case ztq::platform::HoldState::kAbsent:
      break;
  }
  if (!file.valid()) {
    file = ztq::platform::CreateFreshFile(path, 0600, size, [&](int fd) {
      return size == 0 || pwrite(fd, initial, size, 0) == static_cast<ssize_t>(size);
    });
    if (!file.valid()) return PrivateCopy(name, initial, size, std::strerror(errno));
  }
  void* address = mmap(nullptr, size == 0 ? 1 : size, PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
  if (address == MAP_FAILED) return PrivateCopy(name, initial, size, std::strerror(errno));
  *holder = file.release();
  return address;
}

}  // namespace

extern "C" void* ZtqMapSharedSection(const char* name, const void* initial, size_t size) {
  const char* prefix = PrefixKey();
  std::lock_guard<std::mutex> guard(tableLock);
  for (Section& section : table)
    if (section.used && section.size == size && std::strcmp(section.name, name) == 0 &&
        std::strcmp(section.prefix, prefix) == 0)
      return section.address;

  if (std::strlen(name) >= kNameCapacity || std::strlen(prefix) >= PATH_MAX)
    return PrivateCopy(name, initial, size, "name or prefix too long");  // not kept: each call gets a copy

  Section* slot = nullptr;
  for (Section& section : table)
    if (!section.used) {
      slot = &section;
      break;
    }
  if (slot == nullptr) {  // drop the oldest: release its lock, keep its pages
    slot = &table[nextVictim];
    nextVictim = (nextVictim + 1) % kSlots;
    if (slot->holder >= 0) close(slot->holder);
    slot->used = false;
  }
  int holder = -1;
  void* address = MapFromPrefix(name, initial, size, &holder);
  std::strcpy(slot->name, name);
  std::strcpy(slot->prefix, prefix);
  slot->size = size;
  slot->address = address;
  slot->holder = holder;
  slot->used = true;
  return address;
}
