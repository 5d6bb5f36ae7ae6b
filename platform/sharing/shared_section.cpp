// The process-shared data section of a library: a System V shared memory
// segment of the machine's objects (object_segment.h) with the modes of an
// object of the default security (the owner, and the producers' group when
// the objects directory shares objects with one), named by a small file in the
// prefix's objects directory ("<name>.section") that holds the segment's id.
//
// "Some process has the library loaded" is "the segment named there is
// alive": the next process to map a section that nobody holds finds it gone
// and starts it afresh with the initial bytes. A process that may write the
// section can change its bytes (every reader checks them) but not its size,
// and only the owner writes the file that names it.
//
// Lookups go through a small fixed table keyed by section name, size and the
// prefix (ZTQ_PREFIX as it stands), and allocate nothing once a section is
// mapped. When the table is full the oldest entry is dropped; its segment
// stays mapped (and so held), since callers may still hold pointers into it.
// A process that cannot share the section (no usable prefix, not allowed to)
// gets a private copy and a diagnostic, and tries again at most once a second.
#include "platform/sharing/shared_section.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/core/monotonic_clock.h"
#include "platform/core/win32_api.h"
#include "platform/sharing/object_segment.h"
#include "platform/sharing/object_store.h"
#include "platform/prefix/prefix_variable.h"

namespace {

using ztq::platform::kSectionMagic;
using ztq::platform::kSectionVersion;
using ztq::platform::ObjectDirectory;
using ztq::platform::SectionRecord;
using ztq::platform::UniqueFd;

constexpr int kSlots = 32;
constexpr size_t kNameCapacity = 64;
constexpr int64_t kRetryMs = 1000;

struct Section {
  bool used = false;
  char name[kNameCapacity];
  char prefix[PATH_MAX];
  size_t size = 0;
  void* address = nullptr;
  bool shared = false;
  bool reported = false;
  void* privateCopy = nullptr;
  int64_t triedAt = 0;
};

std::mutex tableLock;
Section table[kSlots];
int nextVictim = 0;

const char* PrefixKey() {
  const char* prefix = ztq::platform::PrefixVariable();  // asked on every access to a section
  return prefix != nullptr ? prefix : "";
}

// Attaches the segment the file names, when it is alive and is what the file
// says: made by the directory's owner (or root), of this size. Null with
// errno 0 when there is no such segment, else with the system's reason.
void* AttachNamed(const std::string& path, const ObjectDirectory& directory, size_t size) {
  SectionRecord record{};
  errno = 0;
  if (!ztq::platform::ReadSectionRecord(path, directory, &record) || record.size != size) {
    if (errno == ENOENT) errno = 0;
    return nullptr;
  }
  errno = 0;
  void* address = ztq::platform::AttachObjectSegment(record.segment, size, directory);
  if (address == nullptr && (errno == EINVAL || errno == EIDRM)) errno = 0;  // gone
  return address;
}

// The section's file in the current prefix's objects directory, which is
// never made here; 0, or why not.
DWORD PublishedPath(const char* name, bool create, ObjectDirectory* directory, std::string* path) {
  std::string stem;
  DWORD error = ERROR_SUCCESS;
  if (!ztq::platform::ObjectStem(name, &stem, &error)) return error;
  if (!ztq::platform::FindObjectDirectory(create, directory, &error)) return error;
  *path = directory->path + "/" + stem + ".section";
  return ERROR_SUCCESS;
}

// Makes the segment with the initial bytes and publishes its id: the
// directory's owner's, under the creation lock. errno says why not.
void* CreateNamed(const std::string& path, const ObjectDirectory& directory, const void* initial, size_t size) {
  using ztq::platform::FileModeFor;
  using ztq::platform::FileRole;
  using ztq::platform::ObjectAccess;
  void* address = nullptr;
  int segment = ztq::platform::MakeObjectSegment(size, FileModeFor(ObjectAccess::kDefault, FileRole::kUsable, directory),
                                                 directory, &address);
  if (segment < 0) return nullptr;
  if (size > 0) std::memcpy(address, initial, size);
  SectionRecord record{kSectionMagic, kSectionVersion, segment, 0, size};
  UniqueFd file = ztq::platform::CreateFreshFile(
      path, FileModeFor(ObjectAccess::kDefault, FileRole::kReadable, directory), sizeof record, directory, false,
      [&](int fd) { return pwrite(fd, &record, sizeof record, 0) == static_cast<ssize_t>(sizeof record); });
  if (!file.valid()) {
    int error = errno;
    shmdt(address);
    errno = error;
    return nullptr;
  }
  return address;
}

// Maps the section of the current prefix, or says why not.
void* MapFromPrefix(const char* name, const void* initial, size_t size, std::string* why) {
  ObjectDirectory directory;
  std::string path;
  if (DWORD error = PublishedPath(name, true, &directory, &path); error != ERROR_SUCCESS) {
    *why = error == ERROR_FILENAME_EXCED_RANGE ? "name too long"
           : error == ERROR_ACCESS_DENIED      ? "no access to the machine's objects"
                                               : "no usable prefix";
    return nullptr;
  }
  if (void* address = AttachNamed(path, directory, size)) return address;
  if (errno != 0) {  // there is one, but it cannot be attached: not the lock's fault
    *why = std::strerror(errno);
    return nullptr;
  }
  ztq::platform::CreationLock lock(directory);
  if (!lock.held()) {
    *why = lock.error() == ERROR_ACCESS_DENIED ? "no process of the machine's owner holds it, and this one may not "
                                                 "make it"
                                               : "the objects' creation lock is busy";
    return nullptr;
  }
  if (void* address = AttachNamed(path, directory, size)) return address;  // made meanwhile
  if (void* address = CreateNamed(path, directory, initial, size)) return address;
  *why = std::strerror(errno);
  return nullptr;
}

// A copy of the initial bytes in this process's own memory.
void* CopyOf(const char* name, const void* initial, size_t size) {
  void* copy = std::malloc(size == 0 ? 1 : size);
  if (copy == nullptr) {
    std::fprintf(stderr, "ztqagent: no memory for section %s\n", name);
    std::abort();
  }
  std::memcpy(copy, initial, size);
  return copy;
}

void* PrivateCopy(Section* slot, const char* name, const void* initial, size_t size, const std::string& why) {
  if (!slot->reported) {
    std::fprintf(stderr, "ztqagent: shared section %s is private to this process: %s\n", name, why.c_str());
    slot->reported = true;
  }
  if (slot->privateCopy == nullptr) slot->privateCopy = CopyOf(name, initial, size);
  return slot->privateCopy;
}

void Fill(Section* slot, const char* name, const void* initial, size_t size) {
  std::string why;
  slot->triedAt = ztq::platform::MonotonicMilliseconds();
  if (void* address = MapFromPrefix(name, initial, size, &why)) {
    slot->address = address;
    slot->shared = true;
  } else {
    slot->address = PrivateCopy(slot, name, initial, size, why);
    slot->shared = false;
  }
}

// The table's entry for the section, or null. Call with the lock held.
Section* Find(const char* name, const char* prefix, size_t size) {
  for (Section& section : table)
    if (section.used && section.size == size && std::strcmp(section.name, name) == 0 &&
        std::strcmp(section.prefix, prefix) == 0)
      return &section;
  return nullptr;
}

// A fresh entry, the oldest dropped when the table is full (its pages stay
// mapped). Call with the lock held; the name and prefix fit.
Section* NewSlot(const char* name, const char* prefix, size_t size) {
  Section* slot = nullptr;
  for (Section& section : table)
    if (!section.used) {
      slot = &section;
      break;
    }
  if (slot == nullptr) {
    slot = &table[nextVictim];
    nextVictim = (nextVictim + 1) % kSlots;
    *slot = Section();
  }
  std::strcpy(slot->name, name);
  std::strcpy(slot->prefix, prefix);
  slot->size = size;
  slot->used = true;
  return slot;
}

}  // namespace

