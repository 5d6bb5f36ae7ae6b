// The two rings in the data section shared by every process that loads the
// library, and the four operations on them. Each operation opens the ring
// mutex by name, waits for it at most 100 ms, and releases and closes it.
#pragma once

#include "platform/win32.h"

constexpr DWORD kEventRingCapacity = 10;
constexpr DWORD kTextRingCapacity = 4;
constexpr DWORD kTextSlotSize = 384;
constexpr DWORD kRingMutexWaitMs = 100;

// The parameter a text event keeps in the event ring: kTextStored when its
// text is in the text ring, 0 when the text ring had no room for it.
constexpr DWORD kTextStored = 1;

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
// section's reference is constructed.)
void HoldSharedAgentData();

// 0 when the mutex was held (whether or not the event found room); otherwise
// the system's last error, or WAIT_TIMEOUT when the wait timed out.
DWORD EnqueueEvent(INT eventType, DWORD_PTR parameter);
// Stores at most 384 bytes of the text, best effort: true when it found room.
// Called by EnqueueEvent with the mutex held (the nested take succeeds).
bool EnqueueText(const BYTE* text, DWORD length);
// Delivers the oldest text into `buffer`: the number of bytes delivered, 0
// when nothing was pending or the mutex was not obtained.
DWORD DequeueText(BYTE* buffer, DWORD bufferSize);
// Takes the oldest event: true with the pair, false when none was pending or
// the mutex was not obtained.
bool DequeueEvent(INT* eventType, DWORD* parameter);
