/*
 * Keeps one registry key open and runs the registry calls on it, recording the latest result in
 * lastResult_. Open and Create fill the handle, then the snapshot info_, then the optional lists.
 * The enumerators move two shared cursors, and the larger operations loop over them: FindValue
 * walks the values, QueryValue finds a value and reads it again by index, and the typed reads go
 * through QueryValue. Read buffers are sized from the snapshot's largest value size. A helper
 * called in between can move a cursor or replace the last result, so BuildListsAfterOpen saves
 * that result.
 */
#include "registry/registry_key.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

LPSTR CopyText(LPCSTR text, size_t length) {
  LPSTR copy = new (std::nothrow) CHAR[length + 1];
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// Copies the statistics and a class-name copy of its own; `to` may be `from`.
void AssignInfo(KeyInfo* to, const KeyInfo& from) {
  if (to == &from) return;
  // The new class text is made before the old one is deleted. The structure copy then brings in
  // the source's pointer, so the own copy is put back last; without that, two structures would
  // delete the same block.
  LPSTR className = from.className != nullptr ? CopyText(from.className, std::strlen(from.className)) : nullptr;
  delete[] to->className;
  *to = from;
  to->className = className;
}

// Copies an enumerated name into the caller's buffer of `capacity` bytes,
// cut to capacity - 1 and ended with a NUL; answers the characters copied.
DWORD CopyEnumeratedName(LPCSTR found, DWORD foundLength, LPSTR name, DWORD capacity) {
  if (name == nullptr || capacity == 0) return 0;
  // One byte is kept for the NUL. With capacity 4 and the name "alpha" of 5 characters, 3 are
  // copied and the buffer holds "alp".
  DWORD copied = foundLength < capacity - 1 ? foundLength : capacity - 1;
  std::memcpy(name, found, copied);
  name[copied] = '\0';
  return copied;
}

}  // namespace

void ReleaseKeyInfo(KeyInfo* info) {
  if (info == nullptr) return;
  delete[] info->className;
  info->className = nullptr;
}

RegistryKey::RegistryKey(WORD options) : options_(options), autoRefresh_((options & NoAutoRefresh) == 0) {}

RegistryKey::~RegistryKey() {
  ReleaseSubkeyList();
  ReleaseValueList();
  delete[] name_;
  ReleaseKeyInfo(&info_);
  if (handle_ != nullptr) RegCloseKey(handle_);
}

LONG RegistryKey::Fail() {
  lastResult_ = -1;
  return -1;
}

// Folds registry types into the classes that QueryValue compares: REG_EXPAND_SZ (2) becomes 1 and
// REG_DWORD_BIG_ENDIAN (5) becomes 4. Other types stand for themselves, so REG_BINARY (3) already
// equals BinaryClass.
DWORD RegistryKey::TypeClass(DWORD type) {
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ:
      return StringClass;
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN:
      return DwordClass;
    default:
      return type;
  }
}

// Slots 0 to 4: opening and closing.

LONG RegistryKey::CreateUnder(RegistryKey* parent, LPCSTR subkey, LPCSTR className, DWORD options, REGSAM access) {
  if (parent == nullptr) return Fail();
  return Create(parent->handle_, subkey, className, options, access);
}

LONG RegistryKey::Create(HKEY parent, LPCSTR subkey, LPCSTR className, DWORD options, REGSAM access) {
  lastResult_ = -1;
  if (parent == nullptr || subkey == nullptr) return -1;
  // A key that was open is closed first, except when its own handle is the parent: the call below
  // still needs that handle.
  if (handle_ != nullptr && handle_ != parent) Close();
  HKEY created = nullptr;
  DWORD disposition = 0;
  lastResult_ = RegCreateKeyExA(parent, subkey, 0, const_cast<LPSTR>(className), options, access, nullptr, &created,
                                &disposition);
  if (lastResult_ != ERROR_SUCCESS) return lastResult_;
  handle_ = created;
  disposition_ = disposition;
  parent_ = parent;
  delete[] name_;
  name_ = CopyText(subkey, std::strlen(subkey));
  RefreshInfo(autoRefresh_, nullptr);
  BuildListsAfterOpen();
  return lastResult_;
}

LONG RegistryKey::OpenUnder(RegistryKey* parent, LPCSTR subkey, REGSAM access) {
  if (parent == nullptr) return Fail();
  return Open(parent->handle_, subkey, access);
}

