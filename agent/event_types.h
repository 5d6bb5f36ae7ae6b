// The event types that SnmpExtensionNotify accepts. Header-only, so that the
// command-line tool can explain a refusal without a call into the library.
#pragma once

// The two text events: their parameter is the address of a zero-terminated text.
constexpr int kEventTypeText = 12;
constexpr int kEventTypeGenericText = 897459;

constexpr bool IsTextEventType(int eventType) {
  return eventType == kEventTypeText || eventType == kEventTypeGenericText;
}

// 0-3, 5-12, 15, 16, 18, 20-24 and 897459; every other value is refused.
constexpr bool IsAcceptedEventType(int eventType) {
  if (eventType == kEventTypeGenericText) return true;
  if (eventType < 0 || eventType > 24) return false;
  return eventType != 4 && eventType != 13 && eventType != 14 && eventType != 17 && eventType != 19;
}
