// An instance's record in a saved game, and its debug dump.

#include <algorithm>
#include <cstring>
#include <vector>

#include "Base/Instance.h"
#include "Buffer/SaveFields.h"
#include "Buffer/ScriptValue_Serialise.h"
#include "Buffer/Variable_Saved.h"
#include "Code/Code_Variable.h"
#include "Platform/Console.h"
#include "Room/InstanceGeometry.h"
#include "Sprite/Sprite_Main.h"
#include "Variable/Variable.h"

namespace {

// The fixed part of the record, in file order. One list serves writing and
// reading, so the two cannot drift apart; the object index is the visitor's
// Object step because reading it sets the object before the fields that
// follow overwrite what the definition gave.
template <typename V>
void VisitRecord(CInstance* in, V& v)
{
    v.S32(in->id);
    v.Flag(in->deactivated);
    v.Object(in);
    v.S32(in->sprite_index);
    for (float* f : {&in->image_index, &in->image_speed, &in->image_xscale, &in->image_yscale, &in->image_angle,
                     &in->image_alpha})
        v.F32(*f);
    v.U32(in->image_blend);
    v.S32(in->mask_index);
    v.F32(in->depth);
    v.Flag(in->precise);
    for (float* f : {&in->x, &in->y, &in->xstart, &in->ystart, &in->xprevious, &in->yprevious, &in->direction,
                     &in->speed, &in->friction, &in->gravity_direction, &in->gravity, &in->hspeed, &in->vspeed})
        v.F32(*f);
    for (int32_t* edge : {&in->bbox_left, &in->bbox_right, &in->bbox_top, &in->bbox_bottom}) v.S32(*edge);
    for (bool* flag : {&in->visible, &in->solid, &in->persistent}) v.Flag(*flag);
    for (int32_t& alarm : in->alarms) v.S32(alarm);
    v.Flag(in->marked);
    v.S32(in->path_index);
    for (float* f : {&in->path_position, &in->path_positionprevious, &in->path_speed, &in->path_scale,
                     &in->path_orientation})
        v.F32(*f);
    v.S32(in->path_endaction);
    for (float* f : {&in->pathXStart, &in->pathYStart}) v.F32(*f);
    v.S32(in->timeline_index);
    for (float* f : {&in->timelinePrevPosition, &in->timeline_position, &in->timeline_speed}) v.F32(*f);
    for (bool* flag : {&in->timeline_running, &in->timeline_loop, &in->wasOutside}) v.Flag(*flag);
    v.S32(in->layerId);
}

struct SRecordWriter : SSaveFieldWriter {
    void Object(CInstance* in) { S32(in->object_index); }
};

struct SRecordReader : SSaveFieldReader {
    bool addToLists;

    void Object(CInstance* in)
    {
        int32_t objectIndex = 0;
        S32(objectIndex);
        if (ok) in->SetObject(objectIndex, addToLists && !in->deactivated);
    }
};

// The fixed part read in place, once the whole part is known to lie in an
// unaligned buffer: the fields of SRecordReader in the same order, without
// a bounds check each. Words are little-endian.
struct SInPlaceRecordReader {
    const uint8_t* at;
    bool addToLists;

