#include "tools/reg/registry_ops.h"

#include <utility>

#include "platform/registry/registry_admin.h"

namespace ztq::reg {

HKEY RootHandle(Root root) {
  switch (root) {
    case Root::kClassesRoot: return HKEY_CLASSES_ROOT;
    case Root::kCurrentUser: return HKEY_CURRENT_USER;
    case Root::kLocalMachine: return HKEY_LOCAL_MACHINE;
    case Root::kUsers: return HKEY_USERS;
    case Root::kCurrentConfig: return HKEY_CURRENT_CONFIG;
  }
  // Reached only by a value that matches none of the cases.
  return nullptr;
}

std::string ErrorText(LSTATUS status) {
  const char* text = "registry error";
  switch (status) {
    case ERROR_FILE_NOT_FOUND: text = "the key or value was not found"; break;
    case ERROR_ACCESS_DENIED: text = "access denied"; break;
    case ERROR_INVALID_HANDLE: text = "invalid handle"; break;
    case ERROR_NOT_ENOUGH_MEMORY: text = "out of memory"; break;
    case ERROR_INVALID_PARAMETER: text = "invalid name or parameter (a key name has at most 255 characters)"; break;
    case ERROR_BAD_PATHNAME: text = "bad key path"; break;
    case ERROR_KEY_DELETED: text = "the key was deleted meanwhile"; break;
    case ERROR_BADDB: text = "the registry database is damaged"; break;
    case ERROR_CANTOPEN: text = "the registry database cannot be opened"; break;
    case ERROR_REGISTRY_IO_FAILED: text = "the registry database could not be read or written"; break;
    case ERROR_FILENAME_EXCED_RANGE:
      text = "the key would lie more than 512 levels below its root, deeper than a registry tree goes";
      break;
    case kErrorTreeTooDeep:
      text = "the tree holds keys more than 512 levels below its root, deeper than a registry tree goes "
             "(\"ztq-reg delete\" removes it)";
      break;
    default: break;
  }
  // This code belongs to the tool and not to Win32, so its number would mean nothing to a user.
  // Others carry theirs, as in "access denied (5)".
  if (status == kErrorTreeTooDeep) return text;
  return std::string(text) + " (" + std::to_string(status) + ")";
}

LSTATUS ReadValues(HKEY key, std::vector<RegValue>* values) {
  values->clear();
  DWORD maxName = 0, maxData = 0;
  LSTATUS status = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName,
                                    &maxData, nullptr, nullptr);
  if (status != ERROR_SUCCESS) return status;
  // The reported name length leaves out the terminating NUL, for which RegEnumValueA needs room.
  std::string name(maxName + 1, '\0');
  std::vector<uint8_t> data(maxData + 1);
  for (DWORD index = 0;;) {
    // Both sizes are in-out parameters: the call overwrites them with the lengths it found, so
    // they are set again from the buffers in each round.
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD dataSize = static_cast<DWORD>(data.size());
    DWORD type = 0;
    status = RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &type, data.data(), &dataSize);
    if (status == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (status == ERROR_MORE_DATA) {  // written meanwhile: grow and read it again
      // The call reports the data size it needs but not the name length, so the name buffer grows
      // by a guess: 16 bytes become 288. The index stays, so the same value is read again.
      name.resize(name.size() * 2 + 256);
      if (dataSize > data.size()) data.resize(dataSize);
      continue;
    }
    if (status != ERROR_SUCCESS) return status;
    RegValue value;
    value.name.assign(name.data(), nameLength);
    value.type = type;
    // Only dataSize bytes belong to this value; the rest of the buffer is spare room or left from
    // an earlier one.
    value.data.assign(data.begin(), data.begin() + dataSize);
    values->push_back(std::move(value));
    ++index;
  }
}

LSTATUS ReadSubkeyNames(HKEY key, std::vector<std::string>* names) {
  names->clear();
  for (DWORD index = 0;; ++index) {
    // A key name has at most 255 characters, so this holds it with its NUL; length comes back
    // without the NUL.
    char name[260];
    DWORD length = sizeof name;
    LSTATUS status = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS) return status;
    names->emplace_back(name, length);
  }
}

// Keys are read one at a time from a list of paths still to read (no
// recursion: a tree's depth costs no stack), each key's subkeys taking its
// place in the list so that parents come first and siblings keep their order.
LSTATUS ReadTree(const KeyPath& path, std::vector<RegKeyBlock>* blocks) {
  std::vector<std::pair<KeyPath, size_t>> pending{{path, KeyDepth(path)}};  // the next to read last
  while (!pending.empty()) {
    auto [at, depth] = std::move(pending.back());
    pending.pop_back();
    // Tested before the key is opened. Blocks read so far stay in the caller's list, which this
    // function appends to and does not clear.
    if (depth > kMaxTreeDepth) return kErrorTreeTooDeep;
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExA(RootHandle(at.root), at.subkey.c_str(), 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS) return status;
    RegKeyBlock block;
    block.path = at;
    std::vector<std::string> subkeys;
    status = ReadValues(key, &block.values);
    if (status == ERROR_SUCCESS) status = ReadSubkeyNames(key, &subkeys);
    // Closed before the status is looked at, so a failed read leaks no handle, and before any
    // subkey is opened, so one handle is open at a time.
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return status;
    blocks->push_back(std::move(block));
    // The list is read from its end, so names go in backwards: for A and B, B is pushed first, and
    // A with everything below it is read before B.
    for (auto name = subkeys.rbegin(); name != subkeys.rend(); ++name)
      pending.push_back({KeyPath{at.root, at.subkey.empty() ? *name : at.subkey + "\\" + *name}, depth + 1});
  }
  return ERROR_SUCCESS;
}

