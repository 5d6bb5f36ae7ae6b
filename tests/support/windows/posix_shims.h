// The few POSIX calls the tests make that the Windows C run-time spells
// otherwise, for the Windows build. Included into every test source of that
// build by the test support library.
#pragma once

#include <direct.h>
#include <io.h>
#include <stdlib.h>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name) != nullptr) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

// Setting a variable to nothing removes it.
inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

// Windows has no permission bits to give.
inline int mkdir(const char* path, int /*mode*/) { return _mkdir(path); }
