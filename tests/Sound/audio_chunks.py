"""Lays out audio test data from the chunk tables: a data file with "SOND",
"AGRP" and "AUDO" chunks, and audio-group files "audiogroup%d.dat".

All words are 32-bit little-endian; offsets count from the start of the
file they are in (0 means none). Texts go, zero-terminated, in a "STRG"
chunk placed first so their offsets are known before the tables.

Run with a JSON description in the file named by argv[1]:
  {"sounds": [null | {"name", "kind", "file", "gain", "group", "index",
                      "record_at"}],
   "groups": null | [names],
   "audio": [entry],
   "group_files": {"3": {"tag": "AUDO", "entries": [entry]}}}
where an entry is null (offset 0), {"wav": [rate, channels, bits, frames]},
{"hex": "..."}, {"hex": "...", "length": n} (a length word that claims n
bytes) or {"offset": n} (a raw entry offset). "record_at" gives a sound a
raw record offset. Prints "data <hex>" and one "group <n> <hex>" per file.
"""
import json
import struct
import sys


def u32(value):
    return struct.pack('<I', value & 0xffffffff)


def wav(rate, channels, bits, frames):
    """A RIFF/WAVE image of PCM samples counting up from 0."""
    width = bits // 8
    data = bytes((i * 7) & 0xff for i in range(frames * channels * width))
    fmt = struct.pack('<HHIIHH', 1, channels, rate, rate * channels * width, channels * width, bits)
    body = b'WAVE' + b'fmt ' + u32(len(fmt)) + fmt + b'data' + u32(len(data)) + data
    return b'RIFF' + u32(len(body)) + body


def entry_bytes(entry):
    """The bytes of one data entry: its length word and its data."""
    if 'wav' in entry:
        data = wav(*entry['wav'])
    else:
        data = bytes.fromhex(entry['hex'])
    return u32(entry.get('length', len(data))) + data + b'\0' * (-len(data) % 4)


def audio_body(entries, start):
    """An "AUDO" body beginning at file offset start: the count, the entry
    offsets, then the entries."""
    table = u32(len(entries))
    body = b''
    first = start + 4 + 4 * len(entries)
    for entry in entries:
        if entry is None:
            table += u32(0)
        elif 'offset' in entry:
            table += u32(entry['offset'])
        else:
            table += u32(first + len(body))
            body += entry_bytes(entry)
    return table + body


def chunk(tag, body):
    return tag.encode() + u32(len(body)) + body


class Texts:
    """The "STRG" chunk at file offset 8: offsets of zero-terminated texts."""

    def __init__(self, texts):
        self.at, body = {}, b''
        for text in texts:
            if text and text not in self.at:
                self.at[text] = 16 + len(body)
                body += text.encode() + b'\0'
        self.chunk = chunk('STRG', body + b'\0' * (-len(body) % 4))

    def ref(self, text):
        return self.at[text] if text else 0


def sound_body(sounds, texts, start):
    """A "SOND" body: the count, record offsets, nine-word records."""
    table, records = u32(len(sounds)), b''
    first = start + 4 + 4 * len(sounds)
    for sound in sounds:
        if sound is None:
            table += u32(0)
            continue
        table += u32(sound.get('record_at', first + len(records)))
        records += (u32(texts.ref(sound.get('name', ''))) + struct.pack('<i', sound.get('kind', 101)) + u32(0) +
                    u32(texts.ref(sound.get('file', ''))) + u32(0) + struct.pack('<f', sound.get('gain', 1.0)) +
                    u32(0) + struct.pack('<i', sound.get('group', 0)) + struct.pack('<i', sound.get('index', 0)))
    return table + records


def group_body(names, texts, start):
    """An "AGRP" body: the count, offsets of one-word records naming each."""
    table = u32(len(names))
    first = start + 4 + 4 * len(names)
    records = b''.join(u32(texts.ref(name)) for name in names)
    return table + b''.join(u32(first + 4 * i) for i in range(len(names))) + records


def data_file(layout):
    sounds, groups = layout.get('sounds', []), layout.get('groups')
    texts = Texts([s.get(k, '') for s in sounds if s for k in ('name', 'file')] + (groups or []))
    out = texts.chunk
    at = 8 + len(out)
    out += chunk('SOND', sound_body(sounds, texts, at + 8))
    if groups is not None:
        at = 8 + len(out)
        out += chunk('AGRP', group_body(groups, texts, at + 8))
    at = 8 + len(out)
    out += chunk('AUDO', audio_body(layout.get('audio', []), at + 8))
    return b'FORM' + u32(len(out)) + out


def group_file(layout):
    body = audio_body(layout.get('entries', []), 16)
    form = layout.get('tag', 'AUDO').encode() + u32(len(body)) + body
    return b'FORM' + u32(len(form)) + form


if __name__ == '__main__':
    description = json.load(open(sys.argv[1]))
    print('data', data_file(description).hex())
    for index, layout in sorted(description.get('group_files', {}).items()):
        print('group', index, group_file(layout).hex())