extern "C" void* ZtqMapSharedSection(const char* name, const void* initial, size_t size) {
  const char* prefix = PrefixKey();
  std::lock_guard<std::mutex> guard(tableLock);
  if (Section* section = Find(name, prefix, size)) {
    if (!section->shared && ztq::platform::MonotonicMilliseconds() - section->triedAt >= kRetryMs)
      Fill(section, name, initial, size);
    return section->address;
  }

  if (std::strlen(name) >= kNameCapacity || std::strlen(prefix) >= PATH_MAX) {
    // Not kept: each call gets a copy of its own.
    std::fprintf(stderr, "ztqagent: shared section %s is private to this process: name or prefix too long\n", name);
    return CopyOf(name, initial, size);
  }

  Section* slot = NewSlot(name, prefix, size);
  Fill(slot, name, initial, size);
  return slot->address;
}

extern "C" void* ZtqAttachSharedSection(const char* name, size_t size) {
  const char* prefix = PrefixKey();
  std::lock_guard<std::mutex> guard(tableLock);
  Section* slot = Find(name, prefix, size);
  if (slot != nullptr && slot->shared) return slot->address;
  ObjectDirectory directory;
  std::string path;
  if (DWORD error = PublishedPath(name, false, &directory, &path); error != ERROR_SUCCESS) {
    SetLastError(error);
    return nullptr;
  }
  void* address = AttachNamed(path, directory, size);
  if (address == nullptr) {
    SetLastError(errno == 0 ? ERROR_FILE_NOT_FOUND : ztq::platform::ErrorFromErrno(errno));
    return nullptr;
  }
  if (std::strlen(name) >= kNameCapacity || std::strlen(prefix) >= PATH_MAX) return address;  // not kept
  if (slot == nullptr) slot = NewSlot(name, prefix, size);
  slot->address = address;  // a private copy stays allocated: pointers into it stay valid
  slot->shared = true;
  return address;
}
