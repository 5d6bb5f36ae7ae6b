// The RPC run-time's UUID functions, over libuuid. Reached by the agent
// through GetProcAddress of the built-in module "rpcrt4.dll" (modules.cpp).
// Texts are the 36-character 8-4-4-4-12 form, lower case when written; the
// GUID fields map to the text's digits most significant byte first (Data4 in
// order), as the documented form has it.
#include <uuid/uuid.h>

#include <cstdio>
#include <cstring>

#include "platform/core/test_state.h"
#include "platform/core/win32_api.h"

namespace {

constexpr RPC_STATUS kInvalidArgument = 87;       // RPC_S_INVALID_ARG
constexpr RPC_STATUS kInvalidStringUuid = 1705;   // RPC_S_INVALID_STRING_UUID
constexpr size_t kTextLength = 36;

void FromBytes(const unsigned char* bytes, UUID* uuid) {
  uuid->Data1 = (DWORD(bytes[0]) << 24) | (DWORD(bytes[1]) << 16) | (DWORD(bytes[2]) << 8) | bytes[3];
  uuid->Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
  uuid->Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
  std::memcpy(uuid->Data4, bytes + 8, 8);
}

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

extern "C" {

RPC_STATUS UuidCreate(UUID* uuid) {
  if (uuid == nullptr) return kInvalidArgument;
  RPC_STATUS status = RPC_S_OK;
  auto& test = ztq::platform::Test();
  if (test.uuidCreateForced.load()) {
    status = test.uuidCreateStatus.load();
    if (status != RPC_S_OK && status != RPC_S_UUID_LOCAL_ONLY) return status;  // a failure makes no GUID
  }
  uuid_t bytes;
  uuid_generate(bytes);
  FromBytes(bytes, uuid);
  return status;
}

// A null text is the nil UUID, as documented.
RPC_STATUS UuidFromStringA(RPC_CSTR text, UUID* uuid) {
  if (uuid == nullptr) return kInvalidArgument;
  if (text == nullptr) {
    std::memset(uuid, 0, sizeof *uuid);
    return RPC_S_OK;
  }
  unsigned char bytes[16];
  size_t count = 0;
  for (size_t i = 0; i < kTextLength; ++i) {
    if (text[i] == '\0') return kInvalidStringUuid;
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return kInvalidStringUuid;
      continue;
    }
    int high = HexValue(text[i]), low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) return kInvalidStringUuid;
    bytes[count++] = static_cast<unsigned char>(high << 4 | low);
    ++i;
  }
  if (text[kTextLength] != '\0') return kInvalidStringUuid;
  FromBytes(bytes, uuid);
  return RPC_S_OK;
}

// The text is the caller's, released with RpcStringFreeA.
RPC_STATUS UuidToStringA(const UUID* uuid, RPC_CSTR* text) {
  if (uuid == nullptr || text == nullptr) return kInvalidArgument;
  auto* block = static_cast<char*>(LocalAlloc(LMEM_FIXED, kTextLength + 1));
  if (block == nullptr) return RPC_S_OUT_OF_MEMORY;
  std::snprintf(block, kTextLength + 1, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", uuid->Data1, uuid->Data2,
                uuid->Data3, uuid->Data4[0], uuid->Data4[1], uuid->Data4[2], uuid->Data4[3], uuid->Data4[4],
                uuid->Data4[5], uuid->Data4[6], uuid->Data4[7]);
  *text = reinterpret_cast<RPC_CSTR>(block);
  return RPC_S_OK;
}

RPC_STATUS RpcStringFreeA(RPC_CSTR* text) {
  if (text == nullptr) return kInvalidArgument;
  if (*text != nullptr) LocalFree(*text);
  *text = nullptr;
  return RPC_S_OK;
}

}  // extern "C"