LONG RegistryKey::Open(HKEY parent, LPCSTR subkey, REGSAM access) {
  lastResult_ = -1;
  if (parent == nullptr) return -1;
  if (handle_ != nullptr && handle_ != parent) Close();
  HKEY opened = nullptr;
  lastResult_ = RegOpenKeyExA(parent, subkey, 0, access, &opened);
  if (lastResult_ != ERROR_SUCCESS) return lastResult_;
  handle_ = opened;
  parent_ = parent;
  // The snapshot is taken here even with NoAutoRefresh, because DeleteAllValues and the list
  // builders decide from its counts whether there is anything to do.
  RefreshInfo(TRUE, nullptr);
  BuildListsAfterOpen();
  return lastResult_;
}

// The lists' own enumerations end with ERROR_NO_MORE_ITEMS; the open or
// create still reports its own result.
void RegistryKey::BuildListsAfterOpen() {
  LONG result = lastResult_;
  if (HasOption(ListSubkeys)) BuildSubkeyList();
  if (HasOption(ListValues)) BuildValueList();
  lastResult_ = result;
}

// The handle is forgotten whatever RegCloseKey answers, so a second Close fails with -1 instead of
// closing it twice. The snapshot, the lists and the cursors stay as they were.
LONG RegistryKey::Close() {
  if (handle_ == nullptr) return Fail();
  lastResult_ = RegCloseKey(handle_);
  handle_ = nullptr;
  return lastResult_;
}

// Slots 5 to 7: deleting.

LONG RegistryKey::DeleteSubKey(LPCSTR name) {
  if (handle_ == nullptr || name == nullptr) return Fail();
  lastResult_ = RegDeleteKeyA(handle_, name);
  return lastResult_;
}

// Empties the named subkey through a child object, values first and then subkeys by recursion, and
// deletes the key itself last, because RegDeleteKeyA on NT refuses a key that still has subkeys.
// The first failure stops the work and is handed up, leaving in place what was not yet deleted.
LONG RegistryKey::DeleteSubKeyTree(LPCSTR name) {
  if (handle_ == nullptr || name == nullptr) return Fail();
  BOOL savedAutoRefresh = autoRefresh_;
  autoRefresh_ = FALSE;
  RegistryKey child(0);
  LONG result = child.Open(handle_, name, KEY_ALL_ACCESS);
  if (result == ERROR_SUCCESS) {
    result = child.DeleteAllValues();
    if (result == ERROR_NO_MORE_ITEMS) result = ERROR_SUCCESS;  // every value deleted
  }
  // Subkeys go one by one, always the first that is left.
  while (result == ERROR_SUCCESS && child.SubkeyCount() != 0) {
    // The count tested by the loop comes from the child's snapshot and does not fall as subkeys
    // go. With two subkeys, index 0 yields the first, then the second, then ERROR_NO_MORE_ITEMS
    // with length 0, and that ends the loop.
    CHAR subkey[RegistryNameBufferSize];
    DWORD length = sizeof subkey;
    child.EnumSubKey(subkey, &length, nullptr, nullptr, 0);
    if (length == 0) {
      if (child.LastResult() != ERROR_NO_MORE_ITEMS) result = child.LastResult();
      break;
    }
    result = child.DeleteSubKeyTree(subkey);
  }
  if (child.Handle() != nullptr) child.Close();
  if (result == ERROR_SUCCESS)
    DeleteSubKey(name);
  else
    lastResult_ = result;
  autoRefresh_ = savedAutoRefresh;
  return lastResult_;
}

// Deletes the value at index 0 again and again, since later values move down. The run normally
// ends with ERROR_NO_MORE_ITEMS, which DeleteSubKeyTree turns into success; a snapshot without
// values answers ERROR_SUCCESS at once.
LONG RegistryKey::DeleteAllValues() {
  if (handle_ == nullptr) return Fail();
  if (info_.valueCount == 0) {
    lastResult_ = ERROR_SUCCESS;
    return ERROR_SUCCESS;
  }
  for (;;) {
    CHAR name[RegistryNameBufferSize];
    DWORD length = sizeof name;
    FirstValue(name, &length, nullptr, nullptr, nullptr);
    if (length == 0) break;
    if (DeleteValue(name) != ERROR_SUCCESS) break;
  }
  return lastResult_;
}

// Slots 8 and 9: subkey enumeration.

LONG RegistryKey::NextSubKey(LPSTR name, LPDWORD nameLength, LPSTR className, LPDWORD classLength) {
  return EnumSubKey(name, nameLength, className, classLength, -1);
}

