// The process-shared data section of a library: its interface, the same on
// both builds.
//
// On Linux the variable is one file mapping in the prefix, mapped by every
// process at its first use, and set to the variable's initial bytes whenever
// no process holds it (so "no process has the library loaded" starts it
// afresh); shared_section.cpp implements it. On Windows it is one named file
// mapping that the DLLs of both widths map (agent/windows/shared_section.cpp).
#pragma once

#include <cstddef>

#ifdef __cplusplus
extern "C" {
#endif
// Maps the shared section `name` of `size` bytes, initialised from `initial`
// when no other process holds it. Thread-safe and cheap after the first call
// (no allocation): the mapping is kept for the life of the process. Never returns null: when the prefix cannot
// be used the process gets a private copy and a diagnostic on standard error.
void* ZtqMapSharedSection(const char* name, const void* initial, size_t size);
// The section `name` of `size` bytes as the process that made it published
// it, attached: never made, published or replaced by a private copy here.
// Null when there is none to attach, with the last error: ERROR_FILE_NOT_FOUND
// (none published, or the one named there is gone), ERROR_ACCESS_DENIED,
// ERROR_TOO_MANY_OPEN_FILES, ... A process that holds a private copy of the
// section gets null too, unless the published one can now be attached (then
// both calls answer it from here on).
void* ZtqAttachSharedSection(const char* name, size_t size);
#ifdef __cplusplus
}

// A reference to a shared section. It holds no state of its own: every use
// asks the layer, which keeps one mapping per section and prefix, so a test
// that moves to a new prefix sees that prefix's section.
template <typename T>
class ZtqSharedRef {
 public:
  ZtqSharedRef(const char* name, const T* initial) : name_(name), initial_(initial) {}
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  T* get() const { return static_cast<T*>(ZtqMapSharedSection(name_, initial_, sizeof(T))); }
  // The section the other processes share, or null (see ZtqAttachSharedSection).
  T* attach() const { return static_cast<T*>(ZtqAttachSharedSection(name_, sizeof(T))); }

 private:
  const char* name_;
  const T* initial_;
};

// Declares `name` as the process-shared instance of Type with the given
// initial value. The agent's code reaches it as `name->field`.
#define ZTQ_SHARED_DATA(Type, name, ...)                 \
  static const Type name##Initial = __VA_ARGS__;         \
  ZtqSharedRef<Type> name(#name, &name##Initial)
#endif
