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

// ---- Tags ---------------------------------------------------------------

DWORD EventSlot(RingCursor events, DWORD k) { return (events.head + k) % kEventRingCapacity; }
DWORD TextSlot(RingCursor texts, DWORD k) { return (texts.head + k) % kTextRingCapacity; }

// The tag the k-th pending text carries; false when its slot's length word
// is out of range (the section is then reset).
bool PendingTextTag(SharedAgentData* data, RingCursor texts, DWORD k, DWORD* tag) {
  INT word = ReadShared(data->texts.entries[TextSlot(texts, k)].length);
  if (word < 0 || TextLengthOf(word) > kTextSlotSize) {
    ResetSection(data, "text length beyond its slot");
    return false;
  }
  *tag = TextTagOf(word);
  return true;
}

// Whether a pending text event carries `tag`.
bool PendingEventCarries(SharedAgentData* data, RingCursor events, DWORD tag) {
  for (DWORD k = 0; k < events.count; ++k) {
    const SharedEvent& entry = data->events.entries[EventSlot(events, k)];
    if (IsTextEventType(ReadShared(entry.eventType)) && ReadShared(entry.parameter) == tag) return true;
  }
  return false;
}

// A tag that no pending event or text carries: the one after the newest
// text's, or after the newest text event's. Both rings hold 14 tags at most,
// so a free one is found within 15 tries.
DWORD FreshTextTag(SharedAgentData* data, RingCursor events, RingCursor texts) {
  DWORD candidate = 0;
  if (texts.count > 0) {
    candidate = TextTagOf(ReadShared(data->texts.entries[TextSlot(texts, texts.count - 1)].length));
  } else {
    for (DWORD k = events.count; k > 0 && candidate == 0; --k) {
      const SharedEvent& entry = data->events.entries[EventSlot(events, k - 1)];
      if (IsTextEventType(ReadShared(entry.eventType))) candidate = ReadShared(entry.parameter);
    }
  }
  for (DWORD tries = 0; tries <= kEventRingCapacity + kTextRingCapacity; ++tries) {
    candidate = candidate >= kMaxTextTag ? 1 : candidate + 1;
    bool used = PendingEventCarries(data, events, candidate);
    for (DWORD k = 0; k < texts.count && !used; ++k)
      used = TextTagOf(ReadShared(data->texts.entries[TextSlot(texts, k)].length)) == candidate;
    if (!used) return candidate;
  }
  return candidate;  // not reached with sound cursors
}

// Drops texts from the head of the text ring that neither `taken` (the tag of
// the event just taken, 0 for none) nor a pending event carries: nobody will
// ask for them. Called by the one consumer, which asks for an event's text
// right after taking it, so a text between its event's two dequeues is never
// dropped here.
void DropOrphanTexts(SharedAgentData* data, RingCursor events, DWORD taken) {
  RingCursor texts = ReadCursors(data).texts;
  DWORD dropped = 0;
  while (dropped < texts.count) {
    DWORD tag = 0;
    if (!PendingTextTag(data, texts, dropped, &tag)) return;
    if ((taken != 0 && tag == taken) || (tag != 0 && PendingEventCarries(data, events, tag))) break;
    ++dropped;
  }
  if (dropped == 0) return;
  WriteShared(data->texts.head, TextSlot(texts, dropped));
  WriteShared(data->texts.count, texts.count - dropped);
}

// The section a producer writes: the service's own, never a private copy. A
// producer attaches it; it never makes or publishes one.
SharedAgentData* ProducerSection(DWORD* error) {
  SharedAgentData* data = sharedAgentData.attach();
  if (data == nullptr) {
    DWORD why = GetLastError();
    *error = why == 0 || why == ERROR_FILE_NOT_FOUND ? kErrorSectionNotShared : why;
  }
  return data;
}

}  // namespace

// ---- The four ring operations ---------------------------------------------