// Index -1 steps the cursor forward and another index sets it; it starts at -1, so a first
// NextSubKey reads index 0. The cursor moves before the registry call and stays moved if that
// fails. A failed registry call sets the name length to 0, which the loops in this class take as
// their end.
LONG RegistryKey::EnumSubKey(LPSTR name, LPDWORD nameLength, LPSTR className, LPDWORD classLength, LONG index) {
  if (handle_ == nullptr) return Fail();
  if (index == -1)
    index = ++subkeyCursor_;
  else
    subkeyCursor_ = index;
  DWORD capacity = (name != nullptr && nameLength != nullptr) ? *nameLength : 0;
  CHAR found[RegistryNameBufferSize];
  CHAR foundClass[RegistryNameBufferSize];
  DWORD foundLength = sizeof found;
  DWORD foundClassLength = sizeof foundClass;
  lastResult_ = RegEnumKeyExA(handle_, static_cast<DWORD>(index), found, &foundLength, nullptr, foundClass,
                              &foundClassLength, nullptr);
  if (lastResult_ == ERROR_SUCCESS) {
    DWORD copied = CopyEnumeratedName(found, foundLength, name, capacity);
    if (nameLength != nullptr) *nameLength = copied;
    if (className != nullptr && classLength != nullptr) {
      DWORD classCopied = foundClassLength < *classLength ? foundClassLength : *classLength;
      std::memcpy(className, foundClass, classCopied);
      *classLength = classCopied;
    }
  } else {
    if (nameLength != nullptr) *nameLength = 0;
    if (name != nullptr && capacity != 0) name[0] = '\0';
  }
  return lastResult_;
}

// Slots 10 to 12: writing.

LONG RegistryKey::SetString(LPCSTR name, LPCSTR text) {
  if (handle_ == nullptr || name == nullptr || text == nullptr) return Fail();
  // The size counts the NUL, so "abc" is stored as 4 bytes and QueryString later answers 4 for it.
  // After a refresh the result returned is that of the refresh.
  lastResult_ = RegSetValueExA(handle_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                               static_cast<DWORD>(std::strlen(text) + 1));
  if (lastResult_ == ERROR_SUCCESS && autoRefresh_) RefreshInfo(TRUE, nullptr);
  return lastResult_;
}

LONG RegistryKey::SetBinary(LPCSTR name, const BYTE* data, DWORD size) {
  if (handle_ == nullptr || name == nullptr || data == nullptr || size == 0) return Fail();
  lastResult_ = RegSetValueExA(handle_, name, 0, REG_BINARY, data, size);
  if (lastResult_ == ERROR_SUCCESS && autoRefresh_) RefreshInfo(TRUE, nullptr);
  return lastResult_;
}

LONG RegistryKey::SetDword(LPCSTR name, DWORD value, BOOL bigEndian) {
  if (handle_ == nullptr || name == nullptr) return Fail();
  // QueryDword copies the four bytes back in the same order for both types, so a value written
  // here reads back equal.
  BYTE bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);  // the four bytes as they are, whatever the type says
  lastResult_ = RegSetValueExA(handle_, name, 0, bigEndian ? REG_DWORD_BIG_ENDIAN : REG_DWORD, bytes, sizeof bytes);
  if (lastResult_ == ERROR_SUCCESS && autoRefresh_) RefreshInfo(TRUE, nullptr);
  return lastResult_;
}

// Slots 13 to 16: typed reads.

DWORD RegistryKey::QueryString(LPCSTR name, LPSTR buffer, DWORD capacity, LPDWORD length) {
  // The length is cleared before the checks, so it is 0 on failure. A missing handle or argument
  // makes the function itself answer 0xFFFFFFFF, while a value that cannot be read answers 0.
  if (length != nullptr) *length = 0;
  if (handle_ == nullptr || name == nullptr || buffer == nullptr || capacity == 0) return static_cast<DWORD>(Fail());
  buffer[0] = '\0';
  DWORD read = QueryValue(name, StringClass, buffer, capacity);
  if (read == 0) buffer[0] = '\0';
  if (length != nullptr) *length = read;
  return read;
}

