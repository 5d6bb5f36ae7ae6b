// The private MIB: 331 variables in strictly ascending identifier order, each
// with the source fields its handler reads. Data only; the dispatcher (which
// may remove group 5 at the first query), the 95-family version rows and the
// handlers change entries at run time.
//
// Row fields, in MibVariable order: oid below 1.3.6.1.4.1.E, sourceId,
// sourceKind, cell, path, column, offset, length, indexCount, asnType,
// fixedLength, handler (status is 0 in every row).
//
// sourceKind is read only by SystemScalarHandler and, for its value 5, by
// KeyedFieldHandler. Of the table columns, kind 2 (hardware record) marks the
// record-20 variables, the column-keyed tables of records 15, 9 and 5 and the
// record-0/record-3 tables of NumberedTableHandler and SlotTableHandler; the
// other columns carry 4 (table column), the drive columns 1 and table 4's
// columns 7. The roll-up scalar E.2.2.8.1.0 carries 2.
#include <iterator>

#include "mib/variable.h"
#include "providers/handlers.h"

namespace {

// The ids of one entry's identifier, one static array per identifier.
template <UINT... subIds>
struct OidIds {
  // The array has static storage, so its address is a constant that the constinit table can hold,
  // and a row can be copied to another position without losing its numbers, since only the pointer
  // moves. It is not const because the ids field it initialises is a pointer to plain UINT. Rows
  // do not hand these arrays out: SetBindingToEntry and SetAnswerId copy the numbers into
  // GlobalAlloc memory first, because a binding's old name is given to GlobalFree. Two rows with
  // the same numbers would share one array.
  static inline UINT ids[] = {subIds...};
};

// Takes the parentheses off an identifier: ZTQ_IDS followed by (1, 1, 1, 0) becomes 1, 1, 1, 0,
// ready to be template arguments. The rows need the parentheses because the preprocessor splits
// macro arguments at every comma outside them; without them the second number of the identifier
// would be taken for sourceId, the third for sourceKind and so on. The macro is variadic because
// the identifiers in the table have from four to eight numbers.
#define ZTQ_IDS(...) __VA_ARGS__
// Fills a MibVariable by position, so this argument order and the structure's field order have to
// change together; a swap of two fields of the same type would still compile. The identifier
// length comes from the array: (1, 1, 1, 0) gives 16 bytes / 4 = 4, and (1, 2, 13, 3, 1, 5) gives
// 6. With seven prefix numbers ahead and four index numbers behind, the latter makes an answer of
// 7 + 6 + 4 = 17 numbers, just inside the 18 that SetAnswerId allocates. The literal 0 before the
// handler is one of the two status values IsServed accepts.
#define ROW(subIds, sourceId, sourceKind, cell, path, column, offset, length, indexCount, asnType, fixedLength, handler) \
  {{sizeof(OidIds<ZTQ_IDS subIds>::ids) / sizeof(UINT), OidIds<ZTQ_IDS subIds>::ids},                                       \
   sourceId, sourceKind, cell, path, column, offset, length, indexCount, asnType, fixedLength, 0, handler}

// Value types.
constexpr BYTE I = ASN_INTEGER;
// EncodeValue passes such a row to EncodeString, where fixedLength, not length, decides how many
// bytes are sent. The rows with column "x" have a fixedLength of 7 and send exactly seven bytes,
// zero bytes included. A fixedLength of 0 sends what stands before the first zero byte: a buffer
// that begins 41 42 00 43 gives two bytes. Without any zero byte the count stops at
// kValueBufferSize. The bytes go into newly allocated memory that the binding then holds, so the
// shared ValueBuffer can be reused for the next variable.
constexpr BYTE S = ASN_OCTETSTRING;
// The rows of this type all belong to group 5 and have a length of 4, so EncodeNumber copies their
// four bytes unchanged. The rule that turns an all-ones value into -1 is written for widths 1 and
// 2 only; a shorter length here would bring it into play, and a count of 255 held in one byte
// would be reported as -1. The type is taken from this field and not from the column letter:
// E.5.2.5.1.1.14 has the same "L" with type I.
constexpr BYTE C = ASN_COUNTER32;
// Used by two rows, E.5.2.4.1.1.27 and E.5.2.4.1.1.28, which name the neighbouring bytes 73 and 74
// of record 31. EncodeNumber treats them as it treats type I, so only the type tag in the binding
// differs: a byte 0x4B is reported as 75, and 0xFF becomes -1 by the one-byte rule. The length has
// to stay 1, because a length of 2 at offset 73 would take in the byte that belongs to the next
// column.
constexpr BYTE G = ASN_GAUGE32;
constexpr BYTE A = ASN_IPADDRESS;

// Source kinds.
constexpr BYTE kRegistry = kSourceRegistry;
// The dispatcher calls the handler named in the row whatever the kind says, so these seven rows
// reach the drive code through their last field. Their offsets follow one another without gaps:
// the number at 0 takes 4 bytes, the text at 4 takes 255 and ends where the next column starts, at
// 259, and the rest step by 4 up to 275. Changing one length therefore means moving every later
// offset. Their sourceId of 4 also stands in rows of kinds kStatus and kHardware, so that number
// alone does not identify a source.
constexpr BYTE kDrive = kSourceLogicalDrive;
// In these rows sourceId, offset and length have the shape of a ZTQReadRecord request: record,
// first byte, byte count. Fields of one record can touch: in record 14, E.2.2.2.3.0 has bytes 0 to
// 16, E.2.2.3.1.0 to E.2.2.3.10.0 have one byte each from 17 to 26, E.2.2.2.1.0 has 27 to 43 and
// E.2.2.2.2.0 has 44. A slipped offset would thus name a neighbour's bytes. Rows may also share a
// field: E.1.2.2.1.1.1 and E.1.2.2.1.1.9 both name byte 5 of record 0 and differ in the conversion
// code, 2 against 6.
constexpr BYTE kHardware = kSourceHardwareRecord;
// Rows of this kind mostly say what they want by a word in column, such as "Major" or "Condition";
// E.11.2.12.1 has no word and relies on its own handler. The width of "Condition" is not uniform:
// 1 in groups 1, 2, 5 and 11, but 4 in groups 6 and 14. EncodeNumber takes exactly that many bytes
// from the value buffer, and the width also changes the result: one byte 0xFF is reported as -1,
// while the four bytes FF 00 00 00 are reported as 255. Do not copy the length from one group to
// another.
constexpr BYTE kStatus = kSourceAgentStatus;
// These rows share a kind but not the meaning of their fields, which depends on the handler. An
// offset of 364 in E.1.2.14.1.1.5 is a byte position in record 42, while 2 in E.1.2.5.3.1.4 picks
// a reader and 2 in E.11.2.12.3.1.2 picks a field, so copy values only between rows with the same
// handler. Each row has an indexCount from 1 to 4, so a GETNEXT reaches its handler as GETNEXT.
// When the handler answers MIB_TRY_NEXT, the dispatcher goes on to the following row and sets the
// binding to that row's identifier without an index.
constexpr BYTE kColumn = kSourceTableColumn;
constexpr BYTE kValue = kSourceAgentValue;
// One row has this kind, E.2.2.4.4.0. Its sourceId is -1, its path and column are empty and its
// cell and offset are 0, so besides the identifier the kind is all that tells SystemScalarHandler
// which value is wanted. A second value under this kind would need a further field to tell the two
// apart. The length of 4 makes EncodeNumber copy a whole AsnInteger32, so four valid bytes must
// stand at the start of the value buffer. With an indexCount of 0, a GETNEXT that lands here is
// passed to the handler as a GET.
constexpr BYTE kMetric = kSourceSystemMetric;
// The six rows of Table4Handler carry this kind. Their offset is 0 throughout, so the letter in
// column is what tells them apart; the letters are the field names of Table4Record, in the same
// order, and a field renamed there should be followed up here. The record's fields are all four
// bytes wide, but the rows give "a", "i" and "q" a length of 1. For a length of 1 EncodeNumber
// looks at the first byte of the value buffer only: on a little-endian machine a stored 2 is
// reported as 2, and 255 as -1.
constexpr BYTE kInitTable = kSourceInitTable;

// The predefined registry root HKEY_LOCAL_MACHINE as the cell word holds it,
// (UINT)(ULONG_PTR)HKEY_LOCAL_MACHINE, written as a constant so that the table
// stays constant-initialised.
constexpr UINT kLocalMachine = 0x80000002u;

}  // namespace

