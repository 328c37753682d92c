# Reads a saved game (format version 851) and prints its content as text,
# one fact a line, for the save and load tests to compare with the state
# the game held. Written from the format's tables: the header's fields 1 to
# 18, the global section, the cameras, the room slots with each room's
# block with its layer records and its instance records (256 fixed bytes,
# then the variable count and the values), and the virtual keys (flags and id as s16, then ten
# s32 fields a slot). Also prints the file offsets the corruption tests
# aim at ("offset <name> <n>").
import struct
import sys

data = open(sys.argv[1], "rb").read()
pos = 0
out = []


def take(fmt):
    global pos
    size = struct.calcsize(fmt)
    if pos + size > len(data):
        raise SystemExit("short read at %d" % pos)
    value = struct.unpack_from(fmt, data, pos)
    pos += size
    return value[0] if len(value) == 1 else value


def s32():
    return take("<i")


def u32():
    return take("<I")


def f32():
    return "%.9g" % take("<f")


def text():
    global pos
    end = data.index(b"\0", pos)
    value = data[pos:end].decode("utf-8")
    pos = end + 1
    return value


KIND_NUMBER, KIND_STRING, KIND_ARRAY, KIND_PTR, KIND_INT32 = 0, 1, 2, 3, 7
KIND_UNDEFINED, KIND_INT64, KIND_BOOL, KIND_UNSET = 5, 10, 13, 0xFFFFFF


def value():
    kind = u32()
    if kind == KIND_NUMBER:
        return "n:%.17g" % take("<d")
    if kind == KIND_BOOL:
        return "b:%.17g" % take("<d")
    if kind == KIND_STRING:
        return "s:" + text()
    if kind == KIND_INT32:
        return "i:%d" % s32()
    if kind in (KIND_INT64, KIND_PTR):
        return "l:%d" % take("<q")
    if kind == KIND_ARRAY:
        rows = []
        for _ in range(s32()):
            rows.append("[" + ",".join(value() for _ in range(s32())) + "]")
        return "a" + "".join(rows)
    if kind == KIND_UNDEFINED:
        return "u"
    if kind == KIND_UNSET:
        return "unset"
    return "k:%d" % kind


def flag():
    return 1 if s32() > 0 else 0


# Header, fields 1 to 18.
version = s32()
out.append("version %d" % version)
names = ["game_id", "room", "pending_room", "transition_kind", "score"]
fields = ["%s=%d" % (n, s32()) for n in names]
fields.append("show_score=%d" % flag())
fields.append("show_score_assigned=%d" % flag())
fields.append("caption_score=%s" % text())
fields.append("lives=%d" % s32())
fields.append("show_lives=%d" % flag())
fields.append("caption_lives=%s" % text())
fields.append("health=%.17g" % take("<d"))
fields.append("show_health=%d" % flag())
fields.append("caption_health=%s" % text())
fields.append("cursor_sprite=%d" % s32())
fields.append("frame_count=%d" % s32())
fields.append("draw_enabled=%d" % flag())
out.append("header " + " ".join(fields))

# Global section.
out.append("offset globals %d" % pos)
count = s32()
for i in range(count):
    out.append("global %d %s" % (i, value()))
marks = s32()
marked = [str(i) for i in range(marks) if s32() > 0]
out.append("marks %d %s" % (marks, ",".join(marked)))

# Cameras: a count, no cameras in these games.
out.append("cameras %d" % s32())

out.append("offset rooms %d" % pos)
slots, next_instance, next_tile = s32(), s32(), s32()
out.append("rooms %d next_instance=%d next_tile=%d" % (slots, next_instance, next_tile))

RECORD = [("id", "i"), ("deactivated", "b"), ("object_index", "i"), ("sprite_index", "i")]
RECORD += [(n, "f") for n in ("image_index", "image_speed", "image_xscale", "image_yscale", "image_angle",
                              "image_alpha")]
RECORD += [("image_blend", "u"), ("mask_index", "i"), ("depth", "f"), ("precise", "b")]
RECORD += [(n, "f") for n in ("x", "y", "xstart", "ystart", "xprevious", "yprevious", "direction", "speed",
                              "friction", "gravity_direction", "gravity", "hspeed", "vspeed")]
RECORD += [(n, "i") for n in ("bbox_left", "bbox_right", "bbox_top", "bbox_bottom")]
RECORD += [(n, "b") for n in ("visible", "solid", "persistent")]
RECORD += [("alarm%d" % i, "i") for i in range(12)]
RECORD += [("marked", "b"), ("path_index", "i")]
RECORD += [(n, "f") for n in ("path_position", "path_positionprevious", "path_speed", "path_scale",
                              "path_orientation")]
