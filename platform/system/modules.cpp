// Run-time loading of modules by name.
//
// Two system modules are built in, since the machine has no files of that
// name: "rpcrt4.dll" (UuidCreate, UuidFromStringA, UuidToStringA,
// RpcStringFreeA of rpc_uuid.cpp) and "kernel32.dll" (GetDiskFreeSpaceExA, GetTickCount64).
// They are found by their bare name, case-insensitively, with ".dll" implied
// when no extension is given, or by a DOS path ending in that name. Any other
// name is an ordinary shared library, loaded with dlopen (a DOS path mapped to
// its file in the prefix first). Every module is
// reference counted: the handle of a module stays the same while it is loaded,
// and FreeLibrary of its last reference unloads it (a built-in one stops
// answering until it is loaded again).
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/files/dos_path.h"
#include "platform/core/test_state.h"
#include "platform/core/win32_api.h"

namespace ztq::platform {

std::string CanonicalModuleName(const char* name) {
  std::string canonical(name);
  for (char& c : canonical) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t slash = canonical.find_last_of("/\\");
  std::string last = slash == std::string::npos ? canonical : canonical.substr(slash + 1);
  if (!last.empty() && last.back() == '.')  // a trailing point: no extension, none implied
    canonical.pop_back();
  else if (!last.empty() && last.find('.') == std::string::npos)
    canonical += ".dll";
  return canonical;
}

}  // namespace ztq::platform

namespace {

struct Procedure {
  const char* name;
  FARPROC address;
};

template <typename F>
FARPROC AsFarProc(F* function) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

struct Module {
  std::string canonical;
  std::string fileName;
  const Procedure* procedures = nullptr;
  size_t procedureCount = 0;
  void* library = nullptr;  // dlopen handle of an ordinary library
  long references = 0;
};

const Procedure kRpcProcedures[] = {
    {"UuidCreate", AsFarProc(&UuidCreate)},
    {"UuidFromStringA", AsFarProc(&UuidFromStringA)},
    {"UuidToStringA", AsFarProc(&UuidToStringA)},
    {"RpcStringFreeA", AsFarProc(&RpcStringFreeA)},
};
const Procedure kKernelProcedures[] = {
    {"GetDiskFreeSpaceExA", AsFarProc(&GetDiskFreeSpaceExA)},
    {"GetTickCount64", AsFarProc(&GetTickCount64)},
};

struct Loader {
  std::mutex lock;
  Module builtins[2];
  std::map<HMODULE, std::unique_ptr<Module>> libraries;

  Loader() {
    builtins[0] = Module{"rpcrt4.dll", "C:\\WINDOWS\\system32\\rpcrt4.dll", kRpcProcedures,
                         sizeof kRpcProcedures / sizeof kRpcProcedures[0], nullptr, 0};
    builtins[1] = Module{"kernel32.dll", "C:\\WINDOWS\\system32\\kernel32.dll", kKernelProcedures,
                         sizeof kKernelProcedures / sizeof kKernelProcedures[0], nullptr, 0};
  }

  static HMODULE HandleOf(Module* module) { return reinterpret_cast<HMODULE>(module); }

  // The loaded module behind `handle`, or null. Call with the lock held.
  Module* Find(HMODULE handle) {
    for (Module& builtin : builtins)
      if (HandleOf(&builtin) == handle) return builtin.references > 0 ? &builtin : nullptr;
    auto found = libraries.find(handle);
    return found != libraries.end() ? found->second.get() : nullptr;
  }
};

Loader& TheLoader() {
  static auto* loader = new Loader;  // never destroyed: modules may be freed during exit
  return *loader;
}

bool Hidden(const std::string& canonical) {
  auto& test = ztq::platform::Test();
  std::lock_guard<std::mutex> guard(test.controlLock);
  return test.hiddenModules.count(canonical) != 0;
}

bool ProcedureHidden(const std::string& module, const char* procedure) {
  auto& test = ztq::platform::Test();
  std::lock_guard<std::mutex> guard(test.controlLock);
  return test.hiddenProcedures.count({module, procedure}) != 0;
}

std::string LibraryFileName(void* library, const char* fallback) {
  link_map* map = nullptr;
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr && *map->l_name != '\0')
    return map->l_name;
  return fallback;
}

