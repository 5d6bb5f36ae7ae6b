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
// The process-shared data of the agent: a section every process that loads the
// DLL maps to the same pages.
#define ZTQ_SHARED_DATA(Type, name, ...)                                          \
  __attribute__((section(".shared"), shared)) Type name##Storage = __VA_ARGS__; \
  ZtqSharedRef<Type> name(&name##Storage)
template <typename T>
struct ZtqSharedRef {
  explicit ZtqSharedRef(T* p) : ptr(p) {}
  T* operator->() const { return ptr; }
  T& operator*() const { return *ptr; }
  T* get() const { return ptr; }
  // The section as the other processes see it: a DLL section marked shared
  // always is.
  T* attach() const { return ptr; }
  T* ptr;
};
#else
#include "platform/core/win32_types.h"
#include "platform/snmp_records.h"
#include "platform/core/win32_api.h"
#include "platform/sharing/shared_section.h"
#endif
