// host/trust/: what the service checks before it trusts a path: that no
// account but root and its own can change what it loads or reads as
// configuration.
//
// A path is trusted when every directory on the way to it, from "/", and the
// path itself belong to root or to the service's account and no other
// account may write them, the rule sshd's StrictModes applies to a user's
// keys. Links are followed the way the system follows them, and each link
// must itself belong to root or the service's account (in a directory that
// others may write, only a link's owner can change it). A directory on the
// way that other accounts may write is accepted only with the sticky bit
// (/tmp): there an account can neither remove nor rename what is not its
// own, so the next step, which must be root's or the service's, stays. The
// path itself gets no such exception: a group- or world-writable file or
// prefix is refused, sticky or not. A path that does not exist is judged by
// the directory that would hold it, which then gets no exception either
// (another account could make the path there).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ztq::host {

struct TrustedOwners {
  uid_t service = 0;  // the service's account; root (0) is always trusted
  bool Trusts(uid_t uid) const { return uid == 0 || uid == service; }
};

enum class PathKind { kDirectory, kFile };

// Whether `path` (absolute) is trusted as a `kind`; when not, `why` names
// the first path on the way that fails, its owner and what is wrong, e.g.
// "/tmp/evil is owned by mallory (uid 1001)".
bool IsTrustedPath(const std::string& path, PathKind kind, const TrustedOwners& owners, std::string& why);

// "mallory (uid 1001)", or "uid 1001" for an account without a name.
std::string OwnerText(uid_t uid);

}  // namespace ztq::host