bool HoldSharedAgentData() {
  Section();
  return sharedAgentData.attach() != nullptr;
}

DWORD EnqueueEvent(INT eventType, DWORD_PTR parameter, TextRoom textRoom) {
  DWORD error = 0;
  SharedAgentData* data = ProducerSection(&error);
  if (data == nullptr) return error;
  HANDLE mutex = nullptr;
  if (error = TakeRingMutex(&mutex); error != 0) return error;
  SectionCursors cursors = ReadCursors(data);
  RingCursor events = cursors.events;
  if (events.count >= kEventRingCapacity) {
    GiveRingMutex(mutex);
    return kErrorEventRingFull;
  }
  bool text = IsTextEventType(eventType);
  if (text && textRoom == TextRoom::kRequired && cursors.texts.count >= kTextRingCapacity) {
    GiveRingMutex(mutex);
    return kErrorTextRingFull;
  }
  DWORD slot = EventSlot(events, events.count);
  DWORD stored = static_cast<DWORD>(parameter);
  if (text) {
    // The text travels in the text ring under a fresh tag, which the event
    // keeps; 0 when the text found no room.
    const char* chars = reinterpret_cast<const char*>(parameter);
    DWORD tag = FreshTextTag(data, events, cursors.texts);
    stored = EnqueueText(reinterpret_cast<const BYTE*>(chars), BoundedTextLength(chars), tag) ? tag : 0;
  }
  WriteShared(data->events.entries[slot].eventType, eventType);
  WriteShared(data->events.entries[slot].parameter, stored);
  WriteShared(data->events.count, events.count + 1);
  GiveRingMutex(mutex);
  return 0;
}

bool EnqueueText(const BYTE* text, DWORD length, DWORD tag) {
  DWORD error = 0;
  SharedAgentData* data = ProducerSection(&error);
  HANDLE mutex = nullptr;
  if (data == nullptr || TakeRingMutex(&mutex) != 0) return false;
  RingCursor texts = ReadCursors(data).texts;
  bool room = texts.count < kTextRingCapacity;
  if (room) {
    DWORD slot = TextSlot(texts, texts.count);
    DWORD stored = length < kTextSlotSize ? length : kTextSlotSize;
    if (stored > 0) std::memcpy(data->texts.entries[slot].text, text, stored);
    WriteShared(data->texts.entries[slot].length, TextLengthWord(stored, tag & kMaxTextTag));
    WriteShared(data->texts.count, texts.count + 1);
  }
  GiveRingMutex(mutex);
  return room;
}

DWORD DequeueText(BYTE* buffer, DWORD bufferSize, DWORD tag) {
  HANDLE mutex = nullptr;
  if (TakeRingMutex(&mutex) != 0) return 0;
  SharedAgentData* data = Section();
  RingCursor texts = ReadCursors(data).texts;
  // The text's place in the ring: the oldest for any tag, else the first of
  // that tag; none found leaves the ring as it is.
  DWORD found = texts.count;
  for (DWORD k = 0; k < texts.count; ++k) {
    DWORD slotTag = 0;
    if (!PendingTextTag(data, texts, k, &slotTag)) {
      GiveRingMutex(mutex);
      return 0;
    }
    if (tag == kAnyTextTag || slotTag == tag) {
      found = k;
      break;
    }
  }
  DWORD delivered = 0;
  if (found < texts.count) {
    const SharedText& entry = data->texts.entries[TextSlot(texts, found)];
    DWORD length = TextLengthOf(ReadShared(entry.length));
    delivered = bufferSize < length ? bufferSize : length;
    if (buffer != nullptr && delivered > 0) {
      std::memcpy(buffer, entry.text, delivered);
    } else if (buffer != nullptr && bufferSize > 0) {
      buffer[0] = 0;
    }
    WriteShared(data->texts.head, TextSlot(texts, found + 1));
    WriteShared(data->texts.count, texts.count - found - 1);
  }
  GiveRingMutex(mutex);
  return delivered;
}

