// Registry key paths as administrators write them: a root (HKLM or
// HKEY_LOCAL_MACHINE, ...) followed by backslash-separated subkeys.
#pragma once

#include <string>
#include <string_view>

namespace ztq::reg {

enum class Root { kClassesRoot, kCurrentUser, kLocalMachine, kUsers, kCurrentConfig };

struct KeyPath {
  Root root = Root::kLocalMachine;
  std::string subkey;  // empty for the root itself; no leading or trailing backslash
};

// Parses "HKLM\SOFTWARE\X" or "HKEY_LOCAL_MACHINE\SOFTWARE\X" (root names
// without regard to case). False, with a reason, for an unknown root or an
// empty part.
bool ParseKeyPath(std::string_view text, KeyPath* path, std::string* reason);

// "HKEY_LOCAL_MACHINE" and the like.
const char* RootName(Root root);
// The path with the long root name.
std::string FormatKeyPath(const KeyPath& path);
// Levels of the key below its root: 0 for the root itself.
size_t KeyDepth(const KeyPath& path);
// The path for a message: as FormatKeyPath when short, else its start, its
// last part and its depth ("HKEY_LOCAL_MACHINE\a\b...\z (20001 levels)").
std::string ShownKeyPath(const KeyPath& path);

}  // namespace ztq::reg