// Depth first without recursion: the open keys from `subkey` down to the
// one being emptied are a list, each opened under the one before it, so any
// depth (also one left deeper than 512 levels) costs no stack and no long
// paths. A key is deleted once it has no subkey left.
LSTATUS DeleteTree(HKEY parent, const std::string& subkey) {
  struct Level {
    HKEY parent;
    std::string name;
    HKEY key;
  };
  std::vector<Level> levels;
  // Closes what is still on the list, so a key closed earlier has to be taken off it first.
  auto closeAll = [&] {
    for (const Level& level : levels) RegCloseKey(level.key);
  };
  HKEY top = nullptr;
  LSTATUS status = RegOpenKeyExA(parent, subkey.c_str(), 0, KEY_ALL_ACCESS, &top);
  if (status != ERROR_SUCCESS) return status;
  levels.push_back({parent, subkey, top});
  while (!levels.empty()) {
    Level& level = levels.back();
    char name[260];
    DWORD length = sizeof name;
    // Index 0 each time: the child found there has been deleted by the time this key is looked at
    // again. Counting up would skip keys as the rest move down.
    status = RegEnumKeyExA(level.key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_SUCCESS) {
      HKEY child = nullptr;
      status = RegOpenKeyExA(level.key, name, 0, KEY_ALL_ACCESS, &child);
      if (status != ERROR_SUCCESS) break;
      // The push may move the list's storage and leave the reference level dangling, so the loop
      // starts over at once.
      levels.push_back({level.key, std::string(name, length), child});
      continue;
    }
    if (status != ERROR_NO_MORE_ITEMS) break;
    RegCloseKey(level.key);
    status = RegDeleteKeyA(level.parent, level.name.c_str());
    // Comes before the status test because this key is already closed; left on the list, it would
    // be closed a second time by closeAll.
    levels.pop_back();
    if (status != ERROR_SUCCESS) break;
  }
  closeAll();
  return status;
}

namespace {

// *line is set before each step, so on failure it holds the line of the key or value that was
// being worked on.
LSTATUS ApplyBlock(const RegKeyBlock& block, int* line) {
  *line = block.line;
  HKEY root = RootHandle(block.path.root);
  if (block.remove) {
    LSTATUS status = DeleteTree(root, block.path.subkey);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;  // nothing to delete
  }
  HKEY key = nullptr;
  DWORD disposition = 0;
  // Opens the key or creates it, along with missing parents, so a block without values still makes
  // its key.
  LSTATUS status = RegCreateKeyExA(root, block.path.subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_ALL_ACCESS, nullptr, &key, &disposition);
  if (status != ERROR_SUCCESS) return status;
  for (const RegValue& value : block.values) {
    *line = value.line;
    if (value.remove) {
      status = RegDeleteValueA(key, value.name.c_str());
      // A value that is already absent is what the entry asks for, so importing the same file
      // twice works.
      if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
    } else {
      status = RegSetValueExA(key, value.name.c_str(), 0, value.type, value.data.data(),
                              static_cast<DWORD>(value.data.size()));
    }
    // Leaves the loop and not the function, so that the key is closed below.
    if (status != ERROR_SUCCESS) break;
  }
  RegCloseKey(key);
  return status;
}

}  // namespace

bool ApplyDocument(const RegDocument& document, RegFileError* error) {
  LSTATUS status = ztq::platform::BeginRegistryTransaction();
  if (status != ERROR_SUCCESS) {
    error->line = 0;
    error->message = "cannot open the registry: " + ErrorText(status);
    return false;
  }
  for (const RegKeyBlock& block : document.keys) {
    int line = 0;
    status = ApplyBlock(block, &line);
    if (status != ERROR_SUCCESS) {
      // Undoes the blocks already applied as well as the values of this one set before the
      // failure.
      ztq::platform::RollbackRegistryTransaction();
      error->line = line;
      error->message = "cannot write " + ShownKeyPath(block.path) + ": " + ErrorText(status);
      return false;
    }
  }
  status = ztq::platform::CommitRegistryTransaction();
  if (status != ERROR_SUCCESS) {
    error->line = 0;
    error->message = "cannot commit the import: " + ErrorText(status);
    return false;
  }
  return true;
}

}  // namespace ztq::reg