    uint32_t Word()
    {
        const uint32_t word = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
        at += 4;
        return word;
    }
    void S32(int32_t& field) { field = int32_t(Word()); }
    void U32(uint32_t& field) { field = Word(); }
    void F32(float& field)
    {
        const uint32_t bits = Run_FloatBits(Word());
        memcpy(&field, &bits, 4);
    }
    void Flag(bool& field) { field = int32_t(Word()) > 0; }
    void Object(CInstance* in)
    {
        int32_t objectIndex;
        S32(objectIndex);
        in->SetObject(objectIndex, addToLists && !in->deactivated);
    }
};

// The kinds most saved variables hold, read in place into a cell holding
// no value or a text (a kept cell, Instance.cpp, which such a text is
// written over) when the value lies whole in an unaligned buffer: unset,
// numbers and booleans (their bits as stored), 32- and 64-bit integers, as
// the general reader stores them, and texts ending with a terminator inside
// the used part, written over the cell's own short text as a text is
// assigned, else into a string record of their own. NotHere, reading
// nothing, for any other kind or a value running past the end, which the
// general reader then reads; Failed when no memory is left for a text's
// record.
enum class EInPlaceRead { Read, NotHere, Failed };

EInPlaceRead ReadValueInPlace(IBuffer* buffer, ScriptValue* cell)
{
    const int64_t left = Run_SaveBytesLeft(buffer);
    if (buffer->alignment != 1 || buffer->position < 0 || left < 4) return EInPlaceRead::NotHere;
    SInPlaceRecordReader in{buffer->data + buffer->position, false};
    const uint32_t kind = in.Word();
    uint64_t payload = 0;
    int32_t bytes = 4;
    switch (kind) {
    case KIND_UNSET:
        break;
    case KIND_INT32:
        if (left < 8) return EInPlaceRead::NotHere;
        payload = in.Word();
        bytes = 8;
        break;
    case KIND_NUMBER:
    case KIND_BOOL:
    case KIND_INT64:
        if (left < 12) return EInPlaceRead::NotHere;
        payload = in.Word();
        payload |= uint64_t(in.Word()) << 32;
        bytes = 12;
        break;
    case KIND_STRING: {
        const int32_t at = buffer->position + 4;
        if (at >= buffer->usedSize || at >= buffer->size) return EInPlaceRead::NotHere;
        const auto* text = reinterpret_cast<const char*>(buffer->data + at);
        const void* zero = memchr(text, 0, size_t(buffer->usedSize - at));
        if (zero == nullptr) return EInPlaceRead::NotHere;
        const size_t length = size_t(static_cast<const char*>(zero) - text);
        ScriptValue_SetStringBytes(cell, text, length);
        buffer->position = at + int32_t(length) + 1;
        return cell->str != nullptr ? EInPlaceRead::Read : EInPlaceRead::Failed;
    }
    default:
        return EInPlaceRead::NotHere;
    }
    if (cell->HoldsOwningKind()) ScriptValue_Free(cell);
    cell->i64 = int64_t(payload);
    cell->flags = 0;
    cell->kind = kind;
    buffer->position += bytes;
    return EInPlaceRead::Read;
}

// Counts the bytes of the fixed part; every field is a word.
struct SRecordSizer {
    int32_t bytes = 0;

    void S32(int32_t&) { bytes += 4; }
    void U32(uint32_t&) { bytes += 4; }
    void F32(float&) { bytes += 4; }
    void Flag(bool&) { bytes += 4; }
    void Object(CInstance*) { bytes += 4; }
};

// The fixed part laid out in place, once the buffer has room for all of it
// (IBuffer::InPlaceRoom): the fields of SRecordWriter in the same order and
// bits, without a buffer write each.
struct SInPlaceRecordWriter {
    uint8_t* at;