DWORD RegistryKey::QueryDword(LPCSTR name) {
  // A stored 0xFFFFFFFF looks the same as a missing value; a caller that must tell them apart can
  // ask FindValue.
  if (handle_ == nullptr || name == nullptr) return static_cast<DWORD>(Fail());
  DWORD value = 0;
  if (QueryValue(name, DwordClass, &value, sizeof value) == 0) return 0xFFFFFFFF;
  return value;
}

LPBYTE RegistryKey::QueryBinary(LPCSTR name, LPDWORD length) {
  if (length != nullptr) *length = 0;
  if (handle_ == nullptr || name == nullptr) {
    Fail();
    return nullptr;
  }
  DWORD size = MaxValueDataSize();
  auto* block = static_cast<LPBYTE>(std::malloc(size != 0 ? size : 1));
  if (block == nullptr) return nullptr;
  DWORD read = QueryValue(name, BinaryClass, block, size);
  if (read == 0) {
    std::free(block);
    return nullptr;
  }
  if (read < size) {
    // If shrinking fails, realloc leaves the old block valid, and that one is returned.
    if (auto* smaller = static_cast<LPBYTE>(std::realloc(block, read))) block = smaller;
  }
  if (length != nullptr) *length = read;
  return block;
}

// The data is read whole into a buffer of the key's largest value size, and
// copied only when the caller's capacity holds it: a value larger than the
// caller's buffer is refused with 0 (last result ERROR_MORE_DATA), never cut
// and never written past the buffer.
DWORD RegistryKey::QueryValue(LPCSTR name, DWORD typeClass, LPVOID output, DWORD capacity) {
  if (handle_ == nullptr || name == nullptr) return static_cast<DWORD>(Fail());
  DWORD type = 0;
  LONG index = FindValue(name, &type);
  if (index < 0 || TypeClass(type) != typeClass) return 0;
  DWORD size = MaxValueDataSize();
  // At least four zeroed bytes, so that a short DWORD value reads as zeros.
  DWORD bufferSize = size < sizeof(DWORD) ? sizeof(DWORD) : size;
  BYTE* data = new (std::nothrow) BYTE[bufferSize]();
  if (data == nullptr) return 0;
  CHAR found[RegistryNameBufferSize];
  DWORD foundLength = sizeof found;
  DWORD foundType = 0;
  DWORD dataLength = size;
  // The value is read again by index: it must still be the value found.
  LONG result = EnumValue(found, &foundLength, &foundType, data, &dataLength, index);
  // Another process may add or delete values between the two reads and so shift the indexes; name
  // and class are therefore compared again before the data is used.
  if (result != ERROR_SUCCESS || std::strcmp(found, name) != 0 || TypeClass(foundType) != typeClass) {
    delete[] data;
    return 0;
  }
  if (output != nullptr) {
    auto* out = static_cast<BYTE*>(output);
    bool fits = true;
    switch (typeClass) {
      case StringClass: {
        // With capacity 4, "abc" stored with its NUL (4 bytes) fits exactly, "abc" without it (3
        // bytes) fits and gets a NUL at index 3, and "abcd" without a NUL (4 bytes) is refused
        // because none could be added.
        bool terminated = dataLength != 0 && data[dataLength - 1] == '\0';
        fits = dataLength < capacity || (terminated && dataLength == capacity);
        if (fits) {
          std::memcpy(out, data, dataLength);
          if (dataLength < capacity) out[dataLength] = '\0';
        }
        break;
      }
      case BinaryClass:
      case REG_RESOURCE_LIST:
        fits = dataLength <= capacity;
        if (fits) std::memcpy(out, data, dataLength);
        break;
      case DwordClass:
        fits = capacity >= sizeof(DWORD);
        // Four bytes are copied even if fewer are stored: a one-byte 07 is handed over as 07 00 00
        // 00, which is 7 on a little-endian machine.
        if (fits) std::memcpy(out, data, sizeof(DWORD));
        break;
      default:
        break;
    }
    if (!fits) {
      delete[] data;
      // The enumeration succeeded, so the refusal must be recorded here for a caller to tell it
      // from a missing value.
      lastResult_ = ERROR_MORE_DATA;
      return 0;
    }
  }
  delete[] data;
  return dataLength;
}

// Slots 17 to 20: values by name and by index.

