// Not built yet: every call fails with ERROR_NOT_SUPPORTED until this part of
// the layer lands.
#include "platform/win32_api.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" {

RPC_STATUS UuidCreate(UUID* uuid) {
  return ERROR_NOT_SUPPORTED;
}

RPC_STATUS UuidFromStringA(RPC_CSTR text, UUID* uuid) {
  return ERROR_NOT_SUPPORTED;
}

RPC_STATUS UuidToStringA(const UUID* uuid, RPC_CSTR* text) {
  return ERROR_NOT_SUPPORTED;
}

RPC_STATUS RpcStringFreeA(RPC_CSTR* text) {
  return ERROR_NOT_SUPPORTED;
}

}  // extern "C"
