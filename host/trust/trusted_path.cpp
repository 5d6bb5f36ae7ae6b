#include "host/trust/trusted_path.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

namespace ztq::host {

namespace {

// As many links as the system follows in one path.
constexpr int kMaxLinks = 40;

void PushComponents(const std::string& path, std::deque<std::string>& rest) {
  std::deque<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = slash + 1;
  }
  rest.insert(rest.begin(), parts.begin(), parts.end());
}

std::string Join(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

std::string Parent(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

bool WritableByOthers(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// The owner and mode of one step. `onTheWay`: a directory that leads
// further, which may be writable by others when it is sticky.
bool StepIsTrusted(const std::string& path, const struct stat& st, bool onTheWay, const TrustedOwners& owners,
                   std::string& why) {
  if (!owners.Trusts(st.st_uid)) {
    why = path + " is owned by " + OwnerText(st.st_uid);
    return false;
  }
  bool stickyDirectory = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0;
  if (WritableByOthers(st) && !(onTheWay && stickyDirectory)) {
    why = path + " (owned by " + OwnerText(st.st_uid) + ") may be written by " +
          ((st.st_mode & S_IWOTH) != 0 ? "every account" : "its group (gid " + std::to_string(st.st_gid) + ")");
    return false;
  }
  return true;
}

}  // namespace

std::string OwnerText(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  std::string number = "uid " + std::to_string(uid);
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) return number;
  return std::string(found->pw_name) + " (" + number + ")";
}

bool IsTrustedPath(const std::string& path, PathKind kind, const TrustedOwners& owners, std::string& why) {
  if (path.empty() || path[0] != '/') {
    why = "\"" + path + "\" is not an absolute path";
    return false;
  }
  struct stat st {};
  if (lstat("/", &st) != 0 || !StepIsTrusted("/", st, true, owners, why)) {
    if (why.empty()) why = std::string("/: ") + std::strerror(errno);
    return false;
  }
  std::deque<std::string> rest;
  PushComponents(path, rest);
  std::string current = "/";  // what is resolved so far, no link in it
  int links = 0;
  while (!rest.empty()) {
    std::string name = rest.front();
    rest.pop_front();
    if (name == "..") {
      current = Parent(current);  // checked on the way down
      continue;
    }
    std::string next = Join(current, name);
    if (lstat(next.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        why = next + ": " + std::strerror(errno);
        return false;
      }
      // Not there: whoever may write the directory that would hold it could
      // put it there.
      struct stat holder {};
      if (lstat(current.c_str(), &holder) != 0) {
        why = current + ": " + std::strerror(errno);
        return false;
      }
      return StepIsTrusted(current, holder, false, owners, why);
    }
    if (S_ISLNK(st.st_mode)) {
      if (!owners.Trusts(st.st_uid)) {
        why = next + " is a link owned by " + OwnerText(st.st_uid);
        return false;
      }
      if (++links > kMaxLinks) {
        why = path + ": too many links";
        return false;
      }
      std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
      ssize_t length = readlink(next.c_str(), target.data(), target.size());
      if (length < 0 || static_cast<size_t>(length) >= target.size()) {
        why = next + ": the link cannot be read";
        return false;
      }
      target.resize(static_cast<size_t>(length));
      PushComponents(target, rest);
      if (!target.empty() && target[0] == '/') current = "/";
      continue;
    }
    bool last = rest.empty();
    if (!last && !S_ISDIR(st.st_mode)) {
      why = next + " is not a directory";
      return false;
    }
    if (!StepIsTrusted(next, st, !last, owners, why)) return false;
    current = next;
  }
  if (lstat(current.c_str(), &st) != 0) {
    why = current + ": " + std::strerror(errno);
    return false;
  }
  if (kind == PathKind::kFile && !S_ISREG(st.st_mode)) {
    why = current + " is not a regular file";
    return false;
  }
  if (kind == PathKind::kDirectory && !S_ISDIR(st.st_mode)) {
    why = current + " is not a directory";
    return false;
  }
  // The path itself, sticky or not, is no one else's to write.
  return StepIsTrusted(current, st, false, owners, why);
}

}  // namespace ztq::host
