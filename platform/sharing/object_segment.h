// System V shared memory segments of the machine's objects: the shared
// sections' memory and the mutexes' owned marks. Internal to the layer.
//
// A segment is made key-less by the objects' owner (object_store.h), with
// the modes of the object it belongs to, and is marked for removal at once:
// the kernel destroys it when the last process that has it attached detaches
// or dies, so it lives exactly as long as somebody uses it. Its size is fixed
// for its life: a process that may write it can change its bytes but can
// neither shrink it under another process's mapping nor remove it. Its id is
// published in a file that only the owner writes.
#pragma once

#include <sys/shm.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sharing/object_store.h"

namespace ztq::platform {

// Makes and attaches a segment of `size` bytes (zero-filled) with `mode`.
// The id with *address set, or -1 with errno set.
int MakeObjectSegment(size_t size, mode_t mode, const ObjectDirectory& directory, void** address);

// True with its status when `segment` is alive and one the directory's owner
// (or root) made as above: a key-less segment, so that nobody else could have
// made it under that id.
bool ObjectSegmentStatus(int segment, const ObjectDirectory& directory, shmid_ds* status);

// Attaches `segment` when ObjectSegmentStatus holds and it is `size` bytes
// long: the address, or null.
void* AttachObjectSegment(int segment, size_t size, const ObjectDirectory& directory);

// Gives an existing segment the directory's group and `mode`.
void ReadoptObjectSegment(int segment, mode_t mode, const ObjectDirectory& directory);

// What a shared section's file ("<name>.section") holds.
struct SectionRecord {
  uint32_t magic;
  uint32_t version;
  int32_t segment;
  uint32_t reserved;
  uint64_t size;
};
constexpr uint32_t kSectionMagic = 0x5351545a;  // "ZTQS"
constexpr uint32_t kSectionVersion = 1;

// Reads the record of `path`: true when it is a section file that the
// directory's owner (or root) wrote.
bool ReadSectionRecord(const std::string& path, const ObjectDirectory& directory, SectionRecord* record);

// What follows the header in a mutex's main file: its owned mark's segment.
struct MutexRecord {
  int32_t markSegment;
  uint32_t reserved;
};

}  // namespace ztq::platform
