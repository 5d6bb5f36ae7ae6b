#!/usr/bin/env python3
"""Writes query fuzzer seeds that reach every entry of the MIB table.

Reads "oid indexCount" lines (one per table entry, identifiers below the
enterprise root) on standard input and writes into the directory given:
  entries_NN   GETNEXT of eight consecutive entries' identifiers at once
  entry_NNN    (with --singles) one binding each: GET of a scalar's instance,
               GETNEXT of a column
The input format of the query fuzzer is described in query_fuzzer.cpp.
"""
import os
import struct
import sys

GET, GETNEXT = 0, 3


def sub_identifier(value):
    if value >= 0xFD:
        return bytes([0xFF]) + struct.pack('<I', value)
    return bytes([value])


def binding(ids):
    return bytes([len(ids) & 0x3F]) + b''.join(sub_identifier(v) for v in ids)


def request(kind, bindings):
    return bytes([kind, len(bindings) - 1]) + b''.join(bindings)


def main():
    out = sys.argv[1]
    singles = '--singles' in sys.argv[2:]
    os.makedirs(out, exist_ok=True)
    entries = []
    for line in sys.stdin:
        oid, index_count = line.split()
        entries.append(([int(v) for v in oid.split('.')], int(index_count)))
    for start in range(0, len(entries), 8):
        group = [binding(ids) for ids, _ in entries[start:start + 8]]
        with open(os.path.join(out, 'entries_%02d' % (start // 8)), 'wb') as f:
            f.write(request(GETNEXT, group))
    if singles:
        for n, (ids, index_count) in enumerate(entries):
            kind = GET if index_count == 0 else GETNEXT
            with open(os.path.join(out, 'entry_%03d' % n), 'wb') as f:
                f.write(request(kind, [binding(ids)]))


if __name__ == '__main__':
    main()
