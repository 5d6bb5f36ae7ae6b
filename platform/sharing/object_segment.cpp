#include "platform/sharing/object_segment.h"

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ztq::platform {
namespace {

void* const kFailed = reinterpret_cast<void*>(-1);

size_t SegmentSize(size_t size) { return size == 0 ? 1 : size; }

}  // namespace

int MakeObjectSegment(size_t size, mode_t mode, const ObjectDirectory& directory, void** address) {
  int segment = shmget(IPC_PRIVATE, SegmentSize(size), IPC_CREAT | 0600);
  if (segment < 0) return -1;
  void* attached = shmat(segment, nullptr, 0);
  shmid_ds status {};
  bool ok = attached != kFailed && shmctl(segment, IPC_STAT, &status) == 0;
  if (ok) {
    if (geteuid() == 0) status.shm_perm.uid = directory.owner;
    if (directory.groupShares) status.shm_perm.gid = directory.group;
    status.shm_perm.mode = mode;
    ok = shmctl(segment, IPC_SET, &status) == 0;
  }
  int error = errno;
  shmctl(segment, IPC_RMID, nullptr);  // gone with its last user, whatever happens next
  if (!ok) {
    if (attached != kFailed) shmdt(attached);
    errno = error;
    return -1;
  }
  *address = attached;
  return segment;
}

bool ObjectSegmentStatus(int segment, const ObjectDirectory& directory, shmid_ds* status) {
  return segment >= 0 && shmctl(segment, IPC_STAT, status) == 0 &&
         (status->shm_perm.cuid == directory.owner || status->shm_perm.cuid == 0) &&
         status->shm_perm.__key == IPC_PRIVATE;
}

void* AttachObjectSegment(int segment, size_t size, const ObjectDirectory& directory) {
  shmid_ds status {};
  if (!ObjectSegmentStatus(segment, directory, &status) || status.shm_segsz != SegmentSize(size)) return nullptr;
  void* address = shmat(segment, nullptr, 0);
  return address == kFailed ? nullptr : address;
}

void ReadoptObjectSegment(int segment, mode_t mode, const ObjectDirectory& directory) {
  shmid_ds status {};
  if (!ObjectSegmentStatus(segment, directory, &status)) return;
  status.shm_perm.gid = directory.group;
  status.shm_perm.mode = mode;
  shmctl(segment, IPC_SET, &status);
}

bool ReadSectionRecord(const std::string& path, const ObjectDirectory& directory, SectionRecord* record) {
  UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st {};
  return file.valid() && fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_uid == directory.owner || st.st_uid == 0) &&
         pread(file.get(), record, sizeof *record, 0) == static_cast<ssize_t>(sizeof *record) &&
         record->magic == kSectionMagic && record->version == kSectionVersion;
}

}  // namespace ztq::platform
