// Holds a file as a process holds a DLL it uses, for the installer's tests
// of files in use:
//
//   file_holder open FILE HELD RELEASE  opens FILE for reading, sharing
//                                       reading only (nobody may write,
//                                       rename or delete it meanwhile);
//   file_holder load FILE HELD RELEASE  loads FILE as a DLL, as a program
//                                       raising events loads ztqagent.dll
//                                       (it may be renamed, not written).
//
// Either makes the file HELD once it holds FILE, and keeps it until the file
// RELEASE exists (at most five minutes); exit 0, or 1 when FILE could not be
// opened or loaded.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

int main(int argc, char** argv) {
  bool load = argc == 5 && std::strcmp(argv[1], "load") == 0;
  if (argc != 5 || (!load && std::strcmp(argv[1], "open") != 0)) {
    std::fprintf(stderr, "usage: file_holder open|load FILE HELD RELEASE\n");
    return 2;
  }
  const char* path = argv[2];
  HANDLE file = INVALID_HANDLE_VALUE;
  HMODULE module = nullptr;
  if (load) {
    module = LoadLibraryA(path);
  } else {
    file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  if (module == nullptr && file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "file_holder: cannot %s %s (error %lu)\n", argv[1], path, GetLastError());
    return 1;
  }
  HANDLE held = CreateFileA(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  for (int i = 0; i < 3000 && !Exists(argv[4]); ++i) Sleep(100);
  if (module != nullptr) FreeLibrary(module);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return 0;
}