std::string ExecutablePath() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  return std::string(path, static_cast<size_t>(length));
}

}  // namespace

extern "C" {

HMODULE LoadLibraryA(LPCSTR name) {
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string canonical = ztq::platform::CanonicalModuleName(name);
  if (Hidden(canonical)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  Loader& loader = TheLoader();
  if (std::strchr(name, '/') == nullptr) {
    size_t separator = canonical.find_last_of('\\');
    std::string last = separator == std::string::npos ? canonical : canonical.substr(separator + 1);
    for (Module& builtin : loader.builtins) {
      if (builtin.canonical != last) continue;
      std::lock_guard<std::mutex> guard(loader.lock);
      ++builtin.references;
      return Loader::HandleOf(&builtin);
    }
  }
  // A DOS path of the machine (C:\... or %SystemRoot%\...) names a file of the prefix.
  bool dosPath = (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') || name[0] == '%';
  std::string hostPath = dosPath ? ztq::platform::HostPathOf(name) : std::string(name);
  void* library = hostPath.empty() ? nullptr : dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(loader.lock);
  for (auto& [handle, module] : loader.libraries)
    if (module->library == library) {  // loaded already: one more reference, one dlopen kept
      dlclose(library);
      ++module->references;
      return handle;
    }
  auto module = std::make_unique<Module>();
  module->canonical = canonical;
  module->fileName = LibraryFileName(library, name);
  module->library = library;
  module->references = 1;
  HMODULE handle = Loader::HandleOf(module.get());
  loader.libraries.emplace(handle, std::move(module));
  return handle;
}

FARPROC GetProcAddress(HMODULE handle, LPCSTR name) {
  Loader& loader = TheLoader();
  std::unique_lock<std::mutex> guard(loader.lock);
  Module* module = loader.Find(handle);
  if (module == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (reinterpret_cast<uintptr_t>(name) < 0x10000) {  // by ordinal: no module here exports ordinals
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  std::string canonical = module->canonical;
  if (module->library == nullptr) {
    for (size_t i = 0; i < module->procedureCount; ++i)
      if (std::strcmp(module->procedures[i].name, name) == 0) {
        guard.unlock();
        if (ProcedureHidden(canonical, name)) break;
        return module->procedures[i].address;
      }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* library = module->library;
  guard.unlock();
  void* symbol = ProcedureHidden(canonical, name) ? nullptr : dlsym(library, name);
  if (symbol == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE handle) {
  Loader& loader = TheLoader();
  void* unload = nullptr;
  {
    std::lock_guard<std::mutex> guard(loader.lock);
    Module* module = loader.Find(handle);
    if (module == nullptr) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    if (--module->references == 0 && module->library != nullptr) {
      unload = module->library;
      loader.libraries.erase(handle);
    }
  }
  if (unload != nullptr) dlclose(unload);
  return TRUE;
}

// A null module is the program itself. The length copied is returned; when
// the buffer is too small the name is cut (and still terminated), the size is
// returned and the error is ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameA(HMODULE handle, LPSTR buffer, DWORD size) {
  std::string name;
  if (handle == nullptr) {
    name = ExecutablePath();
  } else {
    Loader& loader = TheLoader();
    std::lock_guard<std::mutex> guard(loader.lock);
    Module* module = loader.Find(handle);
    if (module == nullptr) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    name = module->fileName;
  }
  if (buffer == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (name.size() >= size) {
    std::memcpy(buffer, name.data(), size - 1);
    buffer[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return static_cast<DWORD>(name.size());
}

}  // extern "C"
