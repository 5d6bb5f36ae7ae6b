// The client-data table E.11.2.12 of a machine that behaves as a server
// (PretendToBeAServer): client machines report themselves through settings
// files in "c:\ztqdata\", which are read, folded into ten slots and deleted
// whenever the table's time stamp E.11.2.12.1 is requested.
#pragma once

#include "mib/variable.h"

#pragma pack(push, 1)
// One client; an empty name marks a free slot.
struct ClientRecord {
  char name[16];       // at most 15 characters, zero-terminated
  BYTE community[48];  // read from hex text
  INT communityLength;  // bytes of community served: half the text's characters, at most 48
  BYTE ipxAddress[10];  // network number (4 bytes), then node (6 bytes)
  BYTE ipAddress[4];    // first dotted number first
  BYTE guid[16];        // read from hex text, in text order
  DWORD lastUpdate;     // tick count of the last store into the slot
};
#pragma pack(pop)
static_assert(sizeof(ClientRecord) == 102);

constexpr int kClientSlots = 10;
extern ClientRecord ClientTable[kClientSlots];

// The local date and time of the last store into the table.
struct ClientTableTime {
  WORD year;
  BYTE month;
  BYTE day;
  BYTE hour;
  BYTE minute;
  BYTE second;
};
// 1997-02-28 0:00:00 until the first store.
extern ClientTableTime clientTableTime;

// The folder and the pattern of the report files, and the longest path of a
// report file (longer names are skipped, never cut).
constexpr char kClientFolder[] = "c:\\ztqdata\\";
constexpr char kClientFilePattern[] = "c:\\ztqdata\\*.ini";
constexpr int kClientPathMax = 127;
// The largest report file read, in bytes. A report holds five values of at
// most 127 characters each; a larger file is no report. Files larger than
// this, links (which could lead to another account's file) and names that do
// not fit are left unread and in place, with one diagnostic whenever the
// files so left change.
constexpr unsigned kClientFileMaxBytes = 65536;

// Reads, stores and deletes every report file, in the order the search gives.
void ScanClientFiles();
// Builds one record from the report file at `path`, stores it, deletes the file.
void ReadClientFile(const char* path);
// Fills up to `maximum` bytes of `destination` from hex text, two digits a
// byte (other characters count as 0); answers the bytes written. A lone last
// digit gives a byte with only its high four bits.
int ReadHex(BYTE* destination, const char* text, int maximum);
// Puts the record into the slot of its GUID, else the first free slot, else
// the slot stored longest ago; stamps lastUpdate and clientTableTime.
void StoreClientRecord(const ClientRecord* record);
// 1 with the field that `selector` (1 to 6) names copied into the value
// buffer, 0 when the slot is 10 or more, free, or the selector unknown.
int GetClientField(UINT slot, INT selector, MibVariable* variable, BYTE* valueBuffer);

UINT ClientTableTimeHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
UINT ClientColumnHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
