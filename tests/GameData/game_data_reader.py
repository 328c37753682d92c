#!/usr/bin/python3
"""Reads a game data file (format version 15, major version 1) and answers
a JSON-able summary of what it holds.

The reader is written from the chunk layouts alone and shares nothing with
the C++ writers, so a test that compares its summary with the game's
inventory checks the builder from the outside. Every read is bounds-checked:
a reference outside the file or its chunk raises ReadError naming the
record, never a Python index error.

    game_data_reader.py FILE [SECTION]   prints the summary (or one section)
"""

import io
import json
import struct
import sys
import wave
import zlib


class ReadError(Exception):
    pass


class Image:
    """The whole file with bounds-checked little-endian reads."""

    def __init__(self, data):
        self.data = data

    def need(self, at, size, what):
        if at < 0 or size < 0 or at + size > len(self.data):
            raise ReadError(f"{what}: bytes {at}..{at + size} lie outside the file of {len(self.data)} bytes")

    def u8(self, at, what="byte"):
        self.need(at, 1, what)
        return self.data[at]

    def i16(self, at, what="i16"):
        self.need(at, 2, what)
        return struct.unpack_from("<h", self.data, at)[0]

    def u16(self, at, what="u16"):
        self.need(at, 2, what)
        return struct.unpack_from("<H", self.data, at)[0]

    def u32(self, at, what="u32"):
        self.need(at, 4, what)
        return struct.unpack_from("<I", self.data, at)[0]

    def i32(self, at, what="i32"):
        self.need(at, 4, what)
        return struct.unpack_from("<i", self.data, at)[0]

    def u64(self, at, what="u64"):
        self.need(at, 8, what)
        return struct.unpack_from("<Q", self.data, at)[0]

    def f32(self, at, what="f32"):
        self.need(at, 4, what)
        return struct.unpack_from("<f", self.data, at)[0]

    def bytes(self, at, size, what="bytes"):
        self.need(at, size, what)
        return self.data[at:at + size]

    def text(self, at, what="text"):
        """The zero-terminated text at a file offset; None for offset 0."""
        if at == 0:
            return None
        self.need(at, 1, what)
        end = self.data.find(b"\0", at)
        if end < 0:
            raise ReadError(f"{what}: text at {at} has no terminating zero")
        return self.data[at:end].decode("utf-8", errors="strict")

    def offset_list(self, at, what):
        """A u32 count and that many u32 file offsets."""
        count = self.u32(at, what + " count")
        self.need(at + 4, 4 * count, what + " offsets")
        return [self.u32(at + 4 + 4 * i) for i in range(count)]


def walk_chunks(image):
    """The chunks of the container in file order: (tag, data offset, size)."""
    data = image.data
    if len(data) < 8 or data[0:4] not in (b"FORM", b"MROF"):
        raise ReadError("the file does not start with FORM")
    if image.u32(4) != len(data) - 8:
        raise ReadError(f"the size word {image.u32(4)} is not the file size {len(data)} - 8")
    chunks = []
    at = 8
    while at < len(data):
        image.need(at, 8, "chunk header")
        tag = data[at:at + 4].decode("ascii", errors="replace")
        size = image.u32(at + 4)
        image.need(at + 8, size, f"chunk {tag}")
        chunks.append((tag, at + 8, size))
        at += 8 + size
    return chunks


# ---------------------------------------------------------------- general ---

def read_general(image, at, size):
    version = image.u8(at + 1)
    general = {
        "quiet": image.u8(at),
        "format_version": version,
        "config": image.text(image.u32(at + 0x08), "configuration name"),
        "last_instance_id": image.u32(at + 0x0C),
        "last_tile_id": image.u32(at + 0x10),
        "game_id": image.u32(at + 0x14),
        "name": image.text(image.u32(at + 0x28), "project name"),
        "major_version": image.u32(at + 0x2C),
    }
    if version >= 8:
        general["window"] = [image.u32(at + 0x3C), image.u32(at + 0x40)]
        general["info_flags"] = image.u32(at + 0x44)
    if version >= 10:
        general["display_name"] = image.text(image.u32(at + 0x64), "display name")
    order_at = {0: 0x2C, 8: 0x64, 10: 0x68, 11: 0x70, 12: 0x78, 13: 0x7C, 14: 0x80}
    key = max(k for k in order_at if k <= min(version, 14))
    count = image.u32(at + order_at[key], "room order count")
    general["room_order"] = [image.i32(at + order_at[key] + 4 + 4 * i, "room order") for i in range(count)]
    if order_at[key] + 4 + 4 * count > size:
        raise ReadError("the room order runs past the general chunk")
    return general


