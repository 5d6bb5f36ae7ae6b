// RegistryKey: one open registry key with its cursors, snapshot and lists.
//
// Every operation reports the Win32 result of its last registry call, and -1
// when it was called without an open key or without a required argument
// (without calling the registry). Output arguments given as null are skipped.
// The class takes no lock: one object, one thread at a time.
#pragma once

#include "platform/win32.h"

// The statistics of a key as RegQueryInfoKeyA reports them.
struct KeyInfo {
  LPSTR className = nullptr;  // owned copy, null when the key has no class
  DWORD classNameLength = 0;
  DWORD subkeyCount = 0;
  DWORD maxSubkeyNameLength = 0;
  DWORD maxClassNameLength = 0;
  DWORD valueCount = 0;
  DWORD maxValueNameLength = 0;
  DWORD maxValueDataSize = 0;
  DWORD securityDescriptorSize = 0;
  FILETIME lastWriteTime = {0, 0};
};

// Releases the class-name copy of a KeyInfo that the caller owns.
void ReleaseKeyInfo(KeyInfo* info);

struct SubkeyEntry {
  LPSTR name = nullptr;  // owned copy; null for a subkey that could not be opened
  KeyInfo info;
};

struct ValueEntry {
  LPSTR name = nullptr;  // owned copy
  DWORD type = 0;
  DWORD dataSize = 0;
};

// The options given at construction.
constexpr WORD NoAutoRefresh = 1;  // no snapshot refresh after writes and before value enumeration
constexpr WORD ListSubkeys = 2;    // build the subkey list after each successful open or create
constexpr WORD ListValues = 4;     // build the value list after each successful open or create

// The type classes of typed reads.
constexpr DWORD StringClass = 1;  // REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ
constexpr DWORD BinaryClass = 3;  // REG_BINARY
constexpr DWORD DwordClass = 4;   // REG_DWORD, REG_DWORD_BIG_ENDIAN

// Size of the name and class buffers used inside the class: names of up to
// 259 characters are handled.
constexpr DWORD RegistryNameBufferSize = 260;

class RegistryKey final {
 public:
  explicit RegistryKey(WORD options);
  ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // The 21 virtual operations, in slot order.
  virtual LONG CreateUnder(RegistryKey* parent, LPCSTR subkey, LPCSTR className, DWORD options, REGSAM access);
  virtual LONG Create(HKEY parent, LPCSTR subkey, LPCSTR className, DWORD options, REGSAM access);
  virtual LONG OpenUnder(RegistryKey* parent, LPCSTR subkey, REGSAM access);
  virtual LONG Open(HKEY parent, LPCSTR subkey, REGSAM access);
  virtual LONG Close();
  virtual LONG DeleteSubKey(LPCSTR name);
  virtual LONG DeleteSubKeyTree(LPCSTR name);
  virtual LONG DeleteAllValues();
  virtual LONG NextSubKey(LPSTR name, LPDWORD nameLength, LPSTR className, LPDWORD classLength);
  virtual LONG EnumSubKey(LPSTR name, LPDWORD nameLength, LPSTR className, LPDWORD classLength, LONG index);
  virtual LONG SetString(LPCSTR name, LPCSTR text);
  virtual LONG SetBinary(LPCSTR name, const BYTE* data, DWORD size);
  virtual LONG SetDword(LPCSTR name, DWORD value, BOOL bigEndian);
  // The text of a string-class value, with a NUL, into `buffer` of `capacity`
  // bytes; answers the data length (also in *length). A value that is
  // missing, of another class, or too large for the buffer answers 0 with
  // the empty text (too large: last result ERROR_MORE_DATA). A text stored
  // with its NUL fits when the data alone fits.
  virtual DWORD QueryString(LPCSTR name, LPSTR buffer, DWORD capacity, LPDWORD length);
  // A DWORD-class value's four bytes as stored, or 0xFFFFFFFF (-1).
  virtual DWORD QueryDword(LPCSTR name);
  // The data of a binary value in a new block the caller releases with
  // free(); null and length 0 when missing or of another class.
  virtual LPBYTE QueryBinary(LPCSTR name, LPDWORD length);
  // The value's data into `output` of `capacity` bytes, by class: strings
  // with a NUL added (as QueryString), classes 3 and 8 the data, class 4 four
  // bytes. Answers the data length; 0 when missing, of another class, or too
  // large for `capacity` (then the output is not written and the last result
  // is ERROR_MORE_DATA).
  virtual DWORD QueryValue(LPCSTR name, DWORD typeClass, LPVOID output, DWORD capacity);
  virtual LONG FindValue(LPCSTR name, LPDWORD type);
  virtual LONG DeleteValue(LPCSTR name);
  virtual LONG FirstValue(LPSTR name, LPDWORD nameLength, LPDWORD type, LPBYTE data, LPDWORD dataLength);
  virtual LONG EnumValue(LPSTR name, LPDWORD nameLength, LPDWORD type, LPBYTE data, LPDWORD dataLength, LONG index);

  KeyInfo* RefreshInfo(BOOL query, KeyInfo* destination);
  SubkeyEntry* BuildSubkeyList();
  ValueEntry* BuildValueList();
  DWORD InfoField(int field);
  DWORD MaxValueDataSize() { return InfoField(3); }
  static DWORD TypeClass(DWORD type);

  HKEY Handle() const { return handle_; }
  HKEY Parent() const { return parent_; }
  LONG LastResult() const { return lastResult_; }
  DWORD Disposition() const { return disposition_; }
  const KeyInfo& Info() const { return info_; }
  LPCSTR Name() const { return name_; }
  LONG SubkeyCursor() const { return subkeyCursor_; }
  LONG ValueCursor() const { return valueCursor_; }
  DWORD SubkeyCount() const { return info_.subkeyCount; }
  DWORD ValueCount() const { return info_.valueCount; }
  bool HasOption(WORD option) const { return (options_ & option) != 0; }
  BOOL AutoRefresh() const { return autoRefresh_; }
  // The lists as last built, with their entry counts.
  SubkeyEntry* SubkeyList() const { return subkeyList_; }
  DWORD SubkeyListCount() const { return subkeyListCount_; }
  ValueEntry* ValueList() const { return valueList_; }
  DWORD ValueListCount() const { return valueListCount_; }

 private:
  void ReleaseSubkeyList();
  void ReleaseValueList();
  void BuildListsAfterOpen();
  LONG Fail();

  HKEY handle_ = nullptr;
  HKEY parent_ = nullptr;
  LONG lastResult_ = 0;
  DWORD disposition_ = 0;
  KeyInfo info_;
  LPSTR name_ = nullptr;
  LONG subkeyCursor_ = -1;
  LONG valueCursor_ = -1;
  WORD options_ = 0;
  BOOL autoRefresh_ = TRUE;
  SubkeyEntry* subkeyList_ = nullptr;
  ValueEntry* valueList_ = nullptr;
  DWORD subkeyListCount_ = 0;
  DWORD valueListCount_ = 0;
};