    void S32(int32_t value) { at = Buffer_StoreBits(at, uint32_t(value), 4); }
    void U32(uint32_t value) { at = Buffer_StoreBits(at, value, 4); }
    void F32(float value)
    {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        at = Buffer_StoreBits(at, Run_FloatBits(bits), 4);
    }
    void Flag(bool value) { S32(value ? 1 : 0); }
    void Object(CInstance* in) { S32(in->object_index); }
};

// In place when the buffer has room for the whole fixed part, else field
// by field, which grows the buffer or fails at its end.
bool WriteFixedPart(CInstance* in, IBuffer* buffer)
{
    SRecordSizer sizer;
    VisitRecord(in, sizer);
    uint8_t* out = buffer->InPlaceRoom(sizer.bytes);
    if (out == nullptr) {
        SRecordWriter writer{{buffer}};
        VisitRecord(in, writer);
        return writer.ok;
    }
    SInPlaceRecordWriter writer{out};
    VisitRecord(in, writer);
    buffer->CommitInPlace(sizer.bytes);
    return true;
}

// In place when the whole fixed part lies in an unaligned buffer, else
// field by field, stopping at the buffer's end.
bool ReadFixedPart(CInstance* in, IBuffer* buffer, bool addToLists)
{
    SRecordSizer sizer;
    VisitRecord(in, sizer);
    if (buffer->alignment != 1 || buffer->position < 0 || Run_SaveBytesLeft(buffer) < sizer.bytes) {
        SRecordReader reader{{buffer}, addToLists};
        VisitRecord(in, reader);
        return reader.ok;
    }
    SInPlaceRecordReader reader{buffer->data + buffer->position, addToLists};
    VisitRecord(in, reader);
    buffer->position += sizer.bytes;
    return true;
}

// The cell of a slot when the instance has one; never makes one.
const ScriptValue* ExistingSlotCell(const CInstance* in, int32_t slot)
{
    if (in->slots != nullptr && uint32_t(slot) < in->slotCapacity) return &in->slots[slot];
    if (in->properties == nullptr) return nullptr;
    ScriptValue* const* cell = in->properties->Find(slot);
    return cell != nullptr ? *cell : nullptr;
}

// Records of up to this many slots, in a property map of up to twice as
// many entries, gather their cells first.
constexpr int32_t kGatheredSlots = 64;

// The cells of slots 0 to count - 1, null where ExistingSlotCell finds
// none: the property map is walked once in its own order instead of
// searched a slot at a time, and every text record is asked for before the
// first value is written, so the cache misses of a record's cells and
// texts overlap rather than follow one another. False, gathering nothing,
// for a record or map too large for it.
bool GatherSlotCells(CInstance* in, int32_t count, const ScriptValue** cells)
{
    if (count > kGatheredSlots || (in->properties != nullptr && in->properties->Count() > 2 * kGatheredSlots))
        return false;
    for (int32_t slot = 0; slot < count; ++slot) cells[slot] = nullptr;
    if (in->properties != nullptr)
        in->properties->ForEach([count, cells](int32_t slot, ScriptValue* cell) {
            if (uint32_t(slot) < uint32_t(count)) cells[slot] = cell;
        });
    if (in->slots != nullptr)
        for (int32_t slot = 0; slot < count && uint32_t(slot) < in->slotCapacity; ++slot) cells[slot] = &in->slots[slot];
    for (int32_t slot = 0; slot < count; ++slot)
        if (cells[slot] != nullptr && cells[slot]->kind == KIND_STRING) __builtin_prefetch(cells[slot]->str);
    return true;
}

}  // namespace

bool CInstance::Serialise(IBuffer* buffer)
{
    if (bboxDirty) Compute_BoundingBox(this, true);
    if (!WriteFixedPart(this, buffer)) return false;
    if (slotCount == 0) return true;
    const int32_t count = int32_t(slotCount);
    bool ok = Run_WriteS32(buffer, count);
    const ScriptValue unset = ScriptValue::Unset();
    const ScriptValue* gathered[kGatheredSlots];
    const bool gather = GatherSlotCells(this, count, gathered);
    for (int32_t slot = 0; slot < count && ok; ++slot) {
        const ScriptValue* cell = gather ? gathered[slot] : ExistingSlotCell(this, slot);
        ok = ScriptValue_Serialise(cell != nullptr ? cell : &unset, buffer);
    }
    return ok;
}

// A record's slots are 0 to count - 1, each once, so an instance with
// neither slot array nor property map (no accessors were given to it)
// takes a map that destroyed loaded instance left with a cell for every
// slot, or else a map sized once and a new cell for each slot without a
// search, and reads the common kinds straight into them; any other finds
// each slot as a variable access does.
bool CInstance::Deserialise(IBuffer* buffer, bool addToLists)
{
    if (!ReadFixedPart(this, buffer, addToLists)) return false;
    if (slotCount == 0) return true;
    int32_t count;
    if (!Run_ReadCount(buffer, 4, &count)) return false;
    if (uint32_t(count) != slotCount)
        ErrorConsole->Output("WARNING! game_load variable mismatch - unpredictable results!\n");
    const bool fresh = slots == nullptr && properties == nullptr;
    ScriptValue** kept = fresh && uint32_t(count) == slotCount ? TakeLoadedCells() : nullptr;
    if (kept == nullptr) ReserveLoadedVariables(std::min(count, int32_t(slotCount)));
    for (int32_t slot = 0; slot < count; ++slot) {
        ScriptValue* cell = kept != nullptr ? kept[slot] : fresh ? AddNewProperty(slot) : Variable_GetSlotCell(this, slot);
        if (cell == nullptr) return false;
        const EInPlaceRead read = fresh ? ReadValueInPlace(buffer, cell) : EInPlaceRead::NotHere;
        if (read == EInPlaceRead::Failed) return false;
        if (read == EInPlaceRead::NotHere && !Variable_ReadStoredValue(buffer, cell)) return false;
    }
    return true;
}

