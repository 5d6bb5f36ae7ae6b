#include "tools/reg/registry_ops.h"

#include "platform/registry_admin.h"

namespace ztq::reg {

HKEY RootHandle(Root root) {
  switch (root) {
    case Root::kClassesRoot: return HKEY_CLASSES_ROOT;
    case Root::kCurrentUser: return HKEY_CURRENT_USER;
    case Root::kLocalMachine: return HKEY_LOCAL_MACHINE;
    case Root::kUsers: return HKEY_USERS;
    case Root::kCurrentConfig: return HKEY_CURRENT_CONFIG;
  }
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
    default: break;
  }
  return std::string(text) + " (" + std::to_string(status) + ")";
}

LSTATUS ReadValues(HKEY key, std::vector<RegValue>* values) {
  values->clear();
  DWORD maxName = 0, maxData = 0;
  LSTATUS status = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName,
                                    &maxData, nullptr, nullptr);
  if (status != ERROR_SUCCESS) return status;
  std::string name(maxName + 1, '\0');
  std::vector<uint8_t> data(maxData + 1);
  for (DWORD index = 0;;) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD dataSize = static_cast<DWORD>(data.size());
    DWORD type = 0;
    status = RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &type, data.data(), &dataSize);
    if (status == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (status == ERROR_MORE_DATA) {  // written meanwhile: grow and read it again
      name.resize(name.size() * 2 + 256);
      if (dataSize > data.size()) data.resize(dataSize);
      continue;
    }
    if (status != ERROR_SUCCESS) return status;
    RegValue value;
    value.name.assign(name.data(), nameLength);
    value.type = type;
    value.data.assign(data.begin(), data.begin() + dataSize);
    values->push_back(std::move(value));
    ++index;
  }
}

LSTATUS ReadSubkeyNames(HKEY key, std::vector<std::string>* names) {
  names->clear();
  for (DWORD index = 0;; ++index) {
    char name[260];
    DWORD length = sizeof name;
    LSTATUS status = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS) return status;
    names->emplace_back(name, length);
  }
}

LSTATUS ReadTree(const KeyPath& path, std::vector<RegKeyBlock>* blocks) {
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExA(RootHandle(path.root), path.subkey.c_str(), 0, KEY_READ, &key);
  if (status != ERROR_SUCCESS) return status;
  RegKeyBlock block;
  block.path = path;
  std::vector<std::string> subkeys;
  status = ReadValues(key, &block.values);
  if (status == ERROR_SUCCESS) status = ReadSubkeyNames(key, &subkeys);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return status;
  blocks->push_back(std::move(block));
  for (const std::string& name : subkeys) {
    KeyPath child{path.root, path.subkey.empty() ? name : path.subkey + "\\" + name};
    status = ReadTree(child, blocks);
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

LSTATUS DeleteTree(HKEY parent, const std::string& subkey) {
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExA(parent, subkey.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (status != ERROR_SUCCESS) return status;
  std::vector<std::string> children;
  status = ReadSubkeyNames(key, &children);
  for (const std::string& child : children) {
    if (status != ERROR_SUCCESS) break;
    status = DeleteTree(key, child);
  }
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return status;
  return RegDeleteKeyA(parent, subkey.c_str());
}

namespace {

LSTATUS ApplyBlock(const RegKeyBlock& block, int* line) {
  *line = block.line;
  HKEY root = RootHandle(block.path.root);
  if (block.remove) {
    LSTATUS status = DeleteTree(root, block.path.subkey);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;  // nothing to delete
  }
  HKEY key = nullptr;
  DWORD disposition = 0;
  LSTATUS status = RegCreateKeyExA(root, block.path.subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_ALL_ACCESS, nullptr, &key, &disposition);
  if (status != ERROR_SUCCESS) return status;
  for (const RegValue& value : block.values) {
    *line = value.line;
    if (value.remove) {
      status = RegDeleteValueA(key, value.name.c_str());
      if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
    } else {
      status = RegSetValueExA(key, value.name.c_str(), 0, value.type, value.data.data(),
                              static_cast<DWORD>(value.data.size()));
    }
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
      ztq::platform::RollbackRegistryTransaction();
      error->line = line;
      error->message = "cannot write " + FormatKeyPath(block.path) + ": " + ErrorText(status);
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
