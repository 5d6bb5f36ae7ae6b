#include "providers/system/clients.h"

#include <cstring>

#include "common/util.h"
#include "mib/encode.h"
#include "providers/instance.h"
#include "providers/system/server_setting.h"

ClientRecord ClientTable[kClientSlots];
ClientTableTime clientTableTime = {1997, 2, 28, 0, 0, 0};

namespace {

constexpr char kSection[] = "ClientData";
constexpr DWORD kValueCapacity = 128;  // every value: up to 127 characters

// The value of one key of the report, empty when absent.
bool ReadClientValue(const char* path, const char* key, char* value) {
  GetPrivateProfileStringA(kSection, key, "", value, kValueCapacity, path);
  value[kValueCapacity - 1] = '\0';
  return value[0] != '\0';
}

size_t BoundedLength(const char* text, size_t maximum) {
  size_t length = 0;
  while (length < maximum && text[length] != '\0') ++length;
  return length;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// The leading base-10 number of a part: leading blanks and a sign allowed,
// reading stops at the first other character; reduced to its low 8 bits.
BYTE LeadingNumber(const char* part, const char* end) {
  while (part < end && (*part == ' ' || *part == '\t')) ++part;
  bool negative = false;
  if (part < end && (*part == '+' || *part == '-')) negative = *part++ == '-';
  UINT number = 0;
  for (; part < end && *part >= '0' && *part <= '9'; ++part) number = number * 10 + static_cast<UINT>(*part - '0');
  return static_cast<BYTE>(negative ? 0u - number : number);
}

// "a.b.c.d": at most four parts from the left, each into the next byte.
void ReadDottedAddress(const char* text, BYTE* address) {
  const char* part = text;
  for (int at = 0; at < 4 && *part != '\0'; ++at) {
    const char* end = std::strchr(part, '.');
    if (end == nullptr) end = part + std::strlen(part);
    address[at] = LeadingNumber(part, end);
    if (*end == '\0') break;
    part = end + 1;
  }
}

// "node@network": the network's first 8 characters, then the node, as hex.
void ReadIpxAddress(const char* text, BYTE* address) {
  const char* separator = std::strchr(text, '@');
  if (separator == nullptr) return;
  char hex[8 + kValueCapacity] = {};
  size_t networkLength = BoundedLength(separator + 1, 8);
  std::memcpy(hex, separator + 1, networkLength);
  std::memcpy(hex + networkLength, text, static_cast<size_t>(separator - text));
  ReadHex(address, hex, 10);
}

bool SameGuid(const ClientRecord& a, const ClientRecord& b) { return std::memcmp(a.guid, b.guid, sizeof a.guid) == 0; }

int SlotFor(const ClientRecord* record) {
  for (int slot = 0; slot < kClientSlots; ++slot)
    if (SameGuid(ClientTable[slot], *record)) return slot;
  for (int slot = 0; slot < kClientSlots; ++slot)
    if (ClientTable[slot].name[0] == '\0') return slot;
  int oldest = 0;
  for (int slot = 1; slot < kClientSlots; ++slot)
    if (ClientTable[slot].lastUpdate < ClientTable[oldest].lastUpdate) oldest = slot;
  return oldest;
}

// Client files come from any local account: a name must be a plain file name
// and the path must fit its buffer, or the file is left alone.
bool PlainFileName(const char* name) { return std::strpbrk(name, "\\/") == nullptr && name[0] != '\0'; }

// Why a listed file is no report to read, or null when it is one. A link is
// never followed: it could lead to a file of another account.
const char* ReasonToSkip(const _finddata_t& found) {
  size_t nameLength = std::strlen(found.name);
  if (!PlainFileName(found.name)) return "not a plain file name";
  if (sizeof kClientFolder - 1 + nameLength > static_cast<size_t>(kClientPathMax)) return "name too long";
  if (found.attrib & FILE_ATTRIBUTE_REPARSE_POINT) return "a link";
  if (found.size > kClientFileMaxBytes) return "larger than a report can be";
  return nullptr;
}

// The files a scan left unread, as one number: the diagnostic is written
// when they change, not at every scan (a scan runs at every request).
DWORD skippedFingerprint = 0;

DWORD Fingerprint(DWORD hash, const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return hash;
}

void CopyTableTime(BYTE* valueBuffer) {
  valueBuffer[0] = static_cast<BYTE>(clientTableTime.year >> 8);
  valueBuffer[1] = static_cast<BYTE>(clientTableTime.year & 0xFF);
  valueBuffer[2] = clientTableTime.month;
  valueBuffer[3] = clientTableTime.day;
  valueBuffer[4] = clientTableTime.hour;
  valueBuffer[5] = clientTableTime.minute;
  valueBuffer[6] = clientTableTime.second;
}

}  // namespace

int ReadHex(BYTE* destination, const char* text, int maximum) {
  int written = 0;
  while (written < maximum && *text != '\0') {
    BYTE high = static_cast<BYTE>(HexDigit(*text++) << 4);
    if (*text == '\0') {
      destination[written++] = high;
      break;
    }
    destination[written++] = static_cast<BYTE>(high | HexDigit(*text++));
  }
  return written;
}

void StoreClientRecord(const ClientRecord* record) {
  int slot = SlotFor(record);
  ClientTable[slot] = *record;
  ClientTable[slot].lastUpdate = GetTickCount();
  SYSTEMTIME now{};
  GetLocalTime(&now);
  clientTableTime = {now.wYear,
                     static_cast<BYTE>(now.wMonth),
                     static_cast<BYTE>(now.wDay),
                     static_cast<BYTE>(now.wHour),
                     static_cast<BYTE>(now.wMinute),
                     static_cast<BYTE>(now.wSecond)};
}

void ReadClientFile(const char* path) {
  ClientRecord record;
  std::memset(&record, 0, sizeof record);
  char value[kValueCapacity];
  if (ReadClientValue(path, "ComputerName", value)) std::memcpy(record.name, value, BoundedLength(value, 15));
  if (ReadClientValue(path, "NetworkAddressIP", value)) ReadDottedAddress(value, record.ipAddress);
  if (ReadClientValue(path, "NetworkAddressIPX", value)) ReadIpxAddress(value, record.ipxAddress);
  if (ReadClientValue(path, "Community", value)) {
    INT half = static_cast<INT>(std::strlen(value) / 2);
    record.communityLength = half < 48 ? half : 48;
    ReadHex(record.community, value, 48);
  }
  if (ReadClientValue(path, "GUID", value)) ReadHex(record.guid, value, 16);
  StoreClientRecord(&record);
  DeleteFileA(path);
}

void ScanClientFiles() {
  _finddata_t found;
  intptr_t search = _findfirst(kClientFilePattern, &found);
  if (search == -1) return;
  int skipped = 0;
  DWORD fingerprint = 2166136261u;
  char firstSkipped[64] = {};
  const char* firstReason = "";
  do {
    if (found.attrib & _A_SUBDIR) continue;  // a folder is no report
    found.name[sizeof found.name - 1] = '\0';
    size_t nameLength = std::strlen(found.name);
    if (const char* reason = ReasonToSkip(found)) {
      if (skipped++ == 0) {
        std::memcpy(firstSkipped, found.name, BoundedLength(found.name, sizeof firstSkipped - 1));
        firstReason = reason;
      }
      fingerprint = Fingerprint(fingerprint, found.name, nameLength);
      fingerprint = Fingerprint(fingerprint, &found.size, sizeof found.size);
      fingerprint = Fingerprint(fingerprint, &found.time_write, sizeof found.time_write);
      fingerprint = Fingerprint(fingerprint, &found.attrib, sizeof found.attrib);
      continue;
    }
    char path[kClientPathMax + 1];
    std::memcpy(path, kClientFolder, sizeof kClientFolder - 1);
    std::memcpy(path + sizeof kClientFolder - 1, found.name, nameLength + 1);
    ReadClientFile(path);
  } while (_findnext(search, &found) == 0);
  _findclose(search);
  if (skipped == 0) fingerprint = 0;
  // One message for what a scan leaves unread, when that changes.
  if (skipped > 0 && fingerprint != skippedFingerprint)
    WriteDiagnostic(1, "ScanClientFiles: %d client file(s) left unread in %s: %s (%s)%s", skipped, kClientFolder,
                    firstSkipped, firstReason, skipped > 1 ? " ..." : "");
  skippedFingerprint = fingerprint;
}

int GetClientField(UINT slot, INT selector, MibVariable* variable, BYTE* valueBuffer) {
  if (slot >= static_cast<UINT>(kClientSlots)) return 0;
  const ClientRecord& record = ClientTable[slot];
  if (record.name[0] == '\0') return 0;
  switch (selector) {
    case 1:
      std::memcpy(valueBuffer, &slot, sizeof slot);
      return 1;
    case 2:
      std::memcpy(valueBuffer, record.name, sizeof record.name);
      valueBuffer[sizeof record.name - 1] = 0;
      return 1;
    case 3:
      std::memcpy(valueBuffer, record.ipxAddress, sizeof record.ipxAddress);
      return 1;
    case 4:
      std::memcpy(valueBuffer, record.ipAddress, sizeof record.ipAddress);
      return 1;
    case 5: {
      // The encoder sends exactly communityLength bytes; the bytes past it
      // are cleared so that a length of 0 (which the encoder reads as a
      // zero-terminated text) sends nothing either.
      INT length = record.communityLength < 0 ? 0 : record.communityLength > 48 ? 48 : record.communityLength;
      std::memset(valueBuffer, 0, sizeof record.community);
      std::memcpy(valueBuffer, record.community, static_cast<size_t>(length));
      variable->fixedLength = length;
      return 1;
    }
    case 6:
      std::memcpy(valueBuffer, record.guid, sizeof record.guid);
      return 1;
    default:
      return 0;
  }
}

UINT ClientTableTimeHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  if (QueryPretendToBeAServer() == 0) return MIB_TRY_NEXT;
  ScanClientFiles();
  UINT instance = 0;
  if (requestType == kRequestGet) {
    CopyTableTime(valueBuffer);
    return EncodeValue(valueBuffer, variable, binding);
  }
  if (requestType == kRequestGetNext) {
    if (FindInstanceNumber(binding, variable, &instance)) return MIB_TRY_NEXT;
    CopyTableTime(valueBuffer);
    return AnswerAtNumber(valueBuffer, variable, binding, 0);
  }
  return SNMP_ERRORSTATUS_GENERR;
}

namespace {

InstanceFound ReadClientColumn(BYTE* valueBuffer, MibVariable* variable, UINT slot) {
  return GetClientField(slot, variable->offset, variable, valueBuffer) ? kInstanceRead : kInstanceAbsent;
}

}  // namespace

UINT ClientColumnHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  if (QueryPretendToBeAServer() == 0) return MIB_TRY_NEXT;
  return AnswerNumberedTable(valueBuffer, requestType, variable, binding, {0, kClientSlots - 1, ReadClientColumn});
}
