// Object-identifier utilities in the global-heap form the SNMP service
// expects, and the levelled diagnostic log.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "common/diagnostic.h"
#include "common/diagnostic_limit.h"

namespace {

constexpr DWORD kLastErrorMemory = 1;
constexpr DWORD kLastErrorTooLong = 12;

// Byte size of `count` sub-identifiers; false when it does not fit a SIZE_T.
bool IdBytes(uint64_t count, SIZE_T* bytes) {
  // Computed in 64 bits, so the product of any UINT count is exact; only a 32-bit SIZE_T can then
  // refuse it, as with 1073741824 identifiers, which need 4294967296 bytes.
  uint64_t total = count * sizeof(UINT);
  if (total > SIZE_MAX) return false;
  *bytes = static_cast<SIZE_T>(total);
  return true;
}

// Opened on first use and kept for the life of the process.
FILE* logFile = nullptr;
HANDLE eventSource = nullptr;

void WriteToFile(const char* message) {
  if (logFile == nullptr) logFile = std::fopen("snmpdbg.log", "w");
  if (logFile == nullptr) return;  // tried again with the next message
  // The text goes through "%s" because it is already formatted: a percent sign left in it must not
  // be read as a conversion.
  std::fprintf(logFile, "%s", message);
  std::fflush(logFile);
}

void WriteToEventLog(const char* message) {
  if (eventSource == nullptr) eventSource = RegisterEventSourceA(nullptr, "SNMP");
  if (eventSource == nullptr) return;
  LPCSTR strings[1] = {message};
  if (!ReportEventA(eventSource, EVENTLOG_INFORMATION_TYPE, 0, kDiagnosticEventId, nullptr, 1, 0, strings, nullptr)) {
    // Registered again with the next message.
    DeregisterEventSource(eventSource);
    eventSource = nullptr;
  }
}

void WriteToConsole(const char* message) {
  std::printf("%s", message);
  std::fflush(stdout);
}

}  // namespace

const DiagnosticSettings kBuiltInDiagnosticSettings = {1, kDiagnosticEventLog};

// The destination is written only after the allocation succeeds, so a failure leaves it as it was.
// An array it already held is overwritten, not released.
int OidCopy(AsnObjectIdentifier* destination, const AsnObjectIdentifier* source) {
  SIZE_T bytes = 0;
  UINT* ids = IdBytes(source->idLength, &bytes) ? static_cast<UINT*>(GlobalAlloc(GPTR, bytes)) : nullptr;
  if (ids == nullptr) {
    SetLastError(kLastErrorMemory);
    return 0;
  }
  if (source->idLength > 0) std::memcpy(ids, source->ids, bytes);
  destination->ids = ids;
  destination->idLength = source->idLength;
  return 1;
}

int OidAppend(AsnObjectIdentifier* destination, const AsnObjectIdentifier* source) {
  // Widened before adding, since two UINT lengths could wrap: 4294967295 + 2 would give 1 and pass
  // the limit below.
  uint64_t total = uint64_t{destination->idLength} + source->idLength;
  if (total > kMaxOidLength) {
    WriteDiagnostic(2, "OID append overflow; DestObjId->idLength=%d, SrcObjId->idLength=%d\n",
                    static_cast<int>(destination->idLength), static_cast<int>(source->idLength));
    SetLastError(kLastErrorTooLong);
    return 0;
  }
  SIZE_T bytes = 0;
  // The result needs no check: at most 32512 identifiers remain here, 130048 bytes.
  IdBytes(total, &bytes);
  // An empty destination has no block to resize and gets a new one. GMEM_MOVEABLE lets the
  // existing block move when it cannot grow in place; if resizing fails, the old block stays valid
  // and still belongs to the destination.
  UINT* ids = destination->ids == nullptr
                  ? static_cast<UINT*>(GlobalAlloc(GPTR, bytes))
                  : static_cast<UINT*>(GlobalReAlloc(destination->ids, bytes, GMEM_MOVEABLE | GMEM_ZEROINIT));
  if (ids == nullptr) {
    SetLastError(kLastErrorMemory);
    return 0;
  }
  // Relies on the destination's length still being the old one: appending 2 identifiers to 7 fills
  // places 7 and 8, and the length becomes 9 afterwards.
  if (source->idLength > 0) std::memcpy(ids + destination->idLength, source->ids, source->idLength * sizeof(UINT));
  destination->ids = ids;
  destination->idLength = static_cast<UINT>(total);
  return 1;
}

void WriteDiagnosticWith(const DiagnosticSettings& settings, int level, const char* format, va_list arguments) {
  if (level > settings.threshold) return;
  char message[kDiagnosticMessageMax + 1];
  std::vsnprintf(message, sizeof message, format, arguments);
  // Repeats are bounded (diagnostic_limit.h); a summary of what was left
  // out goes first, to the same outputs.
  char summary[kDiagnosticMessageMax + 1];
  bool admitted = AdmitDiagnostic(message, GetTickCount(), summary, sizeof summary);
  for (const char* line : {static_cast<const char*>(summary), admitted ? static_cast<const char*>(message) : ""}) {
    if (*line == '\0') continue;
    if ((settings.outputs & kDiagnosticFile) != 0) WriteToFile(line);
    if ((settings.outputs & kDiagnosticEventLog) != 0) WriteToEventLog(line);
    if ((settings.outputs & kDiagnosticConsole) != 0) WriteToConsole(line);
  }
}

void WriteDiagnostic(int level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  WriteDiagnosticWith(kBuiltInDiagnosticSettings, level, format, arguments);
  va_end(arguments);
}
