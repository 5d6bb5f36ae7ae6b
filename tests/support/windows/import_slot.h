// Redirecting one of the test program's import slots: every call the program
// (and the agent's code linked into it) makes to that system function goes
// to a replacement. The system's own DLLs keep their slots and are not
// affected.
#pragma once

#include "platform/win32.h"

namespace ztq::test {

// Keeps the slot's function in *real and puts `replacement` in the slot.
template <typename Function>
void RedirectImport(Function* slot, Function* real, Function replacement) {
  *real = *slot;
  DWORD previous = 0;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &previous);
  *slot = replacement;
  VirtualProtect(slot, sizeof *slot, previous, &previous);
}

}  // namespace ztq::test

// The import slot of a kernel32 function as the linker names it: __imp_ and
// the function's symbol, on i686 its decorated stdcall name (_name@bytes), on
// x86_64 its plain name.
#ifdef _WIN64
#define ZTQ_IMPORT_SLOT(variable, Return, name, bytes, ...) \
  extern "C" Return(WINAPI* variable)(__VA_ARGS__) __asm__("__imp_" #name)
#else
#define ZTQ_IMPORT_SLOT(variable, Return, name, bytes, ...) \
  extern "C" Return(WINAPI* variable)(__VA_ARGS__) __asm__("__imp__" #name "@" #bytes)
#endif
