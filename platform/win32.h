// The one header through which the agent's code reaches the operating system.
//
// On Windows it is the toolchain's <windows.h> and <snmp.h>. On Linux it is the
// platform layer's own declarations of the same names, written from the
// documented behaviour of the Win32 and SNMP extension-agent interfaces, and
// implemented by libztqplatform.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <snmp.h>
#include <io.h>

#define ZTQ_EXPORT
#include <cstddef>

// The process-shared data of the agent: one named file mapping that every
// process mapping it sees, whichever of the two DLLs it loaded
// (agent/windows/shared_section.cpp). Maps section `name` of `size` bytes at
// the first call, initialised from `initial` when this process makes it;
// never null (a process that cannot map it gets a private copy).
#ifdef __cplusplus
extern "C" void* ZtqMapSharedSection(const char* name, const void* initial, size_t size);
extern "C" void* ZtqAttachSharedSection(const char* name, size_t size);
template <typename T>
class ZtqSharedRef {
 public:
  ZtqSharedRef(const char* name, const T* initial) : name_(name), initial_(initial) {}
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  T* get() const { return static_cast<T*>(ZtqMapSharedSection(name_, initial_, sizeof(T))); }
  // The section as the other processes share it, never made here and never a
  // private copy: null, with the last error, when there is none to open.
  T* attach() const { return static_cast<T*>(ZtqAttachSharedSection(name_, sizeof(T))); }

 private:
  const char* name_;
  const T* initial_;
};
#define ZTQ_SHARED_DATA(Type, name, ...)         \
  static const Type name##Initial = __VA_ARGS__; \
  ZtqSharedRef<Type> name(#name, &name##Initial)
#endif
#else
#include "platform/core/win32_types.h"
#include "platform/snmp_records.h"
#include "platform/core/win32_api.h"
#include "platform/sharing/shared_section.h"
#endif