bool DequeueEvent(INT* eventType, DWORD* parameter) {
  HANDLE mutex = nullptr;
  if (DWORD error = TakeRingMutex(&mutex); error != 0) {
    SetLastError(error);
    return false;
  }
  SharedAgentData* data = Section();
  RingCursor events = ReadCursors(data).events;
  bool taken = events.count > 0;
  DWORD takenTag = 0;
  if (taken) {
    *eventType = ReadShared(data->events.entries[events.head].eventType);
    *parameter = ReadShared(data->events.entries[events.head].parameter);
    if (IsTextEventType(*eventType)) takenTag = *parameter;
    events = {EventSlot(events, 1), events.count - 1};
    WriteShared(data->events.head, events.head);
    WriteShared(data->events.count, events.count);
  }
  DropOrphanTexts(data, events, takenTag);
  GiveRingMutex(mutex);
  SetLastError(ERROR_SUCCESS);
  return taken;
}

// ---- The exported notification calls -------------------------------------

namespace {

// Queues the event and signals the service: 0, or why not (the event is then
// not stored, except when only the signal failed).
DWORD Notify(INT eventType, DWORD_PTR parameter, TextRoom textRoom, DWORD waitMilliseconds) {
  HANDLE event = ztq::agent::OpenTrapEvent(EVENT_MODIFY_STATE);
  if (event == nullptr) {  // no SNMP service has started the agent
    DWORD error = GetLastError();
    return error != 0 ? error : ERROR_FILE_NOT_FOUND;
  }
  DWORD error = IsAcceptedEventType(eventType) ? 0 : static_cast<DWORD>(ERROR_INVALID_PARAMETER);
  // Room is waited for in short steps; a busy mutex counts as no room yet.
  // A text ring found full is also a wake-up for the service: its next drain
  // drops texts that no pending event carries (left by a producer that died).
  constexpr DWORD kRoomPollMs = 5;
  DWORD waited = 0;
  bool woken = false;
  while (error == 0) {
    error = EnqueueEvent(eventType, parameter, textRoom);
    bool noRoomYet = error == kErrorEventRingFull || error == kErrorTextRingFull || error == WAIT_TIMEOUT;
    if (!noRoomYet || waited >= waitMilliseconds) break;
    if (error == kErrorTextRingFull && !woken) woken = SetEvent(event) != FALSE;
    Sleep(kRoomPollMs);
    waited += kRoomPollMs + (error == WAIT_TIMEOUT ? kRingMutexWaitMs : 0);
    error = 0;
  }
  if (error == 0 && !SetEvent(event)) {
    error = GetLastError();
    if (error == 0) error = ERROR_INVALID_HANDLE;
  }
  CloseHandle(event);
  return error;
}

}  // namespace

// For the text events the parameter is the address of a zero-terminated text;
// a null address raises the event with an empty text. FALSE, with the reason
// as the thread's last error, whenever the event was not stored (a full
// event ring included); TRUE for a text event whose text found the text ring
// full: the event is stored and leaves with an empty text.
extern "C" BOOL SNMP_FUNC_TYPE SnmpExtensionNotify(INT eventType, DWORD_PTR parameter) {
  DWORD error = Notify(eventType, parameter, TextRoom::kBestEffort, 0);
  if (error != 0) SetLastError(error);
  return error == 0 ? TRUE : FALSE;
}

extern "C" BOOL ZtqNotifyWait(INT eventType, DWORD_PTR parameter, DWORD waitMilliseconds) {
  DWORD error = Notify(eventType, parameter, TextRoom::kRequired, waitMilliseconds);
  if (error != 0) SetLastError(error);
  return error == 0 ? TRUE : FALSE;
}

extern "C" int ZtqGenericTrap(const char* text) {
  SnmpExtensionNotify(kEventTypeGenericText, reinterpret_cast<DWORD_PTR>(text));
  return 0;
}