// The comparison is exact, with regard to case.
LONG RegistryKey::FindValue(LPCSTR name, LPDWORD type) {
  // Answers the index, where valueCursor_ then also stands, or -1. The handle is checked here
  // because EnumValue without one leaves the length unchanged, and the loop below ends on length
  // 0. After a miss *type may hold the type of the last value read.
  if (handle_ == nullptr || name == nullptr) return Fail();
  CHAR found[RegistryNameBufferSize];
  DWORD length = sizeof found;
  FirstValue(found, &length, type, nullptr, nullptr);
  while (length != 0) {
    if (std::strcmp(found, name) == 0) return valueCursor_;
    // EnumValue has replaced the length with that of the last name, so the full buffer size is set
    // again.
    length = sizeof found;
    EnumValue(found, &length, type, nullptr, nullptr, -1);
  }
  return -1;
}

LONG RegistryKey::DeleteValue(LPCSTR name) {
  if (handle_ == nullptr || name == nullptr) return Fail();
  lastResult_ = RegDeleteValueA(handle_, name);
  if (lastResult_ == ERROR_SUCCESS && autoRefresh_) RefreshInfo(TRUE, nullptr);
  return lastResult_;
}

LONG RegistryKey::FirstValue(LPSTR name, LPDWORD nameLength, LPDWORD type, LPBYTE data, LPDWORD dataLength) {
  return EnumValue(name, nameLength, type, data, dataLength, 0);
}

LONG RegistryKey::EnumValue(LPSTR name, LPDWORD nameLength, LPDWORD type, LPBYTE data, LPDWORD dataLength,
                            LONG index) {
  if (handle_ == nullptr) return Fail();
  // The snapshot is renewed at each step: a search that misses among 10 values makes 11 such
  // queries besides its enumeration calls. NoAutoRefresh saves them.
  if (autoRefresh_) RefreshInfo(TRUE, nullptr);
  if (index == -1)
    index = ++valueCursor_;
  else
    valueCursor_ = index;
  DWORD capacity = (name != nullptr && nameLength != nullptr) ? *nameLength : 0;
  CHAR found[RegistryNameBufferSize];
  DWORD foundLength = sizeof found;
  DWORD foundType = 0;
  // The data buffer goes straight to the registry, so *dataLength must hold its size on entry. A
  // buffer that is too small counts as a failure and also gives a name length of 0.
  lastResult_ = RegEnumValueA(handle_, static_cast<DWORD>(index), found, &foundLength, nullptr, &foundType, data,
                              dataLength);
  if (lastResult_ == ERROR_SUCCESS) {
    DWORD copied = CopyEnumeratedName(found, foundLength, name, capacity);
    if (nameLength != nullptr) *nameLength = copied;
    if (type != nullptr) *type = foundType;
  } else {
    if (nameLength != nullptr) *nameLength = 0;
    if (name != nullptr && capacity != 0) name[0] = '\0';
  }
  return lastResult_;
}

// Snapshot and lists.

KeyInfo* RegistryKey::RefreshInfo(BOOL query, KeyInfo* destination) {
  // With query set, the key is asked and the answer goes to info_ and to the destination, if
  // given; otherwise the destination gets a copy of info_. The destination must be an initialised
  // KeyInfo, because its old class text is deleted, and its owner releases the new one. A failure
  // answers null.
  if (handle_ == nullptr) {
    lastResult_ = -1;
    return nullptr;
  }
  if (destination == &info_) destination = nullptr;
  KeyInfo* target = destination != nullptr ? destination : &info_;
  if (query) {
    CHAR className[RegistryNameBufferSize];
    DWORD classLength = sizeof className;
    // The query fills a local structure, so a failure leaves the earlier snapshot whole.
    KeyInfo fresh;
    lastResult_ = RegQueryInfoKeyA(handle_, className, &classLength, nullptr, &fresh.subkeyCount,
                                   &fresh.maxSubkeyNameLength, &fresh.maxClassNameLength, &fresh.valueCount,
                                   &fresh.maxValueNameLength, &fresh.maxValueDataSize, &fresh.securityDescriptorSize,
                                   &fresh.lastWriteTime);
    if (lastResult_ == ERROR_SUCCESS) {
      fresh.classNameLength = classLength;
      // A key without class leaves no class text from an earlier snapshot.
      LPSTR copy = classLength != 0 ? CopyText(className, classLength) : nullptr;
      delete[] target->className;
      *target = fresh;
      target->className = copy;
      if (destination != nullptr) AssignInfo(&info_, *destination);
    }
  } else {
    if (destination != nullptr) AssignInfo(destination, info_);
    lastResult_ = ERROR_SUCCESS;
  }
  return lastResult_ == ERROR_SUCCESS ? target : nullptr;
}

