// The cross-process event path: the two rings of the shared section, the
// mutex that guards them, and the two exported notification calls.
#include "agent/events.h"

#include <cstring>

#include "agent/event_types.h"
#include "agent/named_objects.h"
#include "agent/ztqagent.h"
#include "common/util.h"

ZTQ_SHARED_DATA(SharedAgentData, sharedAgentData, kInitialSharedAgentData);

namespace {

// Diagnostics of this file go to the system event log (level 1 is written
// with the built-in log settings).
constexpr int kDiagnosticLevel = 1;

// Fields of the section are read and written exactly once per use: a process
// that ignores the mutex may change them at any moment, and a value checked
// must be the value used.
template <typename T>
T ReadShared(const T& field) {
  return *static_cast<const volatile T*>(&field);
}
template <typename T>
void WriteShared(T& field, T value) {
  *static_cast<volatile T*>(&field) = value;
}

SharedAgentData* Section() { return &*sharedAgentData; }

// ---- The ring mutex -------------------------------------------------------

// Opens the mutex by name (the global name, then the plain one) and waits
// for it at most 100 ms. 0 with the handle when owned (an owner that died
// counts: its abandoned mutex is handed over, and the section is checked
// before use as always); otherwise the failure code.
DWORD TakeRingMutex(HANDLE* mutex) {
  HANDLE handle = ztq::agent::OpenRingMutex(SYNCHRONIZE);
  if (handle == nullptr) {
    DWORD error = GetLastError();
    return error != 0 ? error : ERROR_INVALID_HANDLE;
  }
  DWORD wait = WaitForSingleObject(handle, kRingMutexWaitMs);
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
    *mutex = handle;
    return 0;
  }
  DWORD error = wait == WAIT_TIMEOUT ? static_cast<DWORD>(WAIT_TIMEOUT) : GetLastError();
  CloseHandle(handle);
  return error != 0 ? error : ERROR_INVALID_HANDLE;
}

void GiveRingMutex(HANDLE mutex) {
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

// ---- Checking the section -------------------------------------------------

struct RingCursor {
  DWORD head;
  DWORD count;
};

struct SectionCursors {
  RingCursor events;
  RingCursor texts;
};

// Puts the whole section back to its initial values. Both rings go together:
// a text event finds its text only because both rings stay in step.
void ResetSection(SharedAgentData* data, const char* what) {
  std::memcpy(static_cast<void*>(data), &kInitialSharedAgentData, sizeof(kInitialSharedAgentData));
  WriteDiagnostic(kDiagnosticLevel, "Shared event section inconsistent (%s); pending events discarded\n", what);
}

bool CursorSound(DWORD capacity, DWORD expectedCapacity, RingCursor cursor) {
  return capacity == expectedCapacity && cursor.head < expectedCapacity && cursor.count <= expectedCapacity;
}

// Reads both rings' cursors once, with the mutex held. A section whose
// capacity, head or count is out of range is reset and reads as empty.
SectionCursors ReadCursors(SharedAgentData* data) {
  SectionCursors cursors = {{ReadShared(data->events.head), ReadShared(data->events.count)},
                            {ReadShared(data->texts.head), ReadShared(data->texts.count)}};
  bool eventsSound = CursorSound(ReadShared(data->events.capacity), kEventRingCapacity, cursors.events);
  bool textsSound = CursorSound(ReadShared(data->texts.capacity), kTextRingCapacity, cursors.texts);
  if (!eventsSound || !textsSound) {
    ResetSection(data, eventsSound ? "text ring head, count or capacity" : "event ring head, count or capacity");
    cursors = {};
  }
  return cursors;
}

// Length of a caller's text up to its zero, but never scanning further than
// a text slot holds (a longer text is cut there anyway). A null address is
// taken as an empty text.
DWORD BoundedTextLength(const char* text) {
  if (text == nullptr) return 0;
  DWORD length = 0;
  while (length < kTextSlotSize && text[length] != '\0') ++length;
  return length;
}

}  // namespace

// ---- The four ring operations ---------------------------------------------

void HoldSharedAgentData() { Section(); }