void CInstance::DebugDump(tagIConsole* c)
{
    c->Output("i_id                   = %d\n", id);
    c->Output("i_spriteindex          = %d(%s)\n", sprite_index, Sprite_GetName(sprite_index));
    c->Output("i_imageindex           = %f\n", double(image_index));
    c->Output("i_imagespeed           = %f\n", double(image_speed));
    c->Output("i_imagescalex          = %f\n", double(image_xscale));
    c->Output("i_imagescaley          = %f\n", double(image_yscale));
    c->Output("i_imageangle           = %f\n", double(image_angle));
    c->Output("i_imagealpha           = %f\n", double(image_alpha));
    c->Output("i_imageblend           = %d\n", int32_t(image_blend));
    c->Output("i_maskindex            = %d\n", mask_index);
    c->Output("i_depth                = %f\n", double(depth));
    c->Output("i_precise              = %d\n", int32_t(precise));
    c->Output("i_x                    = %f\n", double(x));
    c->Output("i_y                    = %f\n", double(y));
    c->Output("i_xstart               = %f\n", double(xstart));
    c->Output("i_ystart               = %f\n", double(ystart));
    c->Output("i_xprevious            = %f\n", double(xprevious));
    c->Output("i_yprevious            = %f\n", double(yprevious));
    c->Output("i_direction            = %f\n", double(direction));
    c->Output("i_speed                = %f\n", double(speed));
    c->Output("i_friction             = %f\n", double(friction));
    c->Output("i_gravitydir           = %f\n", double(gravity_direction));
    c->Output("i_gravity              = %f\n", double(gravity));
    c->Output("i_hspeed               = %f\n", double(hspeed));
    c->Output("i_vspeed               = %f\n", double(vspeed));
    c->Output("i_bbox.left            = %d\n", bbox_left);
    c->Output("i_bbox.right           = %d\n", bbox_right);
    c->Output("i_bbox.top             = %d\n", bbox_top);
    c->Output("i_bbox.bottom          = %d\n", bbox_bottom);
    c->Output("i_visible              = %d\n", int32_t(visible));
    c->Output("i_solid                = %d\n", int32_t(solid));
    c->Output("i_persistent           = %d\n", int32_t(persistent));
    c->Output("i_objindex             = %d\n", object_index);
    for (int32_t i = 0; i < kInstanceAlarmCount; ++i) c->Output("i_timer[%d]           = %d\n", i, alarms[i]);
    c->Output("i_marked               = %d\n", int32_t(marked));
    c->Output("i_deactivated          = %d\n", int32_t(deactivated));
    c->Output("i_pathindex            = %d\n", path_index);
    c->Output("i_pathposition         = %f\n", double(path_position));
    c->Output("i_pathpositionprevious = %f\n", double(path_positionprevious));
    c->Output("i_pathspeed            = %f\n", double(path_speed));
    c->Output("i_pathscale            = %f\n", double(path_scale));
    c->Output("i_pathorientation      = %f\n", double(path_orientation));
    c->Output("i_pathend              = %d\n", path_endaction);
    c->Output("i_pathxstart           = %f\n", double(pathXStart));
    c->Output("i_pathystart           = %f\n", double(pathYStart));
    c->Output("i_timelineindex        = %d\n", timeline_index);
    c->Output("i_timelineposition     = %f\n", double(timeline_position));
    c->Output("i_timelinespeed        = %f\n", double(timeline_speed));
    c->Output("i_timelinerunning\t     = %d\n", int32_t(timeline_running));
    c->Output("i_timelineloop         = %d\n", int32_t(timeline_loop));
    if (properties == nullptr) return;
    std::vector<int32_t> slotIds;
    properties->ForEach([&slotIds](int32_t slot, ScriptValue* cell) {
        if (cell->Kind() != KIND_UNSET) slotIds.push_back(slot);
    });
    std::sort(slotIds.begin(), slotIds.end());
    for (int32_t slot : slotIds) {
        c->Output("%s = ", Code_Variable_GetName(kVariableScopeInstance, slot + kVariableSlotIdBase));
        Variable_PrintValue(c, *properties->Find(slot));
        c->Output("\n");
    }
}