// The number picks one size from the snapshot; 3 is the one behind MaxValueDataSize. A refresh
// that fails leaves the earlier figures to be returned, and the last result is overwritten either
// way.
DWORD RegistryKey::InfoField(int field) {
  RefreshInfo(autoRefresh_, nullptr);
  switch (field) {
    case 0:
      return info_.maxSubkeyNameLength;
    case 1:
      return info_.maxClassNameLength;
    case 2:
      return info_.maxValueNameLength;
    case 3:
      return info_.maxValueDataSize;
    case 4:
      return info_.securityDescriptorSize;
    default:
      return 0;
  }
}

void RegistryKey::ReleaseSubkeyList() {
  for (DWORD i = 0; i < subkeyListCount_; ++i) {
    delete[] subkeyList_[i].name;
    ReleaseKeyInfo(&subkeyList_[i].info);
  }
  delete[] subkeyList_;
  subkeyList_ = nullptr;
  subkeyListCount_ = 0;
}

void RegistryKey::ReleaseValueList() {
  for (DWORD i = 0; i < valueListCount_; ++i) delete[] valueList_[i].name;
  delete[] valueList_;
  valueList_ = nullptr;
  valueListCount_ = 0;
}

// Names are read through a buffer of RegistryNameBufferSize bytes, so that
// no subkey name that the registry allows is cut (a cut name could open a
// different subkey).
SubkeyEntry* RegistryKey::BuildSubkeyList() {
  ReleaseSubkeyList();
  // RefreshInfo answers null without an open handle, so the loop below does not start without one.
  // The second count check catches subkeys that vanished since the earlier snapshot.
  if (info_.subkeyCount == 0 || RefreshInfo(TRUE, nullptr) == nullptr || info_.subkeyCount == 0) return nullptr;
  DWORD count = info_.subkeyCount;
  subkeyList_ = new (std::nothrow) SubkeyEntry[count];
  if (subkeyList_ == nullptr) return nullptr;
  subkeyListCount_ = count;
  // Options 0 keep the child from building lists of its own, so one level is read.
  RegistryKey child(0);
  CHAR name[RegistryNameBufferSize];
  DWORD length = sizeof name;
  EnumSubKey(name, &length, nullptr, nullptr, 0);
  while (length != 0) {
    // The entry number is the enumeration index. A subkey added after the count was taken can fall
    // outside the array and is then left out.
    if (child.Open(handle_, name, KEY_ALL_ACCESS) == ERROR_SUCCESS && subkeyCursor_ >= 0 &&
        static_cast<DWORD>(subkeyCursor_) < count) {
      SubkeyEntry& entry = subkeyList_[subkeyCursor_];
      delete[] entry.name;
      entry.name = CopyText(name, length);
      child.RefreshInfo(TRUE, &entry.info);
    }
    if (child.Handle() != nullptr) child.Close();
    length = sizeof name;
    EnumSubKey(name, &length, nullptr, nullptr, -1);
  }
  return subkeyList_;
}

ValueEntry* RegistryKey::BuildValueList() {
  ReleaseValueList();
  if (info_.valueCount == 0 || RefreshInfo(TRUE, nullptr) == nullptr || info_.valueCount == 0) return nullptr;
  DWORD count = info_.valueCount;
  valueList_ = new (std::nothrow) ValueEntry[count];
  if (valueList_ == nullptr) return nullptr;
  valueListCount_ = count;
  DWORD size = MaxValueDataSize();
  BYTE* data = new (std::nothrow) BYTE[size != 0 ? size : 1];
  if (data == nullptr) {
    ReleaseValueList();
    return nullptr;
  }
  CHAR name[RegistryNameBufferSize];
  DWORD length = sizeof name;
  DWORD type = 0;
  DWORD dataLength = size;
  FirstValue(name, &length, &type, data, &dataLength);
  while (length != 0) {
    if (valueCursor_ >= 0 && static_cast<DWORD>(valueCursor_) < count) {
      ValueEntry& entry = valueList_[valueCursor_];
      delete[] entry.name;
      entry.name = CopyText(name, length);
      entry.type = type;
      entry.dataSize = dataLength;
    }
    length = sizeof name;
    // The length is input and output at once, so the buffer size is restored; otherwise a 2-byte
    // value would make a following 10-byte one fail and end the list early.
    dataLength = size;
    EnumValue(name, &length, &type, data, &dataLength, -1);
  }
  delete[] data;
  return valueList_;
}
