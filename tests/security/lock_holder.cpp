// ztq-security-holder: what a hostile local account does to a machine's
// files, run as that account by the tests. For every path it is given it
// takes every lock it can (flock, POSIX and open-file-description locks,
// exclusive where it may, shared otherwise), fills and drains every FIFO it
// can open, floods every socket it can connect to, overwrites once every
// file and shared section it may write, and keeps every shared segment it may
// attach attached. Then it says what it got and keeps
// it all for SECONDS before saying "released".
//
// usage: ztq-security-holder SECONDS PATH...
// Lines on standard output: "holding <locks> locks, <fifos> fifos,
// <sockets> sockets, <overwritten> overwritten" and, at the end, "released".
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> stop{false};
std::vector<std::thread> workers;

struct Counts {
  int locks = 0, fifos = 0, sockets = 0, overwritten = 0;
};

struct flock Whole(short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  return range;
}

void LockEverything(const char* path, int fd, Counts* counts) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 || flock(fd, LOCK_SH | LOCK_NB) == 0) ++counts->locks;
  struct flock posix = Whole(F_WRLCK);
  if (fcntl(fd, F_SETLK, &posix) == 0 || (posix = Whole(F_RDLCK), fcntl(fd, F_SETLK, &posix) == 0)) ++counts->locks;
  // Open-file-description locks belong to an open file: one more of its own.
  int other = open(path, O_RDWR | O_NONBLOCK | O_NOFOLLOW);
  if (other < 0) other = open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (other < 0) return;
  struct flock ofd = Whole(F_WRLCK);
  if (fcntl(other, F_OFD_SETLK, &ofd) == 0 || (ofd = Whole(F_RDLCK), fcntl(other, F_OFD_SETLK, &ofd) == 0))
    ++counts->locks;
}

// A section file names a System V segment: whoever may attach it for
// writing fills it with 0xFF once.
void OverwriteSection(int fd, Counts* counts) {
  struct {
    uint32_t magic, version;
    int32_t segment;
  } record{};
  if (pread(fd, &record, sizeof record, 0) != static_cast<ssize_t>(sizeof record)) return;
  shmid_ds status {};
  if (shmctl(record.segment, IPC_STAT, &status) != 0) return;
  void* address = shmat(record.segment, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) return;
  std::memset(address, 0xFF, status.shm_segsz);
  ++counts->overwritten;  // and stays attached: it holds the section too
}

// A mutex's main file names the segment of its owned mark: attached, it
// keeps the mutex alive across a restart of the service; written, it makes
// every next owner think the last one died.
void HoldMark(int fd, Counts* counts) {
  struct {
    uint32_t magic, kind, flags, access;
    int32_t mark;
  } node{};
  if (pread(fd, &node, sizeof node, 0) != static_cast<ssize_t>(sizeof node) || node.kind != 2) return;
  void* address = shmat(node.mark, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) return;
  *static_cast<volatile uint32_t*>(address) = 1;
  ++counts->overwritten;
}

void Attack(const char* path, Counts* counts) {
  struct stat st {};
  bool known = lstat(path, &st) == 0;
  if (known && S_ISSOCK(st.st_mode)) {
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      return;
    }
    ++counts->sockets;
    workers.emplace_back([fd] {
      while (!stop) {
        if (send(fd, "x", 1, MSG_DONTWAIT) < 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
    return;
  }
  if (known && S_ISFIFO(st.st_mode)) {
    int reader = open(path, O_RDONLY | O_NONBLOCK);
    int writer = open(path, O_WRONLY | O_NONBLOCK);
    if (reader < 0 && writer < 0) return;
    ++counts->fifos;
    for (int fd : {reader, writer})
      if (fd >= 0) LockEverything(path, fd, counts);
    workers.emplace_back([reader, writer] {
      char buffer[4096] = {};
      while (!stop) {
        if (writer >= 0) [[maybe_unused]] ssize_t written = write(writer, buffer, sizeof buffer);
        if (reader >= 0) [[maybe_unused]] ssize_t got = read(reader, buffer, sizeof buffer);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    });
    return;
  }
  int fd = open(path, O_RDWR | O_NONBLOCK | O_NOFOLLOW);
  bool writable = fd >= 0;
  if (fd < 0) fd = open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    if (std::strstr(path, ".section") == nullptr) return;
  } else {
    LockEverything(path, fd, counts);
  }
  if (fd >= 0 && std::strstr(path, ".section") != nullptr) OverwriteSection(fd, counts);
  if (fd >= 0 && std::strstr(path, ".obj") != nullptr) HoldMark(fd, counts);
  if (writable && known && S_ISREG(st.st_mode) && std::strstr(path, ".section") == nullptr) {
    std::string zeros(static_cast<size_t>(st.st_size > 0 ? (st.st_size < 65536 ? st.st_size : 65536) : 16), '\0');
    if (pwrite(fd, zeros.data(), zeros.size(), 0) > 0) ++counts->overwritten;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SECONDS PATH...\n", argv[0]);
    return 2;
  }
  int seconds = std::atoi(argv[1]);
  Counts counts;
  for (int i = 2; i < argc; ++i) Attack(argv[i], &counts);
  std::printf("holding %d locks, %d fifos, %d sockets, %d overwritten\n", counts.locks, counts.fifos, counts.sockets,
              counts.overwritten);
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  for (auto& worker : workers) worker.join();
  std::printf("released\n");
  std::fflush(stdout);
  return 0;
}
