// The loader's notifications for a library of the system on Linux: the
// library's load and unload run its DllMain with DLL_PROCESS_ATTACH and
// DLL_PROCESS_DETACH, as the Windows loader does. Compiled into each library
// that has a DllMain.
#include "platform/win32.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {
__attribute__((constructor)) void ProcessAttach() { DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr); }
__attribute__((destructor)) void ProcessDetach() { DllMain(nullptr, DLL_PROCESS_DETACH, nullptr); }
}  // namespace
