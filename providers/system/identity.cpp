// GetHostGuid: the primary copy, else the second copy, else a new GUID, the
// two registry copies kept in step. The UUID functions come from
// "rpcrt4.dll", loaded by name for each request and released before return.
//
// A stored text that is not a GUID (UuidFromStringA refuses it) counts as
// absent, like one of more than 47 characters: the next source is tried, and
// a new GUID replaces it when neither copy holds a usable one. When the RPC
// library cannot be loaded a readable primary copy is still copied to the
// second key, and nothing is reported.
#include "providers/system/identity.h"

#include <cstring>

namespace {

typedef RPC_STATUS(WINAPI* UuidFromStringProc)(RPC_CSTR text, UUID* uuid);
typedef RPC_STATUS(WINAPI* UuidCreateProc)(UUID* uuid);
typedef RPC_STATUS(WINAPI* UuidToStringProc)(const UUID* uuid, RPC_CSTR* text);
typedef RPC_STATUS(WINAPI* RpcStringFreeProc)(RPC_CSTR* text);

constexpr REGSAM kOpenAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
constexpr DWORD kGuidTextBuffer = 48;
constexpr int kGuidBytes = 16;

enum class Conversion { kReported, kNoLibrary, kNotAGuid };

// The 16 bytes in text order: the first three fields most significant byte
// first, then the last eight bytes as they are.
void WriteReportedForm(const UUID& uuid, BYTE* out) {
  out[0] = static_cast<BYTE>(uuid.Data1 >> 24);
  out[1] = static_cast<BYTE>(uuid.Data1 >> 16);
  out[2] = static_cast<BYTE>(uuid.Data1 >> 8);
  out[3] = static_cast<BYTE>(uuid.Data1);
  out[4] = static_cast<BYTE>(uuid.Data2 >> 8);
  out[5] = static_cast<BYTE>(uuid.Data2);
  out[6] = static_cast<BYTE>(uuid.Data3 >> 8);
  out[7] = static_cast<BYTE>(uuid.Data3);
  std::memcpy(out + 8, uuid.Data4, 8);
}

template <typename Proc>
Proc FindProc(HMODULE library, const char* name) {
  return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

HKEY OpenGuidKey(const char* path) {
  HKEY key = nullptr;
  return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, kOpenAccess, &key) == ERROR_SUCCESS ? key : nullptr;
}

// The "GUID" text of an open key, read into a 48-byte buffer: false when the
// value is missing or longer than 47 characters.
bool ReadGuidText(HKEY key, char* text) {
  DWORD size = kGuidTextBuffer;
  if (RegQueryValueExA(key, kGuidValue, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS)
    return false;
  if (std::memchr(text, 0, size) != nullptr) return true;
  if (size >= kGuidTextBuffer) return false;
  text[size] = '\0';
  return true;
}

void WriteGuidText(HKEY key, const char* text) {
  RegSetValueExA(key, kGuidValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                 static_cast<DWORD>(std::strlen(text) + 1));
}

// Sets the second copy when its key exists; the key is never created here.
void UpdateSecondCopy(const char* text) {
  if (HKEY second = OpenGuidKey(kSecondGuidKey)) {
    WriteGuidText(second, text);
    RegCloseKey(second);
  }
}

void UpdatePrimaryCopy(const char* text) {
  HKEY primary = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kPrimaryGuidKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                      &primary, nullptr) == ERROR_SUCCESS) {
    WriteGuidText(primary, text);
    RegCloseKey(primary);
  }
}

// Converts a stored text to the reported bytes in `out`.
Conversion ConvertGuidText(const char* text, BYTE* out) {
  HMODULE library = LoadLibraryA("rpcrt4.dll");
  if (library == nullptr) return Conversion::kNoLibrary;
  Conversion result = Conversion::kNoLibrary;
  if (auto fromString = FindProc<UuidFromStringProc>(library, "UuidFromStringA")) {
    UUID uuid = {};
    if (fromString(reinterpret_cast<RPC_CSTR>(const_cast<char*>(text)), &uuid) == RPC_S_OK) {
      WriteReportedForm(uuid, out);
      result = Conversion::kReported;
    } else {
      result = Conversion::kNotAGuid;
    }
  }
  FreeLibrary(library);
  return result;
}

// Makes a new GUID: its text into `text`, its bytes into `out`. False when
// the library, one of its functions or the creation fails.
bool CreateGuid(char* text, BYTE* out) {
  HMODULE library = LoadLibraryA("rpcrt4.dll");
  if (library == nullptr) return false;
  auto create = FindProc<UuidCreateProc>(library, "UuidCreate");
  auto toString = FindProc<UuidToStringProc>(library, "UuidToStringA");
  auto freeString = FindProc<RpcStringFreeProc>(library, "RpcStringFreeA");
  bool made = false;
  UUID uuid = {};
  RPC_STATUS status = create != nullptr && toString != nullptr && freeString != nullptr ? create(&uuid) : -1;
  if (status == RPC_S_OK || status == RPC_S_UUID_LOCAL_ONLY) {
    RPC_CSTR madeText = nullptr;
    if (toString(&uuid, &madeText) == RPC_S_OK && madeText != nullptr) {
      size_t length = std::strlen(reinterpret_cast<const char*>(madeText));
      if (length < kGuidTextBuffer) {
        std::memcpy(text, madeText, length + 1);
        WriteReportedForm(uuid, out);
        made = true;
      }
      freeString(&madeText);
    }
  }
  FreeLibrary(library);
  return made;
}

// Source 1: the primary copy. True when it decided the answer.
bool FromPrimaryCopy(BYTE* valueBuffer) {
  HKEY primary = OpenGuidKey(kPrimaryGuidKey);
  if (primary == nullptr) return false;
  char text[kGuidTextBuffer];
  bool decided = false;
  if (ReadGuidText(primary, text)) {
    BYTE bytes[kGuidBytes];
    Conversion conversion = ConvertGuidText(text, bytes);
    if (conversion != Conversion::kNotAGuid) {
      if (conversion == Conversion::kReported) std::memcpy(valueBuffer, bytes, kGuidBytes);
      UpdateSecondCopy(text);
      decided = true;
    }
  }
  RegCloseKey(primary);
  return decided;
}

// Source 2: the second copy, taken over into the primary key.
bool FromSecondCopy(BYTE* valueBuffer) {
  HKEY second = OpenGuidKey(kSecondGuidKey);
  if (second == nullptr) return false;
  char text[kGuidTextBuffer];
  bool decided = false;
  if (ReadGuidText(second, text)) {
    BYTE bytes[kGuidBytes];
    Conversion conversion = ConvertGuidText(text, bytes);
    if (conversion != Conversion::kNotAGuid) {
      UpdatePrimaryCopy(text);
      if (conversion == Conversion::kReported) std::memcpy(valueBuffer, bytes, kGuidBytes);
      decided = true;
    }
  }
  RegCloseKey(second);
  return decided;
}

}  // namespace

void GetHostGuid(BYTE* valueBuffer) {
  if (FromPrimaryCopy(valueBuffer) || FromSecondCopy(valueBuffer)) return;
  char text[kGuidTextBuffer];
  BYTE bytes[kGuidBytes];
  if (!CreateGuid(text, bytes)) return;
  std::memcpy(valueBuffer, bytes, kGuidBytes);
  UpdatePrimaryCopy(text);
  UpdateSecondCopy(text);
}
