// The file that names a shared section's segment ("<name>.section" in the
// objects directory; shared_section.cpp). Internal to the layer.
#pragma once

#include <sys/shm.h>

#include <cstdint>
#include <string>

#include "platform/object_store.h"

namespace ztq::platform {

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

// True with its status when `segment` is alive and one the directory's owner
// (or root) made for a section: a key-less segment, so that nobody else could
// have made it under that id.
bool SectionSegmentStatus(int segment, const ObjectDirectory& directory, shmid_ds* status);

}  // namespace ztq::platform