# The option bits of the flag-word layout and the words of the older one.
OPTION_FLAGS = {"fullscreen": (0, 0x00), "new_audio": (2, 0x08), "show_cursor": (4, 0x10)}


def read_options(image, at, size):
    first = image.i32(at)
    second = image.i32(at + 4)
    if first < 0:
        if second != 2:
            return {"layout": "ignored"}
        flags = image.u64(at + 8)
        options = {"layout": "flags", "flags": flags}
        for name, (bit, _) in OPTION_FLAGS.items():
            options[name] = bool(flags >> bit & 1)
        constants_at = at + 0x3C
    else:
        options = {"layout": "words"}
        for name, (_, word) in OPTION_FLAGS.items():
            options[name] = image.u32(at + word) != 0
        constants_at = at + 0x8C
    count = image.u32(constants_at, "option constant count")
    options["constants"] = [
        [image.text(image.u32(constants_at + 4 + 8 * i)), image.text(image.u32(constants_at + 8 + 8 * i))]
        for i in range(count)]
    if constants_at + 4 + 8 * count > at + size:
        raise ReadError("the option constants run past the options chunk")
    return options


# ------------------------------------------------------------------- code ---

def read_strings(image, at, size):
    strings = []
    for offset in image.offset_list(at, "STRG"):
        length = image.u32(offset, "string record")
        body = image.bytes(offset + 4, length + 1, "string record")
        if body[-1] != 0:
            raise ReadError(f"string record at {offset} is not zero-terminated after {length} bytes")
        strings.append(body[:-1].decode("utf-8"))
    return strings


def read_code(image, at, size, version):
    entries = []
    for i, offset in enumerate(image.offset_list(at, "CODE")):
        what = f"code entry {i}"
        entry = {"name": image.text(image.u32(offset, what), what), "length": image.u32(offset + 4, what)}
        if version > 14:
            entry["locals"] = image.u16(offset + 8, what)
            word = image.u16(offset + 10, what)
            entry["arguments"] = word & 0x1FFF
            entry["argument_flags"] = word >> 13
            start = offset + 12 + image.i32(offset + 12, what)
            entry["inner_offset"] = image.u32(offset + 16, what)
            image.need(start, entry["length"], what + " bytecode")
        else:
            image.need(offset + 8, entry["length"], what + " bytecode")
        entries.append(entry)
    return entries