RECORD += [("path_endaction", "i"), ("pathXStart", "f"), ("pathYStart", "f"), ("timeline_index", "i")]
RECORD += [(n, "f") for n in ("timelinePrevPosition", "timeline_position", "timeline_speed")]
RECORD += [(n, "b") for n in ("timeline_running", "timeline_loop", "wasOutside")]
RECORD += [("layerId", "i")]
READ = {"i": s32, "u": u32, "f": f32, "b": flag}


def instance(room, list_name, with_variables):
    start = pos
    fields = ["%s=%s" % (name, READ[kind]()) for name, kind in RECORD]
    fixed = pos - start
    line = "inst room=%d list=%s fixed=%d %s" % (room, list_name, fixed, " ".join(fields))
    out.append(line)
    if with_variables:
        out.append("offset var_count %d" % pos)
        n = s32()
        out.append("vars %d %s" % (n, " ".join(value() for _ in range(n))))


def layer(room):
    """One saved layer: its fields, then counted background, tilemap,
    sprite and tile records."""
    lid, name, depth = s32(), text(), s32()
    x, y, hspeed, vspeed = f32(), f32(), f32(), f32()
    visible, dynamic, begin, end, shader = flag(), flag(), s32(), s32(), s32()
    out.append("layer room=%d id=%d name=%s depth=%d x=%s y=%s hspeed=%s vspeed=%s visible=%d dynamic=%d "
               "scripts=%d,%d shader=%d" % (room, lid, name, depth, x, y, hspeed, vspeed, visible, dynamic,
                                            begin, end, shader))
    for _ in range(s32()):
        fields = [flag(), flag(), s32(), flag(), flag(), f32(), f32(), flag(), s32(), f32(), f32(), f32(), s32()]
        out.append("background " + " ".join(str(f) for f in fields))
    for _ in range(s32()):
        tileset, name, x, y, w, h, clock = s32(), text(), f32(), f32(), s32(), s32(), f32()
        cells = [u32() for _ in range(w * h)]
        out.append("tilemap %d %s %s %s %dx%d %s cells=%s mask=%d" % (tileset, name, x, y, w, h, clock,
                                                                     ",".join(str(c) for c in cells), u32()))
    for _ in range(s32()):
        fields = [s32(), f32(), s32(), f32(), f32(), f32(), u32(), f32(), f32(), f32()]
        out.append("sprite " + " ".join(str(f) for f in fields))
    for _ in range(s32()):
        fields = [flag(), s32(), f32(), f32(), s32(), s32(), f32(), f32(), f32(), u32(), f32(), s32(), s32()]
        out.append("tile " + " ".join(str(f) for f in fields))


def room_block(index, with_variables):
    speed, width, height = s32(), s32(), s32()
    persistent, colour = flag(), u32()
    show_colour, views_enabled, clear_views, clear_display = flag(), flag(), flag(), flag()
    caption = text()
    out.append("roomset %d speed=%d size=%dx%d persistent=%d colour=%d caption=%s" %
               (index, speed, width, height, persistent, colour, caption))
    for _ in range(8):  # backgrounds
        take("<iiiffii"), take("<ffff"), u32(), take("<f")
    for _ in range(8):  # views
        take("<iffff"), take("<iiii"), take("<f"), take("<iiiiii")
    tiles = s32()
    for _ in range(tiles):
        take("<ffiiiiififfIfi")
    out.append("tiles %d %d" % (index, tiles))
    for _ in range(s32()):
        layer(index)
    for list_name in ("active", "inactive"):
        out.append("offset %s_count_%d %d" % (list_name, index, pos))
        for _ in range(s32()):
            instance(index, list_name, with_variables)


# The games these tests save have instance variables, so every record
# carries its variable count and values.
with_variables = True
for index in range(slots):
    present = s32()
    if present:
        room_block(index, with_variables)
    else:
        out.append("room %d empty" % index)

out.append("offset keys %d" % pos)
keys_version, key_count = s32(), s32()
out.append("keys %d %d" % (keys_version, key_count))
for slot in range(key_count):
    flags, key_id = take("<h"), take("<h")
    fields = [s32() for _ in range(10)]
    out.append(("key %d flags=%d id=%d x=%d y=%d right=%d bottom=%d w=%d h=%d u=%d v=%d key=%d button=%d")
               % tuple([slot, flags, key_id] + fields))
out.append("end %d %d" % (pos, len(data)))
print("\n".join(out))
