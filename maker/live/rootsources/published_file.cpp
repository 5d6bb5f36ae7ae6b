// Reading the published copy as outside input: the folder and the file are
// opened without following links, and the checks are made on what was
// opened, so nothing can be swapped in between check and read.
#include <cerrno>
#include <cstring>

#include "maker/live/rootsources/root_sources.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/unique_fd.h"
#endif

namespace ztq::maker::live {

#ifdef _WIN32

// The Windows build answers from the maker's own libraries: nothing is published.
std::optional<PublishedText> ReadPublishedFile(const std::string&, uint32_t, std::string* error) {
  if (error) *error = "not published on this system";
  return std::nullopt;
}

#else

namespace {

using Descriptor = ztq::platform::UniqueFd;

std::optional<PublishedText> Refuse(std::string* error, const std::string& why) {
  if (error) *error = why;
  return std::nullopt;
}

// Owned by the publisher and writable by no one else: no other account can
// have put it there or changed it.
std::optional<std::string> Untrusted(const struct stat& st, uint32_t uid) {
  if (st.st_uid != uid)
    return "owned by uid " + std::to_string(st.st_uid) + ", not " + std::to_string(uid) + (uid == 0 ? " (root)" : "");
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "writable by other accounts than its owner";
  return std::nullopt;
}

}  // namespace

std::optional<PublishedText> ReadPublishedFile(const std::string& file, uint32_t uid, std::string* error) {
  size_t slash = file.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  Descriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) {
    if (errno == ENOENT) return Refuse(error, "not published (no folder " + folder + ")");
    return Refuse(error, "folder cannot be opened (" + std::string(std::strerror(errno)) + ")");
  }
  struct stat st {};
  if (fstat(dir.get(), &st) != 0) return Refuse(error, "folder cannot be examined");
  if (std::optional<std::string> why = Untrusted(st, uid)) return Refuse(error, "folder " + *why);
  // O_NONBLOCK: a FIFO put in its place does not hang the probe.
  Descriptor in(openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (in.get() < 0) {
    if (errno == ENOENT) return Refuse(error, "not published (no such file)");
    if (errno == ELOOP) return Refuse(error, "a symbolic link, not the published file");
    return Refuse(error, "cannot be opened (" + std::string(std::strerror(errno)) + ")");
  }
  if (fstat(in.get(), &st) != 0) return Refuse(error, "cannot be examined");
  if (!S_ISREG(st.st_mode)) return Refuse(error, "not a regular file");
  if (std::optional<std::string> why = Untrusted(st, uid)) return Refuse(error, *why);
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > kMaxRootSourcesBytes)
    return Refuse(error, std::to_string(st.st_size) + " bytes, more than the " +
                             std::to_string(kMaxRootSourcesBytes >> 20) + " MiB it may have");
  PublishedText published;
  std::time_t now = std::time(nullptr);
  published.age = now - st.st_mtime;
  // A little ahead of this clock is the writer's rounding; far ahead is a clock set back.
  if (published.age < -60) return Refuse(error, "written " + std::to_string(-published.age) + " s in the future");
  if (published.age < 0) published.age = 0;
  published.text.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < published.text.size()) {
    ssize_t n = read(in.get(), published.text.data() + got, published.text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Refuse(error, "cannot be read (" + std::string(std::strerror(errno)) + ")");
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  // Files are replaced by rename, never rewritten: a short read is a fault.
  if (got != published.text.size()) return Refuse(error, "shorter than its size; cannot be read");
  return published;
}

#endif

}  // namespace ztq::maker::live
