#include "platform/prefix/prefix_variable.h"

#include <unistd.h>

#include <cstring>
#include <mutex>

namespace ztq::platform {
namespace {

constexpr char kName[] = "ZTQ_PREFIX=";
constexpr size_t kNameLength = sizeof kName - 1;

// Where the variable was found in the environment's array: the array, its
// length then, and the slot. While the array is the same one and of the same
// length, and the slot still holds ZTQ_PREFIX=, the slot holds the variable
// (setenv of an existing variable replaces its slot in place; unsetenv moves
// the later slots down). An absent variable is looked for every time: a
// removal and an addition could leave the array as long as it was.
struct Found {
  char** array = nullptr;
  long length = 0;
  long slot = -1;
};

std::mutex lock;
Found found;

bool SameArray(char** entries, const Found& f) {
  return entries != nullptr && entries == f.array && f.length > 0 && entries[f.length - 1] != nullptr &&
         entries[f.length] == nullptr;
}

}  // namespace

const char* PrefixVariable() {
  std::lock_guard<std::mutex> guard(lock);
  char** entries = environ;
  if (found.slot >= 0 && SameArray(entries, found) && std::strncmp(entries[found.slot], kName, kNameLength) == 0)
    return entries[found.slot] + kNameLength;
  found = Found{entries, 0, -1};
  for (long i = 0; entries != nullptr && entries[i] != nullptr; ++i) {
    if (found.slot < 0 && std::strncmp(entries[i], kName, kNameLength) == 0) found.slot = i;
    found.length = i + 1;
  }
  return found.slot >= 0 ? entries[found.slot] + kNameLength : nullptr;
}

}  // namespace ztq::platform
