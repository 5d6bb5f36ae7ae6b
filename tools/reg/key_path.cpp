/*
 * Turns the text of a registry key path into a root and a subkey, and turns that pair back into
 * text. One table of root names serves both directions: parsing accepts the long or the short
 * name, formatting writes the long one. Parsing fills the result only once the whole text has
 * passed, and the other functions rely on the subkey having no outer backslashes and no empty
 * parts.
 */
#include "tools/reg/key_path.h"

#include <strings.h>

#include <algorithm>

namespace ztq::reg {
namespace {

struct RootNames {
  Root root;
  const char* longName;
  const char* shortName;
};

constexpr RootNames kRoots[] = {
    {Root::kClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},   {Root::kCurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {Root::kLocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"}, {Root::kUsers, "HKEY_USERS", "HKU"},
    {Root::kCurrentConfig, "HKEY_CURRENT_CONFIG", "HKCC"},
};

// A string_view has no terminator, so the sizes are compared first. That bounds strncasecmp and
// keeps "HK" from matching "HKU".
bool SameName(std::string_view text, const char* name) {
  return text.size() == std::char_traits<char>::length(name) && strncasecmp(text.data(), name, text.size()) == 0;
}

}  // namespace

bool ParseKeyPath(std::string_view text, KeyPath* path, std::string* reason) {
  if (text.substr(0, 2) == "\\\\") {
    *reason = "remote registries are not supported";
    return false;
  }
  size_t slash = text.find('\\');
  std::string_view rootText = text.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
  const RootNames* found = nullptr;
  for (const RootNames& root : kRoots)
    if (SameName(rootText, root.longName) || SameName(rootText, root.shortName)) found = &root;
  if (found == nullptr) {
    *reason = "unknown root key \"" + std::string(rootText) + "\"";
    return false;
  }
  // One closing backslash is forgiven: "HKLM\A\" means "A", but a second one leaves an empty part
  // and fails below.
  if (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
  if (!rest.empty()) {
    size_t start = 0;
    // With <= a backslash left at the end is still caught: for "A\" start reaches 2, the size, and
    // the part there is empty.
    while (start <= rest.size()) {
      size_t end = rest.find('\\', start);
      if (end == std::string_view::npos) end = rest.size();
      if (end == start) {
        *reason = "empty key name in \"" + std::string(text) + "\"";
        return false;
      }
      start = end + 1;
    }
  }
  path->root = found->root;
  path->subkey = std::string(rest);
  return true;
}

const char* RootName(Root root) {
  for (const RootNames& names : kRoots)
    if (names.root == root) return names.longName;
  return "";
}

std::string FormatKeyPath(const KeyPath& path) {
  std::string text = RootName(path.root);
  if (!path.subkey.empty()) text += "\\" + path.subkey;
  return text;
}

size_t KeyDepth(const KeyPath& path) {
  if (path.subkey.empty()) return 0;
  // "SOFTWARE\X" has one backslash and so two levels.
  return 1 + static_cast<size_t>(std::count(path.subkey.begin(), path.subkey.end(), '\\'));
}

std::string ShownKeyPath(const KeyPath& path) {
  constexpr size_t kShortPath = 200;
  std::string text = FormatKeyPath(path);
  if (text.size() <= kShortPath) return text;
  size_t levels = KeyDepth(path);
  size_t last = text.find_last_of('\\');
  std::string tail = text.substr(last);
  if (tail.size() > kShortPath / 2) tail = "\\" + tail.substr(1, kShortPath / 2) + "...";
  // Root names are far shorter than 100 characters, so a backslash is always found and the cut
  // falls between two key names.
  size_t cut = text.find_last_of('\\', kShortPath / 2);
  return text.substr(0, cut) + "\\..." + tail + " (" + std::to_string(levels) + (levels == 1 ? " level)" : " levels)");
}

}  // namespace ztq::reg