def read_variables(image, at, size, version):
    if size < 32:
        return {"read": False, "size": size}
    if version <= 14:
        return {"read": True, "records": size // 12}
    result = {"read": True, "globals": image.u32(at), "instances": image.u32(at + 4),
              "locals": image.u32(at + 8), "names": []}
    record = at + 12
    while record + 20 <= at + size and image.u32(record) != 0:
        result["names"].append(image.text(image.u32(record), "variable name"))
        record += 20
    return result


def read_functions(image, at, size, version):
    if size == 0:
        return {"functions": [], "script_locals": []}
    count = image.u32(at, "FUNC count")
    names = [image.text(image.u32(at + 4 + 12 * i), "function name") for i in range(count)]
    result = {"functions": names, "script_locals": []}
    if version > 14:
        table = at + 4 + 12 * count
        scripts = image.u32(table, "script-locals count")
        cursor = table + 4
        for _ in range(scripts):
            locals_count = image.u32(cursor)
            name = image.text(image.u32(cursor + 4), "script-locals name")
            names = [image.text(image.u32(cursor + 12 + 8 * k)) for k in range(locals_count)]
            result["script_locals"].append({"script": name, "locals": names})
            cursor += 8 + 8 * locals_count
        if cursor > at + size:
            raise ReadError("the script-locals table runs past the function chunk")
    return result


def read_global_init(image, at, size):
    count = image.u32(at, "GLOB count")
    return [image.i32(at + 4 + 4 * i, "GLOB code") for i in range(count)]


def read_scripts(image, at, size):
    scripts = []
    for offset in image.offset_list(at, "SCPT"):
        if offset == 0:
            scripts.append(None)
            continue
        scripts.append({"name": image.text(image.u32(offset, "script record"), "script name"),
                        "code": image.i32(offset + 4, "script record")})
    return scripts


# ---------------------------------------------------------------- objects ---

def read_event_table(image, at, what):
    """{type: {subtype: [code index of each action]}} of an event table."""
    events = {}
    for event_type, list_offset in enumerate(image.offset_list(at, what + " event table")):
        if event_type > 14:
            break
        row = {}
        for record in image.offset_list(list_offset, f"{what} events of type {event_type}"):
            subtype = image.i32(record, what + " event record")
            actions = image.offset_list(record + 4, f"{what} actions of ({event_type}, {subtype})")
            codes = [image.i32(action + 32, f"{what} action record") for action in actions]
            row.setdefault(subtype, []).extend(codes)
        if row:
            events[event_type] = row
    return events


def read_objects(image, at, size, version):
    objects = []
    for index, offset in enumerate(image.offset_list(at, "OBJT")):
        if offset == 0:
            objects.append(None)
            continue
        what = f"object {index}"
        sprite = image.u32(offset + 4, what)
        if sprite >> 28 & 7 == 0:
            sprite &= 0x7FFFFFFF
        sprite = struct.unpack("<i", struct.pack("<I", sprite))[0]
        obj = {
            "name": image.text(image.u32(offset, what), what + " name"),
            "sprite": sprite,
            "visible": image.u32(offset + 8, what) != 0,
            "solid": image.u32(offset + 12, what) != 0,
            "depth": image.i32(offset + 16, what),
            "persistent": image.u32(offset + 20, what) != 0,
            "parent": image.i32(offset + 24, what),
            "mask": image.i32(offset + 28, what),
        }
        if version >= 6:
            obj["physics"] = image.u32(offset + 32, what) != 0
            points = image.i32(offset + 64, what)
            fields_end = offset + (80 if version >= 9 else 68)
            events_at = fields_end + 8 * max(points, 0)
        else:
            obj["physics"] = False
            events_at = offset + 32
        obj["events"] = read_event_table(image, events_at, what)
        objects.append(obj)
    return objects


# ------------------------------------------------------------------ rooms ---

BACKGROUND_FIELDS = ["visible", "foreground", "background", "x", "y", "htiled", "vtiled",
                     "hspeed", "vspeed", "stretch"]
VIEW_FIELDS = ["visible", "view_x", "view_y", "view_w", "view_h", "port_x", "port_y", "port_w",
               "port_h", "hborder", "vborder", "hspeed", "vspeed", "follow"]
BOOLEAN_FIELDS = {"visible", "foreground", "htiled", "vtiled", "stretch"}


def read_words(image, at, names, what):
    record = {}
    for i, name in enumerate(names):
        value = image.i32(at + 4 * i, what)
        record[name] = value != 0 if name in BOOLEAN_FIELDS else value
    return record


def read_room_list(image, offset, what):
    return [] if offset == 0 else image.offset_list(offset, what)


def read_rooms(image, at, size, version):
    rooms = []
    for index, offset in enumerate(image.offset_list(at, "ROOM")):
        if offset == 0:
            rooms.append(None)
            continue
        what = f"room {index}"
        flags = image.u32(offset + 36, what)
        room = {
            "name": image.text(image.u32(offset, what), what + " name"),
            "caption": image.text(image.u32(offset + 4, what), what + " caption"),
            "width": image.i32(offset + 8, what),
            "height": image.i32(offset + 12, what),
            "speed": image.i32(offset + 16, what),
            "persistent": image.u32(offset + 20, what) != 0,
            "colour": image.u32(offset + 24, what),
            "show_colour": image.u32(offset + 28, what) != 0,
            "code": image.i32(offset + 32, what),
            "views_enabled": bool(flags & 1),
            "flags": flags,
        }
        room["backgrounds"] = [read_words(image, b, BACKGROUND_FIELDS, what + " background")
                               for b in read_room_list(image, image.u32(offset + 40, what), what + " backgrounds")]
        room["views"] = [read_words(image, v, VIEW_FIELDS, what + " view")
                         for v in read_room_list(image, image.u32(offset + 44, what), what + " views")]
        instances = []
        for record in read_room_list(image, image.u32(offset + 48, what), what + " instances"):
            w = what + " instance"
            instances.append({
                "x": image.i32(record, w), "y": image.i32(record + 4, w),
                "object": image.i32(record + 8, w), "id": image.i32(record + 12, w),
                "code": image.i32(record + 16, w),
                "xscale": image.f32(record + 20, w), "yscale": image.f32(record + 24, w),
                "colour": image.u32(record + 28, w), "angle": image.f32(record + 32, w),
                "pre_create": image.i32(record + 36, w)})
        room["instances"] = instances
        room["tiles"] = len(read_room_list(image, image.u32(offset + 52, what), what + " tiles"))
        if version >= 6:
            room["physics"] = image.u32(offset + 56, what) != 0
        rooms.append(room)
    return rooms


# ------------------------------------------------------------------ paths ---

def read_paths(image, at, size):
    paths = []
    for index, offset in enumerate(image.offset_list(at, "PATH")):
        if offset == 0:
            paths.append(None)
            continue
        what = f"path {index}"
        count = image.i32(offset + 16, what)
        if count < 0:
            raise ReadError(f"{what}: negative point count {count}")
        image.need(offset + 20, 12 * count, what + " points")
        points = [list(struct.unpack_from("<fff", image.data, offset + 20 + 12 * i)) for i in range(count)]
        paths.append({"name": image.text(image.u32(offset, what), what + " name"),
                      "kind": image.i32(offset + 4, what), "closed": image.i32(offset + 8, what) != 0,
                      "precision": image.i32(offset + 12, what), "points": points})
    return paths


# ---------------------------------------------------------------- shaders ---

def read_shaders(image, at, size):
    shaders = []
    for index, offset in enumerate(image.offset_list(at, "SHDR")):
        if offset == 0:
            shaders.append(None)
            continue
        what = f"shader {index}"
        words = [image.u32(offset + 4 * i, what) for i in range(11)]
        attributes = [image.text(image.u32(offset + 44 + 4 * i, what), what + " attribute")
                      for i in range(words[10])]
        shaders.append({"name": image.text(words[0], what + " name"), "type": words[1] & 0x7FFFFFFF,
                        "extended": bool(words[1] >> 31),
                        "glsl_vertex": image.text(words[4], what + " vertex source"),
                        "glsl_fragment": image.text(words[5], what + " fragment source"),
                        "attributes": attributes})
    return shaders


# -------------------------------------------------------------- art pages ---

PAGE_ENTRY_FIELDS = ["x", "y", "width", "height", "crop_x", "crop_y", "crop_width", "crop_height",
                     "original_width", "original_height", "page"]


def read_page_entries(image, at, size):
    """The TPAG entries in order, and a map from file offset to entry index."""
    entries = []
    by_offset = {}
    for i, offset in enumerate(image.offset_list(at, "TPAG")):
        values = [image.i16(offset + 2 * k, f"page entry {i}") for k in range(11)]
        entries.append(dict(zip(PAGE_ENTRY_FIELDS, values)))
        by_offset[offset] = i
    return entries, by_offset


def png_length(image, at, what):
    """The length of the PNG stream at `at`, found by walking to its IEND."""
    if image.bytes(at, 8, what) != b"\x89PNG\r\n\x1a\n":
        raise ReadError(f"{what}: no PNG signature at {at}")
    cursor = at + 8
    while True:
        length = struct.unpack(">I", image.bytes(cursor, 4, what))[0]
        kind = image.bytes(cursor + 4, 4, what)
        body = image.bytes(cursor + 8, length, what)
        crc = struct.unpack(">I", image.bytes(cursor + 8 + length, 4, what))[0]
        if zlib.crc32(kind + body) != crc:
            raise ReadError(f"{what}: PNG chunk {kind!r} has a bad CRC")
        cursor += 12 + length
        if kind == b"IEND":
            return cursor - at


def read_pages(image, at, size, new_format):
    pages = []
    for i, offset in enumerate(image.offset_list(at, "TXTR")):
        what = f"texture page {i}"
        flags = image.u32(offset, what)
        png_at = image.u32(offset + (8 if new_format else 4), what)
        length = png_length(image, png_at, what)
        width, height = struct.unpack(">II", image.bytes(png_at + 16, 8, what))
        pages.append({"flags": flags, "png_offset": png_at, "png_length": length,
                      "width": width, "height": height})
    return pages


def entry_index(by_offset, offset, what):
    if offset == 0:
        return None
    if offset not in by_offset:
        raise ReadError(f"{what}: {offset} is not the offset of a page entry")
    return by_offset[offset]


def read_sprites(image, at, size, by_offset, new_format):
    sprites = []
    for index, offset in enumerate(image.offset_list(at, "SPRT")):
        if offset == 0:
            sprites.append(None)
            continue
        what = f"sprite {index}"
        w = [image.i32(offset + 4 * k, what) for k in range(15)]
        sprite = {"name": image.text(w[0], what + " name"), "width": w[1], "height": w[2],
                  "bbox": {"left": w[3], "right": w[4], "bottom": w[5], "top": w[6]},
                  "transparent": w[7] != 0, "smooth": w[8] != 0, "preload": w[9] != 0,
                  "bbox_mode": w[10], "collision": w[11], "origin": [w[12], w[13]], "kind": 0}
        count = w[14]
        frames_at = offset + 60
        if count == -1:
            sprite["kind"] = image.i32(offset + 64, what)
            body = offset + (76 if new_format else 68)
            if sprite["kind"] != 0:
                sprite["frames"] = []
                sprites.append(sprite)
                continue
            if new_format:
                count = image.i32(body, what)
                frames_at = body + 4
            else:
                count = 0
                frames_at = body
        elif count == 0 and new_format:
            count = image.i32(offset + 60, what)
            frames_at = offset + 64
        if count < 0:
            raise ReadError(f"{what}: negative frame count {count}")
        frames = [image.u32(frames_at + 4 * k, what + " frame") for k in range(count)]
        sprite["frames"] = [entry_index(by_offset, f, what + " frame") for f in frames]
        masks = image.i32(frames_at + 4 * count, what + " mask count")
        sprite["masks"] = masks
        if masks > 0:
            row = (w[1] + 7) // 8
            image.need(frames_at + 4 * count + 4, masks * row * w[2], what + " masks")
        sprites.append(sprite)
    return sprites


def read_backgrounds(image, at, size, by_offset):
    backgrounds = []
    for index, offset in enumerate(image.offset_list(at, "BGND")):
        if offset == 0:
            backgrounds.append(None)
            continue
        what = f"background {index}"
        backgrounds.append({"name": image.text(image.u32(offset, what), what + " name"),
                            "transparent": image.u32(offset + 4, what) != 0,
                            "smooth": image.u32(offset + 8, what) != 0,
                            "preload": image.u32(offset + 12, what) != 0,
                            "entry": entry_index(by_offset, image.u32(offset + 16, what), what + " page entry")})
    return backgrounds


def read_fonts(image, at, size, by_offset):
    fonts = []
    if size < 4 + 512:
        raise ReadError("the font chunk is too short for its character table")
    for index, offset in enumerate(image.offset_list(at, "FONT")):
        if offset == 0:
            fonts.append(None)
            continue
        what = f"font {index}"
        w = [image.u32(offset + 4 * k, what) for k in range(11)]
        glyphs = []
        for g in range(w[10]):
            record = image.u32(offset + 44 + 4 * g, what + " glyph")
            code = image.u16(record, what + " glyph")
            fields = [image.i16(record + 2 + 2 * k, what + " glyph") for k in range(6)]
            kerning = image.i16(record + 14, what + " glyph")
            image.need(record + 16, 4 * max(kerning, 0), what + " kerning")
            glyphs.append({"code": code, "x": fields[0], "y": fields[1], "width": fields[2],
                           "height": fields[3], "shift": fields[4], "offset": fields[5], "kerning": kerning})
        fonts.append({"name": image.text(w[0], what + " name"), "family": image.text(w[1], what + " family"),
                      "size": w[2], "bold": w[3] != 0, "italic": w[4] != 0, "first": w[5] & 0xFFFF,
                      "charset": w[5] >> 16 & 0xFF, "antialias": (w[5] >> 24) - 1 if w[5] > 0xFFFFFF else None,
                      "last": w[6], "entry": entry_index(by_offset, w[7], what + " page entry"),
                      "scale": [image.f32(offset + 32), image.f32(offset + 36)], "glyphs": glyphs})
    return fonts


# ------------------------------------------------------------------ audio ---

def sound_flags(kind):
    """(streamed from file, compressed in memory, decompress on load)."""
    if 1 <= kind <= 100:
        return True, True, False
    return False, kind == 102, kind == 103


def read_sounds(image, at, size):
    sounds = []
    for index, offset in enumerate(image.offset_list(at, "SOND")):
        if offset == 0:
            sounds.append(None)
            continue
        what = f"sound {index}"
        kind = image.i32(offset + 4, what)
        streamed, compressed, decompress = sound_flags(kind)
        sounds.append({"name": image.text(image.u32(offset, what), what + " name"), "kind": kind,
                       "streamed": streamed, "compressed": compressed, "decompress": decompress,
                       "file": image.text(image.u32(offset + 12, what), what + " file name"),
                       "gain": image.f32(offset + 20, what), "group": image.i32(offset + 28, what),
                       "data": image.i32(offset + 32, what)})
    return sounds


def read_groups(image, at, size):
    return [image.text(image.u32(offset, "audio group"), "audio group name")
            for offset in image.offset_list(at, "AGRP")]


def _ogg_crc_table():
    table = []
    for byte in range(256):
        crc = byte << 24
        for _ in range(8):
            crc = (crc << 1 ^ 0x04C11DB7 if crc & 0x80000000 else crc << 1) & 0xFFFFFFFF
        table.append(crc)
    return table


OGG_CRC_TABLE = _ogg_crc_table()


def ogg_crc(page):
    """Ogg's page checksum: CRC-32 with polynomial 0x04C11DB7, no reflection,
    initial value 0, computed with the checksum field zeroed."""
    crc = 0
    for byte in page:
        crc = (crc << 8 & 0xFFFFFFFF) ^ OGG_CRC_TABLE[crc >> 24 ^ byte]
    return crc


def describe_ogg(data, what):
    """Walks the Ogg pages: each page's capture pattern, version, sequence
    number and checksum; the Vorbis identification header of the first
    packet; the length from the last granule position."""
    pages = []
    at = 0
    while at < len(data):
        if data[at:at + 4] != b"OggS" or at + 27 > len(data):
            raise ReadError(f"{what}: no Ogg page at byte {at}")
        version, kind, granule, serial, sequence, crc, segments = struct.unpack_from("<BBqIIIB", data, at + 4)
        if at + 27 + segments > len(data):
            raise ReadError(f"{what}: segment table of page {len(pages)} runs past the data")
        body = sum(data[at + 27:at + 27 + segments])
        end = at + 27 + segments + body
        if end > len(data):
            raise ReadError(f"{what}: page {len(pages)} runs past the data")
        page = bytearray(data[at:end])
        page[22:26] = b"\0\0\0\0"
        if version != 0 or ogg_crc(page) != crc or sequence != len(pages):
            raise ReadError(f"{what}: page {len(pages)} has a bad version, checksum or sequence number")
        pages.append({"kind": kind, "granule": granule, "serial": serial,
                      "body": data[at + 27 + segments:end]})
        at = end
    if not pages or not pages[0]["body"].startswith(b"\x01vorbis"):
        raise ReadError(f"{what}: the first Ogg packet is not a Vorbis identification header")
    channels, rate = struct.unpack_from("<BI", pages[0]["body"], 11)
    if not pages[0]["kind"] & 2 or not pages[-1]["kind"] & 4:
        raise ReadError(f"{what}: the Ogg stream lacks its begin or end mark")
    if len({p["serial"] for p in pages}) != 1:
        raise ReadError(f"{what}: the Ogg pages carry more than one stream")
    return {"format": "ogg", "pages": len(pages), "channels": channels, "rate": rate,
            "seconds": pages[-1]["granule"] / rate if rate else 0}


def describe_audio(data, what):
    if data[:4] == b"RIFF" and data[8:12] == b"WAVE":
        try:
            with wave.open(io.BytesIO(data)) as w:
                return {"format": "wav", "channels": w.getnchannels(), "sample_width": w.getsampwidth(),
                        "rate": w.getframerate(), "frames": w.getnframes(),
                        "seconds": w.getnframes() / w.getframerate()}
        except (wave.Error, EOFError) as error:
            raise ReadError(f"{what}: not a readable WAV file ({error})")
    if data[:4] == b"OggS":
        return describe_ogg(data, what)
    raise ReadError(f"{what}: neither WAV nor Ogg data")


def read_audio(image, at, size):
    entries = []
    for i, offset in enumerate(image.offset_list(at, "AUDO")):
        length = image.u32(offset, f"audio entry {i}")
        entry = describe_audio(image.bytes(offset + 4, length, f"audio entry {i}"), f"audio entry {i}")
        entry["length"] = length
        entries.append(entry)
    return entries


# ---------------------------------------------------------------- summary ---

def read_game_data(data):
    """The summary of a whole data file. The general chunk is read first:
    its format version and major version select the other layouts."""
    image = Image(data)
    chunks = walk_chunks(image)
    tags = [tag for tag, _, _ in chunks]
    if len(set(tags)) != len(tags):
        raise ReadError(f"a chunk tag appears twice: {tags}")
    where = {tag: (at, size) for tag, at, size in chunks}
    if "GEN8" not in where:
        raise ReadError("the file has no general chunk GEN8")
    general = read_general(image, *where["GEN8"])
    version = general["format_version"]
    new_format = general["major_version"] > 1
    summary = {"chunks": tags, "general": general, "size": len(data)}

    def have(tag):
        return tag in where and where[tag][1] > 0

    if have("OPTN"):
        summary["options"] = read_options(image, *where["OPTN"])
    if have("STRG"):
        summary["strings"] = read_strings(image, *where["STRG"])
    if have("CODE"):
        summary["code"] = read_code(image, *where["CODE"], version)
    summary["variables"] = read_variables(image, *where["VARI"], version) if have("VARI") else {"read": False, "size": 0}
    summary["functions"] = read_functions(image, *where["FUNC"], version) if have("FUNC") else {"functions": [], "script_locals": []}
    summary["global_init"] = read_global_init(image, *where["GLOB"]) if have("GLOB") else []
    readers = {
        "SCPT": ("scripts", lambda at, size: read_scripts(image, at, size)),
        "OBJT": ("objects", lambda at, size: read_objects(image, at, size, version)),
        "ROOM": ("rooms", lambda at, size: read_rooms(image, at, size, version)),
        "PATH": ("paths", lambda at, size: read_paths(image, at, size)),
        "SHDR": ("shaders", lambda at, size: read_shaders(image, at, size)),
        "SOND": ("sounds", lambda at, size: read_sounds(image, at, size)),
        "AGRP": ("audio_groups", lambda at, size: read_groups(image, at, size)),
        "AUDO": ("audio", lambda at, size: read_audio(image, at, size)),
    }
    for tag, (key, reader) in readers.items():
        if have(tag):
            summary[key] = reader(*where[tag])
    by_offset = {}
    if have("TPAG"):
        summary["page_entries"], by_offset = read_page_entries(image, *where["TPAG"])
    if have("TXTR"):
        summary["pages"] = read_pages(image, *where["TXTR"], new_format)
    if have("SPRT"):
        summary["sprites"] = read_sprites(image, *where["SPRT"], by_offset, new_format)
    if have("BGND"):
        summary["backgrounds"] = read_backgrounds(image, *where["BGND"], by_offset)
    if have("FONT"):
        summary["fonts"] = read_fonts(image, *where["FONT"], by_offset)
    return summary


def main(argv):
    if len(argv) not in (2, 3):
        print("usage: game_data_reader.py FILE [SECTION]", file=sys.stderr)
        return 2
    try:
        with open(argv[1], "rb") as f:
            summary = read_game_data(f.read())
    except (OSError, ReadError) as error:
        print(f"game_data_reader: {argv[1]}: {error}", file=sys.stderr)
        return 1
    if len(argv) == 3:
        summary = summary.get(argv[2])
    json.dump(summary, sys.stdout, indent=1, sort_keys=True, default=lambda b: b.hex())
    print()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