DWORD EnqueueEvent(INT eventType, DWORD_PTR parameter) {
  HANDLE mutex = nullptr;
  if (DWORD error = TakeRingMutex(&mutex); error != 0) return error;
  SharedAgentData* data = Section();
  RingCursor events = ReadCursors(data).events;
  if (events.count < kEventRingCapacity) {
    DWORD slot = (events.head + events.count) % kEventRingCapacity;
    DWORD stored = static_cast<DWORD>(parameter);
    if (IsTextEventType(eventType)) {
      // The text travels in the text ring; the event keeps only whether it
      // found room there, so that a text event whose text was lost never
      // takes the text of a later event.
      const char* text = reinterpret_cast<const char*>(parameter);
      stored = EnqueueText(reinterpret_cast<const BYTE*>(text), BoundedTextLength(text)) ? kTextStored : 0;
    }
    WriteShared(data->events.entries[slot].eventType, eventType);
    WriteShared(data->events.entries[slot].parameter, stored);
    WriteShared(data->events.count, events.count + 1);
  }
  GiveRingMutex(mutex);
  return 0;
}

bool EnqueueText(const BYTE* text, DWORD length) {
  HANDLE mutex = nullptr;
  if (TakeRingMutex(&mutex) != 0) return false;
  SharedAgentData* data = Section();
  RingCursor texts = ReadCursors(data).texts;
  bool room = texts.count < kTextRingCapacity;
  if (room) {
    DWORD slot = (texts.head + texts.count) % kTextRingCapacity;
    DWORD stored = length < kTextSlotSize ? length : kTextSlotSize;
    WriteShared(data->texts.entries[slot].length, static_cast<INT>(stored));
    if (stored > 0) std::memcpy(data->texts.entries[slot].text, text, stored);
    WriteShared(data->texts.count, texts.count + 1);
  }
  GiveRingMutex(mutex);
  return room;
}

DWORD DequeueText(BYTE* buffer, DWORD bufferSize) {
  HANDLE mutex = nullptr;
  if (TakeRingMutex(&mutex) != 0) return 0;
  SharedAgentData* data = Section();
  RingCursor texts = ReadCursors(data).texts;
  DWORD delivered = 0;
  if (texts.count > 0) {
    INT length = ReadShared(data->texts.entries[texts.head].length);
    if (length < 0 || static_cast<DWORD>(length) > kTextSlotSize) {
      ResetSection(data, "text length beyond its slot");
      GiveRingMutex(mutex);
      return 0;
    }
    delivered = bufferSize < static_cast<DWORD>(length) ? bufferSize : static_cast<DWORD>(length);
    if (buffer != nullptr && delivered > 0) {
      std::memcpy(buffer, data->texts.entries[texts.head].text, delivered);
    } else if (buffer != nullptr && bufferSize > 0) {
      buffer[0] = 0;
    }
    WriteShared(data->texts.head, (texts.head + 1) % kTextRingCapacity);
    WriteShared(data->texts.count, texts.count - 1);
  }
  GiveRingMutex(mutex);
  return delivered;
}

bool DequeueEvent(INT* eventType, DWORD* parameter) {
  HANDLE mutex = nullptr;
  if (TakeRingMutex(&mutex) != 0) return false;
  SharedAgentData* data = Section();
  RingCursor events = ReadCursors(data).events;
  bool taken = events.count > 0;
  if (taken) {
    *eventType = ReadShared(data->events.entries[events.head].eventType);
    *parameter = ReadShared(data->events.entries[events.head].parameter);
    WriteShared(data->events.head, (events.head + 1) % kEventRingCapacity);
    WriteShared(data->events.count, events.count - 1);
  }
  GiveRingMutex(mutex);
  return taken;
}

// ---- The exported notification calls -------------------------------------

// For the text events the parameter is the address of a zero-terminated text;
// a null address raises the event with an empty text.
extern "C" BOOL SNMP_FUNC_TYPE SnmpExtensionNotify(INT eventType, DWORD_PTR parameter) {
  HANDLE event = ztq::agent::OpenTrapEvent(EVENT_MODIFY_STATE);
  if (event == nullptr) return FALSE;  // no SNMP service has started the agent
  if (!IsAcceptedEventType(eventType) || EnqueueEvent(eventType, parameter) != 0) {
    CloseHandle(event);
    return FALSE;
  }
  BOOL signalled = SetEvent(event);
  CloseHandle(event);
  return signalled ? TRUE : FALSE;
}

extern "C" int ZtqGenericTrap(const char* text) {
  SnmpExtensionNotify(kEventTypeGenericText, reinterpret_cast<DWORD_PTR>(text));
  return 0;
}