constinit MibVariable mibVariables[] = {
    //  oid                         srcId kind       cell           path                          column         offset length index type fixed handler
    // Group 1
    // E.1.1: revision and condition of group 1
    ROW((1, 1, 1, 0),                4,   kStatus,    0,             "",                           "Major",       0,    1,    0,  I,  0,    SystemScalarHandler),
    ROW((1, 1, 2, 0),                4,   kStatus,    0,             "",                           "Minor",       0,    1,    0,  I,  0,    SystemScalarHandler),
    ROW((1, 1, 3, 0),                4,   kStatus,    0,             "",                           "Condition",   0,    1,    0,  I,  0,    SystemScalarHandler),
    // E.1.2.1.4.2.1: the agent's module entry
    ROW((1, 2, 1, 4, 2, 1, 1, 0),    -1,  kValue,     0,             "",                           "u",           0,    1,    0,  I,  0,    SystemScalarHandler),
    ROW((1, 2, 1, 4, 2, 1, 2, 0),    -1,  kValue,     0,             "",                           "w",           0,    0,    0,  S,  0,    SystemScalarHandler),
    ROW((1, 2, 1, 4, 2, 1, 3, 0),    -1,  kValue,     0,             "",                           "y",           0,    0,    0,  S,  0,    SystemScalarHandler),
    ROW((1, 2, 1, 4, 2, 1, 4, 0),    -1,  kValue,     0,             "",                           "x",           0,    0,    0,  S,  7,    SystemScalarHandler),
    ROW((1, 2, 1, 4, 2, 1, 5, 0),    -1,  kValue,     0,             "",                           "z",           0,    0,    0,  S,  0,    SystemScalarHandler),
    // E.1.2.2.1.1: processors (record 0), conversion code in cell
    ROW((1, 2, 2, 1, 1, 1),          0,   kHardware,  2,             "",                           "",            5,    1,    1,  I,  0,    NumberedTableHandler),
    ROW((1, 2, 2, 1, 1, 2),          0,   kHardware,  0,             "",                           "",            6,    4,    1,  I,  0,    NumberedTableHandler),
    ROW((1, 2, 2, 1, 1, 3),          0,   kHardware,  0,             "",                           "",            10,   128,  1,  S,  0,    NumberedTableHandler),
    ROW((1, 2, 2, 1, 1, 4),          0,   kHardware,  0,             "",                           "",            0,    4,    1,  I,  0,    NumberedTableHandler),
    ROW((1, 2, 2, 1, 1, 5),          0,   kHardware,  12,            "",                           "",            4,    1,    1,  I,  0,    NumberedTableHandler),
    ROW((1, 2, 2, 1, 1, 6),          0,   kHardware,  1,             "",                           "",            139,  1,    1,  I,  0,    NumberedTableHandler),
    ROW((1, 2, 2, 1, 1, 7),          0,   kHardware,  4,             "",                           "",            139,  1,    1,  I,  0,    NumberedTableHandler),
    ROW((1, 2, 2, 1, 1, 8),          0,   kHardware,  5,             "",                           "",            0,    4,    1,  I,  0,    NumberedTableHandler),
    ROW((1, 2, 2, 1, 1, 9),          0,   kHardware,  6,             "",                           "",            5,    1,    1,  I,  0,    NumberedTableHandler),
    ROW((1, 2, 2, 1, 1, 10),         0,   kHardware,  1,             "",                           "",            139,  1,    1,  I,  0,    NumberedTableHandler),
    // E.1.2.2.2.1: slots (records 3 and 0), conversion code in cell
    ROW((1, 2, 2, 2, 1, 1),          3,   kHardware,  2,             "",                           "",            48,   4,    2,  I,  0,    SlotTableHandler),
    ROW((1, 2, 2, 2, 1, 2),          3,   kHardware,  0,             "",                           "",            0,    0,    2,  I,  0,    SlotTableHandler),
    ROW((1, 2, 2, 2, 1, 3),          0,   kHardware,  0,             "",                           "",            6,    4,    2,  I,  0,    SlotTableHandler),
    ROW((1, 2, 2, 2, 1, 4),          3,   kHardware,  0,             "",                           "",            0,    48,   2,  S,  0,    SlotTableHandler),
    ROW((1, 2, 2, 2, 1, 5),          0,   kHardware,  0,             "",                           "",            0,    4,    2,  I,  0,    SlotTableHandler),
    ROW((1, 2, 2, 2, 1, 6),          3,   kHardware,  0,             "",                           "",            48,   4,    2,  I,  0,    SlotTableHandler),
    // E.1.2.2.3.1: slot pairs (record 1), conversion code in cell
    ROW((1, 2, 2, 3, 1, 1),          1,   kColumn,    1,             "",                           "",            0,    4,    2,  I,  0,    SlotPairTableHandler),
    ROW((1, 2, 2, 3, 1, 2),          1,   kColumn,    2,             "",                           "",            0,    4,    2,  I,  0,    SlotPairTableHandler),
    ROW((1, 2, 2, 3, 1, 3),          1,   kColumn,    0,             "",                           "",            0,    4,    2,  I,  0,    SlotPairTableHandler),
    ROW((1, 2, 2, 3, 1, 4),          1,   kColumn,    0,             "",                           "",            4,    4,    2,  I,  0,    SlotPairTableHandler),
    ROW((1, 2, 2, 3, 1, 5),          1,   kColumn,    3,             "",                           "",            4,    4,    2,  I,  0,    SlotPairTableHandler),
    ROW((1, 2, 2, 3, 1, 6),          1,   kColumn,    0,             "",                           "",            8,    1,    2,  I,  0,    SlotPairTableHandler),
    // E.1.2.3: record 17
    ROW((1, 2, 3, 1, 0),             17,  kHardware,  0,             "",                           "",            4,    4,    0,  I,  0,    SystemScalarHandler),
    ROW((1, 2, 3, 2, 0),             17,  kHardware,  0,             "",                           "",            0,    4,    0,  I,  0,    SystemScalarHandler),
    // E.1.2.5: data tree 0; index columns: key position in cell; column handlers: reader in offset, node kind in path
    ROW((1, 2, 5, 1, 1, 1),          -1,  kColumn,    0,             "",                           "",            0,    1,    1,  I,  0,    Tree0IndexHandler),
    ROW((1, 2, 5, 1, 1, 2),          -1,  kColumn,    0,             "",                           "m",           0,    0,    1,  S,  12,   Tree0ColumnHandler),
    ROW((1, 2, 5, 1, 1, 4),          -1,  kColumn,    0,             "",                           "c",           0,    0,    1,  S,  0,    Tree0ColumnHandler),
    ROW((1, 2, 5, 1, 1, 6),          -1,  kColumn,    0,             "",                           "n",           0,    4,    1,  I,  0,    Tree0ColumnHandler),
    ROW((1, 2, 5, 2, 1, 1),          -1,  kColumn,    0,             "",                           "",            0,    1,    2,  I,  0,    Tree0IndexHandler),
    ROW((1, 2, 5, 3, 1, 1),          -1,  kColumn,    0,             "",                           "",            0,    1,    3,  I,  0,    Tree0IndexHandler),
    ROW((1, 2, 5, 3, 1, 2),          -1,  kColumn,    1,             "",                           "",            0,    1,    3,  I,  0,    Tree0IndexHandler),
    ROW((1, 2, 5, 3, 1, 3),          -1,  kColumn,    2,             "2",                          "",            2,    1,    3,  I,  0,    Tree0IndexHandler),
    ROW((1, 2, 5, 3, 1, 4),          -1,  kColumn,    0,             "2",                          "o",           2,    4,    3,  I,  0,    Tree0ColumnHandler),
    ROW((1, 2, 5, 3, 1, 5),          -1,  kColumn,    0,             "2",                          "r",           2,    4,    3,  I,  0,    Tree0ColumnHandler),
    ROW((1, 2, 5, 4, 1, 1),          -1,  kColumn,    0,             "3",                          "",            3,    1,    3,  I,  0,    Tree0IndexHandler),
    ROW((1, 2, 5, 4, 1, 2),          -1,  kColumn,    1,             "3",                          "",            3,    1,    3,  I,  0,    Tree0IndexHandler),
    ROW((1, 2, 5, 4, 1, 3),          -1,  kColumn,    2,             "3",                          "",            3,    1,    3,  I,  0,    Tree0IndexHandler),
    ROW((1, 2, 5, 4, 1, 4),          -1,  kColumn,    0,             "3",                          "p",           3,    4,    3,  I,  0,    Tree0ColumnHandler),
    ROW((1, 2, 5, 5, 1, 1),          -1,  kColumn,    0,             "4",                          "",            4,    1,    3,  I,  0,    Tree0IndexHandler),
    ROW((1, 2, 5, 5, 1, 2),          -1,  kColumn,    1,             "4",                          "",            4,    1,    3,  I,  0,    Tree0IndexHandler),
    ROW((1, 2, 5, 5, 1, 3),          -1,  kColumn,    2,             "4",                          "",            4,    1,    3,  I,  0,    Tree0IndexHandler),
    ROW((1, 2, 5, 5, 1, 4),          -1,  kColumn,    0,             "4",                          "q",           4,    4,    3,  I,  0,    Tree0ColumnHandler),
    ROW((1, 2, 5, 6, 1, 1),          -1,  kColumn,    0,             "5",                          "",            5,    1,    3,  I,  0,    Tree0IndexHandler),
    ROW((1, 2, 5, 6, 1, 2),          -1,  kColumn,    1,             "5",                          "",            5,    1,    3,  I,  0,    Tree0IndexHandler),
    ROW((1, 2, 5, 6, 1, 3),          -1,  kColumn,    2,             "5",                          "",            5,    1,    3,  I,  0,    Tree0IndexHandler),
    ROW((1, 2, 5, 6, 1, 4),          -1,  kColumn,    0,             "5",                          "o",           5,    4,    3,  I,  0,    Tree0ColumnHandler),
    ROW((1, 2, 5, 6, 1, 6),          -1,  kColumn,    0,             "5",                          "r",           5,    4,    3,  I,  0,    Tree0ColumnHandler),
    // E.1.2.6 and E.1.2.7
    ROW((1, 2, 6, 1, 0),             -1,  kValue,     0,             "",                           "J",           0,    0,    0,  S,  0,    SystemScalarHandler),
    ROW((1, 2, 7, 1, 0),             4,   kHardware,  0,             "",                           "",            0,    128,  0,  S,  0,    SystemScalarHandler),
    // E.1.2.8: record 20 text, conversion code in cell
    ROW((1, 2, 8, 1),                20,  kHardware,  0,             "",                           "",            0,    128,  1,  S,  0,    StatusRecordTableHandler),
    // E.1.2.9.1.1 ("E", record 15) and E.1.2.10.1.1 ("F", record 9); kind 5 marks the 16-bit value of a longer read
    ROW((1, 2, 9, 1, 1, 1),          15,  kHardware,  0,             "",                           "E",           0,    4,    1,  I,  0,    KeyedIndexHandler),
    ROW((1, 2, 9, 1, 1, 2),          15,  kValue,     0,             "",                           "E",           6,    40,   1,  I,  0,    KeyedFieldHandler),
    ROW((1, 2, 9, 1, 1, 3),          15,  kHardware,  0,             "",                           "E",           125,  128,  1,  S,  0,    KeyedFieldHandler),
    ROW((1, 2, 10, 1, 1, 1),         9,   kHardware,  0,             "",                           "F",           0,    4,    1,  I,  0,    KeyedIndexHandler),
    ROW((1, 2, 10, 1, 1, 2),         9,   kValue,     0,             "",                           "F",           6,    40,   1,  I,  0,    KeyedFieldHandler),
    ROW((1, 2, 10, 1, 1, 3),         9,   kHardware,  0,             "",                           "F",           125,  128,  1,  S,  0,    KeyedFieldHandler),
    // E.1.2.11.1.1: record 2 probes
    ROW((1, 2, 11, 1, 1, 1),         2,   kColumn,    0,             "",                           "",            0,    4,    1,  I,  0,    ProbeIndexHandler),
    ROW((1, 2, 11, 1, 1, 2),         2,   kColumn,    0,             "",                           "",            0,    4,    1,  I,  0,    ProbeValueHandler),
    // E.1.2.12.1.1: the "R" table of record 5
    ROW((1, 2, 12, 1, 1, 1),         5,   kHardware,  0,             "",                           "R",           0,    4,    1,  I,  0,    KeyedIndexHandler),
    ROW((1, 2, 12, 1, 1, 2),         5,   kHardware,  0,             "",                           "R",           4,    1,    1,  I,  0,    Record5FieldHandler),
    ROW((1, 2, 12, 1, 1, 3),         5,   kHardware,  0,             "",                           "R",           5,    4,    1,  I,  0,    Record5FieldHandler),
    ROW((1, 2, 12, 1, 1, 4),         5,   kHardware,  0,             "",                           "R",           9,    4,    1,  I,  0,    Record5FieldHandler),
    ROW((1, 2, 12, 1, 1, 5),         5,   kHardware,  0,             "",                           "R",           13,   4,    1,  I,  0,    Record5FieldHandler),
    ROW((1, 2, 12, 1, 1, 6),         5,   kHardware,  0,             "",                           "R",           17,   4,    1,  I,  0,    Record5FieldHandler),
    // E.1.2.13: data tree 1; index columns: key position in the first byte of path; column handlers: reader in offset
    ROW((1, 2, 13, 1, 1, 1),         -1,  kColumn,    0,             "",                           "",            0,    1,    2,  I,  0,    Tree1IndexHandler),
    ROW((1, 2, 13, 1, 1, 2),         -1,  kColumn,    0,             "\001",                       "",            0,    1,    2,  I,  0,    Tree1IndexHandler),
    ROW((1, 2, 13, 1, 1, 3),         -1,  kColumn,    0,             "",                           "a",           0,    1,    2,  I,  0,    Tree1ColumnHandler),
    ROW((1, 2, 13, 1, 1, 4),         -1,  kColumn,    0,             "",                           "b",           0,    0,    2,  S,  0,    Tree1ColumnHandler),
    ROW((1, 2, 13, 1, 1, 5),         -1,  kColumn,    0,             "",                           "c",           0,    0,    2,  S,  0,    Tree1ColumnHandler),
    ROW((1, 2, 13, 2, 1, 1),         -1,  kColumn,    0,             "",                           "",            0,    1,    3,  I,  0,    Tree1IndexHandler),
    ROW((1, 2, 13, 2, 1, 2),         -1,  kColumn,    0,             "\001",                       "",            0,    1,    3,  I,  0,    Tree1IndexHandler),
    ROW((1, 2, 13, 2, 1, 3),         -1,  kColumn,    0,             "\002",                       "",            0,    1,    3,  I,  0,    Tree1IndexHandler),
    ROW((1, 2, 13, 2, 1, 4),         -1,  kColumn,    0,             "",                           "d",           1,    0,    3,  S,  3,    Tree1ColumnHandler),
    ROW((1, 2, 13, 2, 1, 5),         -1,  kColumn,    0,             "",                           "e",           1,    0,    3,  S,  0,    Tree1ColumnHandler),
    ROW((1, 2, 13, 2, 1, 6),         -1,  kColumn,    0,             "",                           "f",           1,    2,    3,  I,  0,    Tree1ColumnHandler),
    ROW((1, 2, 13, 2, 1, 7),         -1,  kColumn,    0,             "",                           "g",           1,    2,    3,  I,  0,    Tree1ColumnHandler),
    ROW((1, 2, 13, 2, 1, 8),         -1,  kColumn,    0,             "",                           "h",           1,    4,    3,  I,  0,    Tree1ColumnHandler),
    ROW((1, 2, 13, 2, 1, 9),         -1,  kColumn,    0,             "",                           "i",           1,    4,    3,  I,  0,    Tree1ColumnHandler),
    ROW((1, 2, 13, 2, 1, 10),        -1,  kColumn,    0,             "",                           "j",           1,    1,    3,  I,  0,    Tree1ColumnHandler),
    ROW((1, 2, 13, 3, 1, 1),         -1,  kColumn,    0,             "",                           "",            0,    1,    4,  I,  0,    Tree1IndexHandler),
    ROW((1, 2, 13, 3, 1, 2),         -1,  kColumn,    0,             "\001",                       "",            0,    1,    4,  I,  0,    Tree1IndexHandler),
    ROW((1, 2, 13, 3, 1, 3),         -1,  kColumn,    0,             "\002",                       "",            0,    1,    4,  I,  0,    Tree1IndexHandler),
    ROW((1, 2, 13, 3, 1, 4),         -1,  kColumn,    0,             "\003",                       "",            0,    1,    4,  I,  0,    Tree1IndexHandler),
    ROW((1, 2, 13, 3, 1, 5),         -1,  kColumn,    0,             "",                           "k",           2,    4,    4,  I,  0,    Tree1ColumnHandler),
    ROW((1, 2, 13, 3, 1, 6),         -1,  kColumn,    0,             "",                           "l",           2,    1,    4,  I,  0,    Tree1ColumnHandler),
    ROW((1, 2, 13, 3, 1, 7),         -1,  kColumn,    0,             "",                           "r",           2,    4,    4,  I,  0,    Tree1ColumnHandler),
    // E.1.2.14.1.1: record 42, conversion code in cell
    ROW((1, 2, 14, 1, 1, 1),         42,  kColumn,    1,             "",                           "",            360,  4,    1,  I,  0,    OneBasedClearedTableHandler),
    ROW((1, 2, 14, 1, 1, 2),         42,  kColumn,    0,             "",                           "",            374,  1,    1,  I,  0,    OneBasedClearedTableHandler),
    ROW((1, 2, 14, 1, 1, 3),         42,  kColumn,    0,             "",                           "",            320,  40,   1,  S,  0,    OneBasedClearedTableHandler),
    ROW((1, 2, 14, 1, 1, 4),         42,  kColumn,    0,             "",                           "",            360,  4,    1,  I,  0,    OneBasedClearedTableHandler),
    ROW((1, 2, 14, 1, 1, 5),         42,  kColumn,    0,             "",                           "",            364,  2,    1,  I,  0,    OneBasedClearedTableHandler),
    ROW((1, 2, 14, 1, 1, 6),         42,  kColumn,    0,             "",                           "",            368,  4,    1,  I,  0,    OneBasedClearedTableHandler),
    ROW((1, 2, 14, 1, 1, 7),         42,  kColumn,    0,             "",                           "",            366,  2,    1,  I,  0,    OneBasedClearedTableHandler),
    ROW((1, 2, 14, 1, 1, 8),         42,  kColumn,    0,             "",                           "",            372,  1,    1,  I,  0,    OneBasedClearedTableHandler),
    ROW((1, 2, 14, 1, 1, 9),         42,  kColumn,    0,             "",                           "",            373,  1,    1,  I,  0,    OneBasedClearedTableHandler),
    ROW((1, 2, 14, 1, 1, 10),        42,  kColumn,    0,             "",                           "",            0,    80,   1,  S,  0,    OneBasedClearedTableHandler),
    ROW((1, 2, 14, 1, 1, 11),        42,  kColumn,    0,             "",                           "",            80,   80,   1,  S,  0,    OneBasedClearedTableHandler),
    ROW((1, 2, 14, 1, 1, 12),        42,  kColumn,    0,             "",                           "",            160,  80,   1,  S,  0,    OneBasedClearedTableHandler),
    ROW((1, 2, 14, 1, 1, 13),        42,  kColumn,    0,             "",                           "",            240,  80,   1,  S,  0,    OneBasedClearedTableHandler),

    // Group 2
    // E.2.1: revision and condition of group 2
    ROW((2, 1, 1, 0),                6,   kStatus,    0,             "",                           "Major",       0,    1,    0,  I,  0,    SystemScalarHandler),
    ROW((2, 1, 2, 0),                6,   kStatus,    0,             "",                           "Minor",       0,    1,    0,  I,  0,    SystemScalarHandler),
    ROW((2, 1, 3, 0),                6,   kStatus,    0,             "",                           "Condition",   0,    1,    0,  I,  0,    SystemScalarHandler),
    // E.2.2.1.4.2.1: the agent's module entry
    ROW((2, 2, 1, 4, 2, 1, 1, 0),    -1,  kValue,     0,             "",                           "u",           0,    1,    0,  I,  0,    SystemScalarHandler),
    ROW((2, 2, 1, 4, 2, 1, 2, 0),    -1,  kValue,     0,             "",                           "w",           0,    0,    0,  S,  0,    SystemScalarHandler),
    ROW((2, 2, 1, 4, 2, 1, 3, 0),    -1,  kValue,     0,             "",                           "y",           0,    0,    0,  S,  0,    SystemScalarHandler),
    ROW((2, 2, 1, 4, 2, 1, 4, 0),    -1,  kValue,     0,             "",                           "x",           0,    0,    0,  S,  7,    SystemScalarHandler),
    ROW((2, 2, 1, 4, 2, 1, 5, 0),    -1,  kValue,     0,             "",                           "z",           0,    0,    0,  S,  0,    SystemScalarHandler),
    // E.2.2.2: record 14
    ROW((2, 2, 2, 1, 0),             14,  kHardware,  0,             "",                           "",            27,   17,   0,  S,  0,    SystemScalarHandler),
    ROW((2, 2, 2, 2, 0),             14,  kHardware,  0,             "",                           "C",           44,   1,    0,  I,  0,    SystemScalarHandler),
    ROW((2, 2, 2, 3, 0),             14,  kHardware,  0,             "",                           "",            0,    17,   0,  S,  0,    SystemScalarHandler),
    ROW((2, 2, 2, 4, 0),             14,  kHardware,  0,             "",                           "",            48,   81,   0,  S,  0,    SystemScalarHandler),
    // E.2.2.3: status bytes of records 14 and 27
    ROW((2, 2, 3, 1, 0),             14,  kHardware,  0,             "",                           "B",           17,   1,    0,  I,  0,    SystemScalarHandler),
    ROW((2, 2, 3, 2, 0),             14,  kHardware,  0,             "",                           "B",           18,   1,    0,  I,  0,    SystemScalarHandler),
    ROW((2, 2, 3, 3, 0),             14,  kHardware,  0,             "",                           "B",           19,   1,    0,  I,  0,    SystemScalarHandler),
    ROW((2, 2, 3, 4, 0),             14,  kHardware,  0,             "",                           "B",           20,   1,    0,  I,  0,    SystemScalarHandler),
    ROW((2, 2, 3, 5, 0),             14,  kHardware,  0,             "",                           "B",           21,   1,    0,  I,  0,    SystemScalarHandler),
    ROW((2, 2, 3, 6, 0),             14,  kHardware,  0,             "",                           "B",           22,   1,    0,  I,  0,    SystemScalarHandler),
    ROW((2, 2, 3, 7, 0),             14,  kHardware,  0,             "",                           "B",           23,   1,    0,  I,  0,    SystemScalarHandler),
    ROW((2, 2, 3, 8, 0),             14,  kHardware,  0,             "",                           "B",           24,   1,    0,  I,  0,    SystemScalarHandler),
    ROW((2, 2, 3, 9, 0),             14,  kHardware,  0,             "",                           "B",           25,   1,    0,  I,  0,    SystemScalarHandler),
    ROW((2, 2, 3, 10, 0),            14,  kHardware,  0,             "",                           "B",           26,   1,    0,  I,  0,    SystemScalarHandler),
    ROW((2, 2, 3, 11, 0),            27,  kHardware,  0,             "",                           "TimeStamp",   0,    7,    0,  S,  0,    SystemScalarHandler),
    ROW((2, 2, 3, 12, 0),            27,  kHardware,  0,             "",                           "HoodRemoval", 7,    1,    0,  I,  0,    SystemScalarHandler),
    ROW((2, 2, 3, 13, 0),            27,  kHardware,  0,             "",                           "B",           45,   1,    0,  I,  0,    SystemScalarHandler),
    ROW((2, 2, 3, 14, 0),            14,  kHardware,  0,             "",                           "B",           47,   1,    0,  I,  0,    SystemScalarHandler),
    // E.2.2.4: record 16, mouse presence, data tree 3
    ROW((2, 2, 4, 1, 0),             16,  kHardware,  0,             "",                           "",            0,    1,    0,  I,  0,    SystemScalarHandler),
    ROW((2, 2, 4, 2, 0),             16,  kHardware,  0,             "",                           "",            17,   128,  0,  S,  0,    SystemScalarHandler),
    ROW((2, 2, 4, 4, 0),             -1,  kMetric,    0,             "",                           "",            0,    4,    0,  I,  0,    SystemScalarHandler),
    ROW((2, 2, 4, 5, 1, 1),          -1,  kColumn,    0,             "",                           "",            0,    1,    2,  I,  0,    Tree3IndexHandler),
    ROW((2, 2, 4, 5, 1, 2),          -1,  kColumn,    1,             "",                           "",            0,    1,    2,  I,  0,    Tree3IndexHandler),
    ROW((2, 2, 4, 5, 1, 3),          -1,  kColumn,    0,             "",                           "r",           0,    4,    2,  I,  0,    Tree3ColumnHandler),
    ROW((2, 2, 4, 5, 1, 4),          -1,  kColumn,    0,             "",                           "s",           0,    1,    2,  I,  0,    Tree3ColumnHandler),
    ROW((2, 2, 4, 5, 1, 5),          -1,  kColumn,    0,             "",                           "t",           0,    1,    2,  I,  0,    Tree3ColumnHandler),
    ROW((2, 2, 4, 5, 1, 6),          -1,  kColumn,    0,             "",                           "M",           0,    1,    2,  I,  0,    Tree3ColumnHandler),
    ROW((2, 2, 4, 5, 1, 7),          -1,  kColumn,    0,             "",                           "N",           0,    0,    2,  S,  0,    Tree3ColumnHandler),
    ROW((2, 2, 4, 5, 1, 8),          -1,  kColumn,    0,             "",                           "O",           0,    0,    2,  S,  0,    Tree3ColumnHandler),
    ROW((2, 2, 4, 5, 1, 9),          -1,  kColumn,    0,             "",                           "x",           0,    0,    2,  S,  7,    Tree3ColumnHandler),
    ROW((2, 2, 4, 5, 1, 10),         -1,  kColumn,    0,             "",                           "P",           0,    0,    2,  S,  0,    Tree3ColumnHandler),
    ROW((2, 2, 4, 5, 1, 11),         6,   kColumn,    0,             "",                           "Q",           4,    1,    2,  I,  0,    Tree3ColumnHandler),
    ROW((2, 2, 4, 6, 0),             16,  kHardware,  0,             "",                           "",            1,    2,    0,  I,  0,    SystemScalarHandler),
    ROW((2, 2, 4, 15, 0),            -1,  kValue,     0,             "",                           "Q",           0,    1,    0,  I,  0,    SystemScalarHandler),
    // E.2.2.5.3.1: scalars whose identifier ends in 0.0
    ROW((2, 2, 5, 3, 1, 1, 0, 0),    -1,  kValue,     0,             "",                           "u",           0,    1,    0,  I,  0,    SystemScalarHandler),
    ROW((2, 2, 5, 3, 1, 2, 0, 0),    -1,  kValue,     0,             "",                           "u",           0,    1,    0,  I,  0,    SystemScalarHandler),
    ROW((2, 2, 5, 3, 1, 4, 0, 0),    16,  kHardware,  0,             "",                           "D",           3,    1,    0,  S,  0,    SystemScalarHandler),
    // E.2.2.7: record 20, conversion code in cell
    ROW((2, 2, 7, 1),                20,  kHardware,  0,             "",                           "",            132,  128,  1,  S,  128,  StatusRecordTableHandler),
    ROW((2, 2, 7, 2),                20,  kHardware,  0,             "",                           "",            260,  128,  1,  S,  0,    StatusRecordTableHandler),
    ROW((2, 2, 7, 3),                20,  kHardware,  0,             "",                           "",            388,  48,   1,  S,  0,    StatusRecordTableHandler),
    ROW((2, 2, 7, 4),                20,  kHardware,  3,             "",                           "",            436,  7,    1,  S,  7,    StatusRecordTableHandler),
    ROW((2, 2, 7, 5),                20,  kHardware,  0,             "",                           "",            444,  1,    1,  I,  0,    StatusRecordTableHandler),
    ROW((2, 2, 7, 6),                20,  kHardware,  0,             "",                           "",            443,  1,    1,  I,  0,    StatusRecordTableHandler),
    ROW((2, 2, 7, 7),                20,  kHardware,  0,             "",                           "",            445,  2,    1,  I,  0,    StatusRecordTableHandler),
    ROW((2, 2, 7, 8),                20,  kHardware,  0,             "",                           "",            447,  2,    1,  I,  0,    StatusRecordTableHandler),
    ROW((2, 2, 7, 9),                20,  kHardware,  0,             "",                           "",            449,  2,    1,  I,  0,    StatusRecordTableHandler),
    // E.2.2.8: roll-up and table of record 20, conversion code in cell
    ROW((2, 2, 8, 1, 0),             20,  kHardware,  0,             "",                           "",            0,    4,    0,  I,  0,    StatusRecordRollUpHandler),
    ROW((2, 2, 8, 2, 1, 1),          20,  kHardware,  2,             "",                           "",            128,  4,    1,  I,  0,    StatusRecordTableHandler),
    ROW((2, 2, 8, 2, 1, 2),          20,  kHardware,  0,             "",                           "",            132,  128,  1,  S,  128,  StatusRecordTableHandler),
    ROW((2, 2, 8, 2, 1, 3),          20,  kHardware,  0,             "",                           "",            260,  128,  1,  S,  0,    StatusRecordTableHandler),
    ROW((2, 2, 8, 2, 1, 4),          20,  kHardware,  0,             "",                           "",            388,  48,   1,  S,  0,    StatusRecordTableHandler),
    ROW((2, 2, 8, 2, 1, 5),          20,  kHardware,  3,             "",                           "",            436,  7,    1,  S,  7,    StatusRecordTableHandler),
    ROW((2, 2, 8, 2, 1, 6),          20,  kHardware,  0,             "",                           "",            444,  1,    1,  I,  0,    StatusRecordTableHandler),
    ROW((2, 2, 8, 2, 1, 7),          20,  kHardware,  0,             "",                           "",            443,  1,    1,  I,  0,    StatusRecordTableHandler),
    ROW((2, 2, 8, 2, 1, 8),          20,  kHardware,  0,             "",                           "",            445,  2,    1,  I,  0,    StatusRecordTableHandler),
    ROW((2, 2, 8, 2, 1, 9),          20,  kHardware,  0,             "",                           "",            447,  2,    1,  I,  0,    StatusRecordTableHandler),
    ROW((2, 2, 8, 2, 1, 10),         20,  kHardware,  0,             "",                           "",            449,  2,    1,  I,  0,    StatusRecordTableHandler),
    ROW((2, 2, 8, 2, 1, 11),         20,  kHardware,  0,             "",                           "",            459,  4,    1,  S,  0,    StatusRecordTableHandler),
    ROW((2, 2, 8, 2, 1, 12),         20,  kHardware,  4,             "",                           "",            471,  1,    1,  I,  0,    StatusRecordTableHandler),
    ROW((2, 2, 8, 2, 1, 13),         20,  kHardware,  5,             "",                           "",            471,  1,    1,  I,  0,    StatusRecordTableHandler),
    ROW((2, 2, 8, 2, 1, 14),         20,  kHardware,  6,             "",                           "",            467,  1,    1,  I,  0,    StatusRecordTableHandler),
    // E.2.2.10: record 35
    ROW((2, 2, 10, 1, 0),            35,  kStatus,    0,             "",                           "Condition",   0,    1,    0,  I,  0,    SystemScalarHandler),
    ROW((2, 2, 10, 2, 1, 1),         35,  kColumn,    0,             "",                           "u",           143,  1,    1,  I,  0,    OneBasedTableHandler),
    ROW((2, 2, 10, 2, 1, 2),         35,  kColumn,    0,             "",                           "",            20,   20,   1,  S,  0,    OneBasedTableHandler),
    ROW((2, 2, 10, 2, 1, 3),         35,  kColumn,    0,             "",                           "",            47,   16,   1,  S,  0,    OneBasedTableHandler),
    ROW((2, 2, 10, 2, 1, 4),         35,  kColumn,    0,             "",                           "",            127,  16,   1,  S,  0,    OneBasedTableHandler),
    ROW((2, 2, 10, 2, 1, 5),         35,  kColumn,    0,             "",                           "",            20,   20,   1,  S,  0,    OneBasedTableHandler),
    ROW((2, 2, 10, 2, 1, 6),         35,  kColumn,    0,             "",                           "x",           40,   7,    1,  S,  7,    OneBasedTableHandler),
    ROW((2, 2, 10, 2, 1, 7),         35,  kColumn,    0,             "",                           "",            92,   10,   1,  S,  0,    OneBasedTableHandler),
    ROW((2, 2, 10, 2, 1, 8),         35,  kColumn,    0,             "",                           "",            144,  1,    1,  I,  0,    OneBasedTableHandler),
    ROW((2, 2, 10, 2, 1, 9),         35,  kColumn,    0,             "",                           "",            143,  1,    1,  I,  0,    OneBasedTableHandler),
    ROW((2, 2, 10, 2, 1, 10),        35,  kColumn,    0,             "",                           "",            83,   1,    1,  I,  0,    OneBasedTableHandler),
    ROW((2, 2, 10, 2, 1, 11),        35,  kColumn,    0,             "",                           "",            106,  4,    1,  I,  0,    OneBasedTableHandler),
    ROW((2, 2, 10, 2, 1, 12),        35,  kColumn,    0,             "",                           "",            145,  1,    1,  I,  0,    OneBasedTableHandler),
    ROW((2, 2, 10, 2, 1, 13),        35,  kColumn,    0,             "",                           "",            146,  1,    1,  I,  0,    OneBasedTableHandler),
    ROW((2, 2, 10, 2, 1, 14),        35,  kColumn,    0,             "",                           "",            102,  4,    1,  I,  0,    OneBasedTableHandler),
    ROW((2, 2, 10, 2, 1, 15),        35,  kColumn,    0,             "",                           "",            84,   4,    1,  I,  0,    OneBasedTableHandler),
    // E.2.2.11: record 34
    ROW((2, 2, 11, 1, 0),            34,  kHardware,  0,             "",                           "",            0,    1,    0,  I,  0,    SystemScalarHandler),
    ROW((2, 2, 11, 2, 0),            34,  kHardware,  0,             "",                           "",            1,    16,   0,  S,  0,    SystemScalarHandler),
    ROW((2, 2, 11, 3, 0),            34,  kHardware,  0,             "",                           "",            33,   128,  0,  S,  0,    SystemScalarHandler),
    ROW((2, 2, 11, 4, 0),            34,  kHardware,  0,             "",                           "",            17,   16,   0,  S,  0,    SystemScalarHandler),

    // Group 5: SCSI, removed at the first query when the hardware has none
    // E.5.1: revision and condition of group 5
    ROW((5, 1, 1, 0),                21,  kStatus,    0,             "",                           "Major",       0,    1,    0,  I,  0,    SystemScalarHandler),
    ROW((5, 1, 2, 0),                21,  kStatus,    0,             "",                           "Minor",       0,    1,    0,  I,  0,    SystemScalarHandler),
    ROW((5, 1, 3, 0),                21,  kStatus,    0,             "",                           "Condition",   0,    1,    0,  I,  0,    SystemScalarHandler),
    // E.5.2.1.4.1: a scalar without trailing 0
    ROW((5, 2, 1, 4, 1),             -1,  kRegistry,  kLocalMachine, "System\\CurrentControlSet\\Services\\ZTQALERT", "DrivePollFreq", 0,    0,    0,  I,  0,    SystemScalarHandler),
    // E.5.2.1.4.2.1: the agent's module entry
    ROW((5, 2, 1, 4, 2, 1, 1, 0),    -1,  kValue,     0,             "",                           "u",           0,    1,    0,  I,  0,    SystemScalarHandler),
    ROW((5, 2, 1, 4, 2, 1, 2, 0),    -1,  kValue,     0,             "",                           "w",           0,    0,    0,  S,  0,    SystemScalarHandler),
    ROW((5, 2, 1, 4, 2, 1, 3, 0),    -1,  kValue,     0,             "",                           "y",           0,    0,    0,  S,  0,    SystemScalarHandler),
    ROW((5, 2, 1, 4, 2, 1, 4, 0),    -1,  kValue,     0,             "",                           "x",           0,    0,    0,  S,  7,    SystemScalarHandler),
    ROW((5, 2, 1, 4, 2, 1, 5, 0),    -1,  kValue,     0,             "",                           "z",           0,    0,    0,  S,  0,    SystemScalarHandler),
    // E.5.2.2.1.1: first and second SCSI levels
    ROW((5, 2, 2, 1, 1, 1),          21,  kColumn,    0,             "",                           "Index",       0,    1,    2,  I,  0,    ScsiIndexHandler),
    ROW((5, 2, 2, 1, 1, 2),          22,  kColumn,    0,             "",                           "",            0,    1,    2,  I,  0,    ScsiIndexHandler),
    ROW((5, 2, 2, 1, 1, 3),          21,  kColumn,    0,             "",                           "",            108,  1,    2,  I,  0,    ScsiFieldHandler),
    ROW((5, 2, 2, 1, 1, 4),          21,  kColumn,    0,             "",                           "",            115,  5,    2,  S,  0,    ScsiFieldHandler),
    ROW((5, 2, 2, 1, 1, 5),          21,  kColumn,    0,             "",                           "",            120,  5,    2,  S,  0,    ScsiFieldHandler),
    ROW((5, 2, 2, 1, 1, 6),          21,  kColumn,    0,             "",                           "",            110,  4,    2,  I,  0,    ScsiFieldHandler),
    ROW((5, 2, 2, 1, 1, 7),          21,  kColumn,    0,             "",                           "",            1,    1,    2,  I,  0,    ScsiFieldHandler),
    ROW((5, 2, 2, 1, 1, 8),          22,  kColumn,    0,             "",                           "L",           3,    4,    2,  C,  0,    ScsiFieldHandler),
    ROW((5, 2, 2, 1, 1, 9),          22,  kColumn,    0,             "",                           "L",           7,    4,    2,  C,  0,    ScsiFieldHandler),
    ROW((5, 2, 2, 1, 1, 10),         22,  kColumn,    0,             "",                           "L",           11,   4,    2,  C,  0,    ScsiFieldHandler),
    ROW((5, 2, 2, 1, 1, 11),         21,  kColumn,    0,             "",                           "",            104,  4,    2,  I,  0,    ScsiFieldHandler),
    ROW((5, 2, 2, 1, 1, 12),         21,  kColumn,    0,             "",                           "",            0,    1,    2,  I,  0,    ScsiFieldHandler),
    ROW((5, 2, 2, 1, 1, 13),         21,  kColumn,    0,             "",                           "",            125,  20,   2,  S,  0,    ScsiFieldHandler),
    ROW((5, 2, 2, 1, 1, 14),         22,  kColumn,    0,             "",                           "",            19,   4,    2,  I,  0,    ScsiFieldHandler),
    ROW((5, 2, 2, 1, 1, 15),         21,  kColumn,    0,             "",                           "",            15,   81,   2,  S,  0,    ScsiFieldHandler),
    // E.5.2.4.1.1: physical drives; every column but 35 is filtered by the table name in path
    ROW((5, 2, 4, 1, 1, 1),          21,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "Index",       0,    1,    3,  I,  0,    ScsiIndexHandler),
    ROW((5, 2, 4, 1, 1, 2),          22,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "Index",       0,    1,    3,  I,  0,    ScsiIndexHandler),
    ROW((5, 2, 4, 1, 1, 3),          29,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "",            0,    1,    3,  I,  0,    ScsiIndexHandler),
    ROW((5, 2, 4, 1, 1, 4),          30,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "",            3,    41,   3,  S,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 5),          30,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "",            44,   5,    3,  S,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 6),          30,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "",            49,   9,    3,  S,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 7),          31,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "",            1,    4,    3,  I,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 8),          29,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "",            0,    1,    3,  I,  0,    ScsiIndexHandler),
    ROW((5, 2, 4, 1, 1, 9),          31,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "",            0,    1,    3,  I,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 10),         31,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "L",           5,    4,    3,  C,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 11),         31,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "L",           13,   4,    3,  C,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 12),         31,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "L",           9,    4,    3,  C,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 13),         31,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "L",           21,   4,    3,  C,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 14),         31,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "L",           17,   4,    3,  C,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 15),         31,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "L",           25,   4,    3,  C,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 16),         31,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "L",           29,   4,    3,  C,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 17),         31,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "L",           33,   4,    3,  C,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 18),         31,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "L",           37,   4,    3,  C,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 19),         31,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "L",           41,   4,    3,  C,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 20),         31,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "L",           45,   4,    3,  C,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 21),         31,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "",            49,   4,    3,  I,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 22),         31,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "L",           53,   4,    3,  C,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 23),         31,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "L",           57,   4,    3,  C,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 24),         31,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "L",           61,   4,    3,  C,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 25),         31,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "",            65,   4,    3,  I,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 26),         29,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "",            1,    1,    3,  I,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 27),         31,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "",            73,   1,    3,  G,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 28),         31,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "",            74,   1,    3,  G,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 29),         31,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "",            75,   1,    3,  I,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 30),         30,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "",            58,   21,   3,  S,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 31),         29,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "",            2,    1,    3,  I,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 32),         29,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "u",           0,    4,    3,  I,  0,    ScsiComputedHandler),
    ROW((5, 2, 4, 1, 1, 33),         31,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "",            69,   4,    3,  I,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 34),         31,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "",            76,   1,    3,  I,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 35),         29,  kColumn,    0,             "",                           "",            3,    1,    3,  I,  0,    ScsiFieldHandler),
    ROW((5, 2, 4, 1, 1, 36),         30,  kColumn,    0,             "SCSI_PHYS_DRV_TABLE_SRING",  "j",           111,  4,    3,  I,  0,    ScsiFieldHandler),
    // E.5.2.5.1.1: third SCSI level
    ROW((5, 2, 5, 1, 1, 1),          21,  kColumn,    0,             "",                           "Index",       0,    1,    3,  I,  0,    ScsiIndexHandler),
    ROW((5, 2, 5, 1, 1, 2),          22,  kColumn,    0,             "",                           "Index",       0,    1,    3,  I,  0,    ScsiIndexHandler),
    ROW((5, 2, 5, 1, 1, 3),          29,  kColumn,    0,             "",                           "",            0,    1,    3,  I,  0,    ScsiIndexHandler),
    ROW((5, 2, 5, 1, 1, 4),          30,  kColumn,    0,             "",                           "K",           2,    1,    3,  I,  0,    ScsiFieldHandler),
    ROW((5, 2, 5, 1, 1, 5),          30,  kColumn,    0,             "",                           "",            3,    41,   3,  S,  0,    ScsiFieldHandler),
    ROW((5, 2, 5, 1, 1, 6),          30,  kColumn,    0,             "",                           "",            44,   5,    3,  S,  0,    ScsiFieldHandler),
    ROW((5, 2, 5, 1, 1, 7),          30,  kColumn,    0,             "",                           "",            49,   9,    3,  S,  0,    ScsiFieldHandler),
    ROW((5, 2, 5, 1, 1, 8),          29,  kColumn,    0,             "",                           "L",           4,    4,    3,  C,  0,    ScsiFieldHandler),
    ROW((5, 2, 5, 1, 1, 9),          29,  kColumn,    0,             "",                           "L",           8,    4,    3,  C,  0,    ScsiFieldHandler),
    ROW((5, 2, 5, 1, 1, 10),         29,  kColumn,    0,             "",                           "L",           12,   4,    3,  C,  0,    ScsiFieldHandler),
    ROW((5, 2, 5, 1, 1, 11),         29,  kColumn,    0,             "",                           "L",           16,   4,    3,  C,  0,    ScsiFieldHandler),
    ROW((5, 2, 5, 1, 1, 12),         29,  kColumn,    0,             "",                           "",            20,   4,    3,  I,  0,    ScsiFieldHandler),
    ROW((5, 2, 5, 1, 1, 13),         29,  kColumn,    0,             "",                           "",            2,    1,    3,  I,  0,    ScsiFieldHandler),
    ROW((5, 2, 5, 1, 1, 14),         29,  kColumn,    0,             "",                           "L",           24,   4,    3,  I,  0,    ScsiFieldHandler),
    ROW((5, 2, 5, 1, 1, 15),         30,  kColumn,    0,             "",                           "",            107,  4,    3,  I,  0,    ScsiFieldHandler),
    ROW((5, 2, 5, 1, 1, 16),         29,  kColumn,    0,             "",                           "",            28,   4,    3,  I,  0,    ScsiFieldHandler),
    ROW((5, 2, 5, 1, 1, 17),         30,  kColumn,    0,             "",                           "s",           2,    1,    3,  I,  0,    ScsiComputedHandler),

    // Group 6
    // E.6.1: revision and condition of group 6
    ROW((6, 1, 1, 0),                19,  kStatus,    0,             "",                           "Major",       0,    1,    0,  I,  0,    SystemScalarHandler),
    ROW((6, 1, 2, 0),                19,  kStatus,    0,             "",                           "Minor",       0,    1,    0,  I,  0,    SystemScalarHandler),
    ROW((6, 1, 3, 0),                19,  kStatus,    0,             "",                           "Condition",   0,    4,    0,  I,  0,    SystemScalarHandler),
    // E.6.2: conditions of record 19 and the up-time
    ROW((6, 2, 6, 1, 0),             19,  kStatus,    0,             "",                           "Condition",   0,    4,    0,  I,  0,    SystemScalarHandler),
    ROW((6, 2, 6, 3, 0),             19,  kStatus,    0,             "",                           "Condition",   0,    4,    0,  I,  0,    SystemScalarHandler),
    ROW((6, 2, 8, 1, 0),             -1,  kValue,     0,             "",                           "V",           0,    4,    0,  I,  0,    SystemScalarHandler),

    // Group 11
    // E.11.1: revision and condition of group 11
    ROW((11, 1, 1, 0),               -1,  kStatus,    0,             "",                           "Major",       0,    1,    0,  I,  0,    SystemScalarHandler),
    ROW((11, 1, 2, 0),               -1,  kStatus,    0,             "",                           "Minor",       0,    1,    0,  I,  0,    SystemScalarHandler),
    ROW((11, 1, 3, 0),               -1,  kStatus,    0,             "",                           "Condition",   0,    1,    0,  I,  0,    SystemScalarHandler),
    // E.11.2.2: operating-system product, version and build, from the registry
    ROW((11, 2, 2, 1, 0),            -1,  kRegistry,  kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProductName", 0,    0,    0,  S,  0,    SystemScalarHandler),
    ROW((11, 2, 2, 2, 0),            -1,  kRegistry,  kLocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion", 0,    0,    0,  S,  0,    SystemScalarHandler),
    ROW((11, 2, 2, 3, 0),            -1,  kRegistry,  kLocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentBuildNumber", 0,    0,    0,  S,  0,    SystemScalarHandler),
    // E.11.2.3.1.1: record 0, conversion code in cell
    ROW((11, 2, 3, 1, 1, 1),         0,   kHardware,  2,             "",                           "",            5,    1,    1,  I,  0,    NumberedTableHandler),
    ROW((11, 2, 3, 1, 1, 2),         0,   kHardware,  7,             "",                           "",            0,    4,    1,  I,  0,    NumberedTableHandler),
    ROW((11, 2, 3, 1, 1, 3),         0,   kHardware,  7,             "",                           "",            0,    4,    1,  I,  0,    NumberedTableHandler),
    ROW((11, 2, 3, 1, 1, 4),         0,   kHardware,  7,             "",                           "",            0,    4,    1,  I,  0,    NumberedTableHandler),
    ROW((11, 2, 3, 1, 1, 5),         0,   kHardware,  7,             "",                           "",            0,    4,    1,  I,  0,    NumberedTableHandler),
    // E.11.2.4.1.1: fixed logical drives, the record field in offset
    ROW((11, 2, 4, 1, 1, 1),         4,   kDrive,     0,             "",                           "",            0,    4,    1,  I,  0,    DriveIndexHandler),
    ROW((11, 2, 4, 1, 1, 2),         4,   kDrive,     0,             "",                           "",            4,    255,  1,  S,  0,    DriveColumnHandler),
    ROW((11, 2, 4, 1, 1, 3),         4,   kDrive,     0,             "",                           "",            259,  4,    1,  I,  0,    DriveColumnHandler),
    ROW((11, 2, 4, 1, 1, 4),         4,   kDrive,     0,             "",                           "",            263,  4,    1,  I,  0,    DriveColumnHandler),
    ROW((11, 2, 4, 1, 1, 5),         4,   kDrive,     0,             "",                           "",            267,  4,    1,  I,  0,    DriveColumnHandler),
    ROW((11, 2, 4, 1, 1, 6),         4,   kDrive,     0,             "",                           "",            271,  4,    1,  I,  0,    DriveColumnHandler),
    ROW((11, 2, 4, 1, 1, 7),         4,   kDrive,     0,             "",                           "",            275,  4,    1,  I,  0,    DriveColumnHandler),
    // E.11.2.5.1.1: table 4 of the data-table library
    ROW((11, 2, 5, 1, 1, 1),         -1,  kInitTable, 0,             "",                           "u",           0,    4,    1,  I,  0,    Table4Handler),
    ROW((11, 2, 5, 1, 1, 2),         -1,  kInitTable, 0,             "",                           "a",           0,    1,    1,  I,  0,    Table4Handler),
    ROW((11, 2, 5, 1, 1, 3),         -1,  kInitTable, 0,             "",                           "k",           0,    4,    1,  I,  0,    Table4Handler),
    ROW((11, 2, 5, 1, 1, 4),         -1,  kInitTable, 0,             "",                           "i",           0,    1,    1,  I,  0,    Table4Handler),
    ROW((11, 2, 5, 1, 1, 5),         -1,  kInitTable, 0,             "",                           "q",           0,    1,    1,  I,  0,    Table4Handler),
    ROW((11, 2, 5, 1, 1, 6),         -1,  kInitTable, 0,             "",                           "o",           0,    4,    1,  I,  0,    Table4Handler),
    // E.11.2.10: the group status block and the host GUID
    ROW((11, 2, 10, 1, 0),           5,   kStatus,    0,             "",                           "Overall",     0,    0,    0,  S,  60,   SystemScalarHandler),
    ROW((11, 2, 10, 3, 0),           -1,  kStatus,    0,             "",                           "ztqHoGuid",   0,    0,    0,  S,  16,   SystemScalarHandler),
    // E.11.2.12: client machines; the column handlers' field selector in offset
    ROW((11, 2, 12, 1),              -1,  kStatus,    0,             "",                           "",            0,    0,    1,  S,  7,    ClientTableTimeHandler),
    ROW((11, 2, 12, 3, 1, 1),        -1,  kColumn,    0,             "",                           "",            1,    4,    1,  I,  0,    ClientColumnHandler),
    ROW((11, 2, 12, 3, 1, 2),        -1,  kColumn,    0,             "",                           "",            2,    0,    1,  S,  0,    ClientColumnHandler),
    ROW((11, 2, 12, 3, 1, 3),        -1,  kColumn,    0,             "",                           "",            3,    0,    1,  S,  10,   ClientColumnHandler),
    ROW((11, 2, 12, 3, 1, 4),        -1,  kColumn,    0,             "",                           "",            4,    0,    1,  A,  4,    ClientColumnHandler),
    ROW((11, 2, 12, 3, 1, 5),        -1,  kColumn,    0,             "",                           "",            5,    0,    1,  S,  48,   ClientColumnHandler),
    ROW((11, 2, 12, 3, 1, 6),        -1,  kColumn,    0,             "",                           "",            6,    0,    1,  S,  16,   ClientColumnHandler),

    // Group 14
    // E.14.1: revision and condition of group 14
    ROW((14, 1, 1, 0),               5,   kStatus,    0,             "",                           "Major",       0,    1,    0,  I,  0,    SystemScalarHandler),
    ROW((14, 1, 2, 0),               5,   kStatus,    0,             "",                           "Minor",       0,    1,    0,  I,  0,    SystemScalarHandler),
    ROW((14, 1, 3, 0),               5,   kStatus,    0,             "",                           "Condition",   29,   4,    0,  I,  0,    SystemScalarHandler),
    // E.14.2.1.4.2.1: the agent's module entry
    ROW((14, 2, 1, 4, 2, 1, 1, 0),   -1,  kValue,     0,             "",                           "u",           0,    1,    0,  I,  0,    SystemScalarHandler),
    ROW((14, 2, 1, 4, 2, 1, 2, 0),   -1,  kValue,     0,             "",                           "w",           0,    0,    0,  S,  0,    SystemScalarHandler),
    ROW((14, 2, 1, 4, 2, 1, 3, 0),   -1,  kValue,     0,             "",                           "y",           0,    0,    0,  S,  0,    SystemScalarHandler),
    ROW((14, 2, 1, 4, 2, 1, 4, 0),   -1,  kValue,     0,             "",                           "x",           0,    0,    0,  S,  7,    SystemScalarHandler),
    ROW((14, 2, 1, 4, 2, 1, 5, 0),   -1,  kValue,     0,             "",                           "z",           0,    0,    0,  S,  0,    SystemScalarHandler),
    // E.14.2.2.1.1: the "G" table of record 5, the computing letters in column
    ROW((14, 2, 2, 1, 1, 1),         5,   kHardware,  0,             "",                           "G",           0,    4,    1,  I,  0,    KeyedIndexHandler),
    ROW((14, 2, 2, 1, 1, 2),         5,   kHardware,  0,             "",                           "G",           66,   41,   1,  S,  0,    Record5FieldHandler),
    ROW((14, 2, 2, 1, 1, 3),         5,   kHardware,  0,             "",                           "G",           36,   21,   1,  S,  0,    Record5FieldHandler),
    ROW((14, 2, 2, 1, 1, 4),         5,   kHardware,  0,             "",                           "G",           57,   9,    1,  S,  0,    Record5FieldHandler),
    ROW((14, 2, 2, 1, 1, 5),         5,   kHardware,  0,             "",                           "j",           0,    1,    1,  I,  0,    Record5FieldHandler),
    ROW((14, 2, 2, 1, 1, 6),         5,   kHardware,  0,             "",                           "A",           25,   4,    1,  S,  0,    Record5FieldHandler),
    ROW((14, 2, 2, 1, 1, 7),         5,   kHardware,  0,             "",                           "s",           115,  1,    1,  I,  0,    Record5FieldHandler),
    ROW((14, 2, 2, 1, 1, 8),         5,   kHardware,  0,             "",                           "G",           116,  1,    1,  I,  0,    Record5FieldHandler),
    ROW((14, 2, 2, 1, 1, 9),         5,   kHardware,  0,             "",                           "U",           0,    1,    1,  I,  0,    Record5FieldHandler),
    ROW((14, 2, 2, 1, 1, 10),        5,   kHardware,  0,             "",                           "S",           0,    1,    1,  I,  0,    Record5FieldHandler),
    ROW((14, 2, 2, 1, 1, 11),        5,   kHardware,  0,             "",                           "T",           0,    1,    1,  I,  0,    Record5FieldHandler),
};

// This is the number of rows in use, so loops must test it and not the size of the array. It
// starts at 331. Without a SCSI subsystem the 77 rows of group 5 are taken out, which leaves 254,
// and the first row of group 6 moves from position 273 to 196. Positions from 254 on then hold
// leftovers, and a position or pointer kept from before the first dispatch may name a different
// row. The count must not exceed 0xFFFF, since the start tables store positions as WORDs. It
// stands after the array because std::size needs the finished array type.
UINT mibVariableCount = std::size(mibVariables);
