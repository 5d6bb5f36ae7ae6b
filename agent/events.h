// The two rings in the data section shared by every process that loads the
// library, and the four operations on them. Each operation opens the ring
// mutex by name, waits for it at most 100 ms, and releases and closes it.
#pragma once

#include "platform/win32.h"

constexpr DWORD kEventRingCapacity = 10;
constexpr DWORD kTextRingCapacity = 4;
constexpr DWORD kTextSlotSize = 384;
constexpr DWORD kRingMutexWaitMs = 100;

// A text event and its text carry the same tag, 1 to kMaxTextTag: the event
// as the parameter it keeps in the event ring (0: its text found no room), the
// text in the high half of its slot's `length` word (the low half is the
// length in bytes, 0 to 384). The section keeps its size and field order; a
// slot written without a tag (tag 0) belongs to no event.
//
// The tag is what ties a text to its event: a text is delivered only to the
// event of its own tag. A text that no pending event carries (its producer
// died between the two ring writes, or the service died between taking an
// event and its text) is dropped, never handed to another event. A new tag
// differs from every tag still in either ring.
constexpr DWORD kTextTagShift = 16;
constexpr DWORD kTextLengthMask = 0xFFFF;
constexpr DWORD kMaxTextTag = 0x7FFF;  // the word stays a non-negative INT
// DequeueText without a tag: the oldest text, whatever its tag.
constexpr DWORD kAnyTextTag = 0xFFFFFFFF;

constexpr DWORD TextTagOf(INT lengthWord) { return static_cast<DWORD>(lengthWord) >> kTextTagShift; }
constexpr DWORD TextLengthOf(INT lengthWord) { return static_cast<DWORD>(lengthWord) & kTextLengthMask; }
constexpr INT TextLengthWord(DWORD length, DWORD tag) { return static_cast<INT>((tag << kTextTagShift) | length); }

struct SharedEvent {
  INT eventType;
  DWORD parameter;
};

struct SharedEventRing {
  SharedEvent entries[kEventRingCapacity];
  DWORD capacity;
  DWORD head;
  DWORD count;
};

struct SharedText {
  INT length;
  BYTE text[kTextSlotSize];
};

struct SharedTextRing {
  SharedText entries[kTextRingCapacity];
  DWORD capacity;
  DWORD head;
  DWORD count;
};

struct SharedAgentData {
  SharedEventRing events;
  SharedTextRing texts;
};

// What the section holds whenever no process has it loaded, and what a
// section found inconsistent is reset to: both rings empty at their capacity.
constexpr SharedAgentData kInitialSharedAgentData = {{{}, kEventRingCapacity, 0, 0}, {{}, kTextRingCapacity, 0, 0}};

// The section itself. Any process on the machine can write it, so every
// operation checks head, count, capacity and text lengths before use.
extern ZtqSharedRef<SharedAgentData> sharedAgentData;

// Maps the section now, so that the SNMP service holds it from start-up on:
// its content lasts while some process holds it, and a producer holds it from
// its first event. (Not at attach: the loader may run attach before the
// section's reference is constructed.) True when the section is the one the
// producers reach; false when this process could only get a private copy of
// it (no event of a producer could ever reach it).
bool HoldSharedAgentData();

// How EnqueueEvent treats a text event whose text finds the text ring full.
enum class TextRoom {
  kBestEffort,  // the event is stored without its text (tag 0)
  kRequired,    // nothing is stored: kErrorTextRingFull
};

// 0 when the event was stored; kErrorEventRingFull (or kErrorTextRingFull)
// when it found no room and nothing was stored; kErrorSectionNotShared, or
// the system's error, when this process cannot reach the service's section;
// the system's last error, or WAIT_TIMEOUT, when the mutex was not obtained.
DWORD EnqueueEvent(INT eventType, DWORD_PTR parameter, TextRoom textRoom = TextRoom::kBestEffort);
// Stores at most 384 bytes of the text with `tag` (0: of no event), best
// effort: true when it found room. Called by EnqueueEvent with the mutex held
// (the nested take succeeds).
bool EnqueueText(const BYTE* text, DWORD length, DWORD tag = 0);
// Delivers the text of tag `tag` into `buffer`: the number of bytes
// delivered, 0 when it is not pending or the mutex was not obtained. Older
// texts ahead of it belong to no pending event and are dropped with it; a
// text of another tag is never delivered. kAnyTextTag takes the oldest text.
DWORD DequeueText(BYTE* buffer, DWORD bufferSize, DWORD tag = kAnyTextTag);
// Takes the oldest event: true with the pair, false when none was pending or
// the mutex was not obtained (then the thread's last error is the failure
// code; ERROR_SUCCESS when the ring was merely empty). Texts at the head of
// the text ring that neither this event nor a pending one carries are dropped.
bool DequeueEvent(INT* eventType, DWORD* parameter);
