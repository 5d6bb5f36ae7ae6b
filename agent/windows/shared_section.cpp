// The agent's shared data on Windows: one named file mapping, which every
// process that loads ztqagent.dll maps, whatever its width. (A section of the
// DLL marked shared would be shared only among the processes that load that
// one file: the 32-bit DLL of a 64-bit Windows would have a ring of its own
// that no service reads.) The records of the section have the same layout in
// both widths (fixed-size fields only).
//
// The mapping of section NAME is "Global\ztqagent.NAME" (NAME is the
// variable's, "sharedAgentData"), made by the SNMP service at start-up where
// every session finds it, with an access list that lets the users of the
// desktop sessions read and write it and nothing more. A process that finds
// it neither there nor under the plain name "ztqagent.NAME" (a service of its
// own session) makes it, under the global name where it may, else the plain
// one; whoever makes it writes the initial values. A process that cannot map
// it, or finds a mapping smaller than the records, works on a private copy
// (its events reach no service) and says so in the event log.
#include <cstring>
#include <mutex>
#include <string>

#include "agent/windows/session_security.h"
#include "common/util.h"

namespace {

constexpr DWORD kViewAccess = FILE_MAP_READ | FILE_MAP_WRITE;
constexpr int kMaxSections = 4;

struct MappedSection {
  const char* name;
  void* view;
  bool isPrivate;  // a copy of this process's own: no other process sees it
};

std::mutex sectionsLock;
MappedSection sections[kMaxSections];
int sectionCount = 0;

HANDLE OpenSection(const std::string& name) {
  HANDLE mapping = OpenFileMappingA(kViewAccess, FALSE, ("Global\\" + name).c_str());
  return mapping != nullptr ? mapping : OpenFileMappingA(kViewAccess, FALSE, name.c_str());
}

// Makes the mapping; `created` is false when another process made it first.
HANDLE CreateSection(const std::string& name, size_t size, bool* created) {
  SessionSecurity security = {};
  SECURITY_ATTRIBUTES attributes = {};
  bool secured = BuildSessionSecurity(FILE_MAP_ALL_ACCESS, kViewAccess, &security, &attributes);
  HANDLE mapping = nullptr;
  for (const std::string& objectName : {"Global\\" + name, name}) {
    mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, secured ? &attributes : nullptr, PAGE_READWRITE, 0,
                                 static_cast<DWORD>(size), objectName.c_str());
    if (mapping != nullptr) {
      *created = GetLastError() != ERROR_ALREADY_EXISTS;
      break;
    }
  }
  if (secured) LocalFree(security.accessList);
  return mapping;
}

// The view of the shared mapping, or null when there is none to use. Only
// when `mayCreate` is the mapping made where none exists.
void* MapSection(const char* variable, const void* initial, size_t size, bool mayCreate) {
  std::string name = std::string("ztqagent.") + variable;
  bool created = false;
  HANDLE mapping = OpenSection(name);
  if (mapping == nullptr && mayCreate) mapping = CreateSection(name, size, &created);
  if (mapping == nullptr) return nullptr;
  // The mapping's handle stays open with the view, for the life of the process.
  void* view = MapViewOfFile(mapping, kViewAccess, 0, 0, 0);
  MEMORY_BASIC_INFORMATION region = {};
  if (view == nullptr || VirtualQuery(view, &region, sizeof region) == 0 || region.RegionSize < size) {
    if (view != nullptr) UnmapViewOfFile(view);
    CloseHandle(mapping);
    return nullptr;
  }
  if (created) std::memcpy(view, initial, size);
  return view;
}

}  // namespace

extern "C" void* ZtqMapSharedSection(const char* name, const void* initial, size_t size) {
  std::lock_guard<std::mutex> guard(sectionsLock);
  for (int i = 0; i < sectionCount; ++i)
    if (sections[i].name == name) return sections[i].view;
  void* view = MapSection(name, initial, size, true);
  bool isPrivate = view == nullptr;
  if (isPrivate) {
    WriteDiagnostic(1, "Shared event section %s cannot be mapped; this process's events reach no service\n", name);
    view = new char[size];
    std::memcpy(view, initial, size);
  }
  if (sectionCount < kMaxSections) sections[sectionCount++] = {name, view, isPrivate};
  return view;
}

// The section the other processes share: the mapping this process already
// has, or the one a service published, opened now; never made here. A
// process that holds a private copy looks again, and once the published
// mapping opens, both calls answer it.
extern "C" void* ZtqAttachSharedSection(const char* name, size_t size) {
  std::lock_guard<std::mutex> guard(sectionsLock);
  MappedSection* known = nullptr;
  for (int i = 0; i < sectionCount; ++i)
    if (sections[i].name == name) known = &sections[i];
  if (known != nullptr && !known->isPrivate) return known->view;
  void* view = MapSection(name, nullptr, size, false);
  if (view == nullptr) {
    if (GetLastError() == 0) SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (known != nullptr) {
    *known = {name, view, false};  // the private copy stays allocated: callers may still hold it
  } else if (sectionCount < kMaxSections) {
    sections[sectionCount++] = {name, view, false};
  }
  return view;
}
