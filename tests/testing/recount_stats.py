#!/usr/bin/env python3
"""A plain recount of stat.fk against the JSON figures of fennick --tables=json.

    recount_stats.py STAT_FK TABLES_JSON [OWN_ADDRESS...]

Every 552-byte record is decoded field by field and counted by linear
search, with the rules the program documents: records with an empty area
or a date outside the JSON's period are left out; an area is keyed by its
first 40 characters in upper case and named as its first record wrote it;
its description is the last one of the period; a record is outgoing only
when its From is an own address and the first own address has a zone;
tables are sorted by bytes, busiest first, ties in first-seen order; shares
are hundredths of a percent, rounded half up. Exit status 1 names the
first difference.
"""
import json
import struct
import sys

RECORD = 552


def text(rec, off):
    return rec[off + 1:off + 1 + rec[off]]


def addr(rec, off):
    return struct.unpack_from('<4h', rec, off)


def addr_text(a):
    z, n, f, p = (v & 0xFFFF for v in a)
    return f'{z}:{n}/{f}' + (f'.{p}' if p else '')


def parse_addr(s):
    z, rest = s.split(':')
    n, rest = rest.split('/')
    f, _, p = rest.partition('.')
    return (int(z), int(n), int(f), int(p or 0))


def upper866(b):
    out = bytearray(b)
    for i, c in enumerate(out):
        if ord('a') <= c <= ord('z') or 0xA0 <= c <= 0xAF:
            out[i] = c - 0x20
        elif 0xE0 <= c <= 0xEF:
            out[i] = c - 0x50
    return bytes(out)


def shown(b):
    return ''.join('?' if c < 0x20 or c == 0x7F else bytes([c]).decode('cp866') for c in b)


def share(value, total):
    return 0 if total <= 0 else (value * 10000 + total // 2) // total


def main():
    stat, doc_path, own = sys.argv[1], sys.argv[2], [parse_addr(a) for a in sys.argv[3:]]
    doc = json.load(open(doc_path, encoding='ascii'))
    period = doc['period']
    start = tuple(map(int, period['start'].split('-')))
    end = tuple(map(int, period['end'].split('-')))
    all_in = not own or own[0][0] == 0
    tables = {k: {} for k in ('areas', 'links', 'origins', 'downlinks')}  # key -> entry, dicts keep order
    totals = dict(filesIn=0, filesOut=0, files=0, bytesIn=0, bytesOut=0, bytes=0)
    data = open(stat, 'rb').read()
    for at in range(0, len(data) - RECORD + 1, RECORD):
        rec = data[at:at + RECORD]
        area = text(rec, 24)
        year, month, day = struct.unpack_from('<3H', rec, 540)
        if not area or not start <= (year, month, day) <= end:
            continue
        frm, origin, to = addr(rec, 0), addr(rec, 8), addr(rec, 16)
        size = struct.unpack_from('<i', rec, 536)[0]
        incoming = all_in or frm not in own
        d = 'In' if incoming else 'Out'
        for kind, key, name in (('areas', upper866(area[:40]), area[:40]), ('links', frm, None),
                                ('origins', origin, None)):
            e = tables[kind].setdefault(key, dict(
                name=shown(name) if name is not None else addr_text(key), filesIn=0, filesOut=0, bytesIn=0,
                bytesOut=0, description=''))
            e['files' + d] += 1
            e['bytes' + d] += size
            if kind == 'areas' and text(rec, 280):
                e['description'] = shown(text(rec, 280))
        e = tables['downlinks'].setdefault(to, dict(name=addr_text(to), files=0, bytes=0))
        e['files'] += 1
        e['bytes'] += size
        totals['files' + d] += 1
        totals['bytes' + d] += size
        totals['files'] += 1
        totals['bytes'] += size

    def expect(what, got, want):
        if got != want:
            sys.exit(f'recount_stats: {what}: the JSON says {got!r}, the recount {want!r}')

    expect('totals', doc['totals'], totals)
    for kind, entries in tables.items():
        rows = []
        for e in entries.values():
            if kind != 'downlinks':
                e['files'] = e['filesIn'] + e['filesOut']
                e['bytes'] = e['bytesIn'] + e['bytesOut']
                if kind != 'areas':
                    del e['description']
            e['filesShare'] = share(e['files'], totals['files'])
            e['bytesShare'] = share(e['bytes'], totals['bytes'])
            rows.append(e)
        rows.sort(key=lambda e: -e['bytes'])  # stable: ties stay in first-seen order
        got = doc[kind]
        expect(kind + ' count', len(got), len(rows))
        for i, (g, w) in enumerate(zip(got, rows)):
            g = dict(g, filesShare=round(g['filesShare'] * 100), bytesShare=round(g['bytesShare'] * 100))
            expect(f'{kind}[{i}]', g, w)
    print(f"recount_stats: {totals['files']} files in {len(tables['areas'])} areas agree")


main()
