// Encodings, the request reader, values, instances, globals and the
// stopped state with its call stack.
#include "Debug/Debug_Dump.h"

#include <cstring>
#include <initializer_list>
#include <vector>

#include "Base/Array.h"
#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Base/ZQObjectBase.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Code/VM_Buffer.h"
#include "Code/VM_Exec.h"
#include "Debug/DebugLink.h"
#include "Debug/Debug_Interpreter.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/RenderStateManager.h"
#include "Javascript/JS_ForIn.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Room/Room.h"
#include "Room/Room_State.h"
#include "Support/FrameClock.h"
#include "Support/RunSwitches.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Variable/Variable.h"
#include "Variable/Variable_BuiltIn.h"

namespace {

constexpr uint32_t kDebugMagic = 0xBE11C0DE;
// Stands where the current frame's argument count would be when the call stack was not asked for,
// so that a reader can tell "not sent" from a frame with zero arguments.
constexpr uint32_t kAbsent = 0xFFFFFFFFu;
// Added to a slot to make the id of an instance variable, and used to look up a global's name by
// id. Globals and locals go out with their bare slot.
constexpr int32_t kVariableIdBase = 100000;
// Call records listed per frame at most.
constexpr int32_t kCallRecordLimit = 100;
// Words of the render-state part: the 35 states and three more.
constexpr uint32_t kRenderStateWords = 38;

}  // namespace

// ============================================================= requests ===

uint32_t SDebugRequest::U32()
{
    // A failure is sticky: after one short read every later read returns 0 without touching the
    // buffer. A handler can therefore read several fields and test failed once before it uses
    // them.
    uint64_t bits = 0;
    if (failed || buffer->ReadBits(&bits, 4) != 0) failed = true;
    return failed ? 0 : uint32_t(bits);
}

uint64_t SDebugRequest::U64()
{
    uint64_t bits = 0;
    if (failed || buffer->ReadBits(&bits, 8) != 0) failed = true;
    return failed ? 0 : bits;
}

double SDebugRequest::F64()
{
    // The eight bytes are reinterpreted, not converted, and a failed read leaves zero bits, which
    // are 0.0.
    const uint64_t bits = U64();
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

int32_t SDebugRequest::Remaining() const
{
    return failed ? 0 : buffer->size - buffer->position;
}

// Reads a length word and then that many bytes into a new memory-manager block, which the caller
// must free. On failure it returns null with a length of 0, and the request is marked failed.
uint8_t* SDebugRequest::Block(int32_t* length)
{
    const uint32_t n = U32();
    *length = 0;
    // The comparison is unsigned, so a length word of 0xFFFFFFFF counts as huge and is refused
    // instead of turning into -1. A length that passes fits the buffer and therefore the int32_t
    // casts below.
    if (failed || n > uint32_t(Remaining())) {
        failed = true;
        return nullptr;
    }
    // One byte more than the data is requested, so an empty block still gets a real allocation and
    // null can only mean failure.
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(n) + 1, __FILE__, __LINE__, true));
    if (block == nullptr) {
        failed = true;
        return nullptr;
    }
    memcpy(block, buffer->data + buffer->position, n);
    // The memcpy does not move the read position; without this step the next read would start
    // inside the block again.
    buffer->Seek(BUFFER_SEEK_RELATIVE, int32_t(n));
    *length = int32_t(n);
    return block;
}

// ============================================================== writing ===

void Debug_WriteU32(IBuffer* out, uint32_t value)
{
    out->WriteBits(value, 4);
}

void Debug_WriteU64(IBuffer* out, uint64_t value)
{
    out->WriteBits(value, 8);
}

void Debug_WriteU16(IBuffer* out, uint16_t value)
{
    out->WriteBits(value, 2);
}

void Debug_WriteF32(IBuffer* out, float value)
{
    // Sends the bit pattern rather than a converted number: 1.0f goes out as 0x3F800000.
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    out->WriteBits(bits, 4);
}

void Debug_WriteF64(IBuffer* out, double value)
{
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    out->WriteBits(bits, 8);
}

// The length word counts the terminator, and no padding follows. An empty string is the length 1
// and a zero byte; a null pointer is sent as "<null>" with length 7. The length is thus never 0,
// which WriteGlobalName relies on.
void Debug_WriteString(IBuffer* out, const char* text)
{
    if (text == nullptr) text = "<null>";
    const int64_t length = int64_t(strlen(text)) + 1;
    Debug_WriteU32(out, uint32_t(length));
    out->WriteRaw(text, 1, length);
}

void Debug_WriteEmptyString(IBuffer* out)
{
    Debug_WriteString(out, "");
}

// Unlike strings, byte blocks are padded with zeros to a multiple of four, while the length word
// keeps the unpadded size. A length of 5 gives (4 - 1) & 3 = 3 padding bytes, and a length of 8
// gives (4 - 0) & 3 = 0.
void Debug_WriteByteBlock(IBuffer* out, const void* bytes, int32_t length)
{
    static const uint8_t kZeros[4] = {};
    Debug_WriteU32(out, uint32_t(length));
    out->WriteRaw(bytes, 1, length);
    out->WriteRaw(kZeros, 1, (4 - (length & 3)) & 3);
}

// The reader must take the payload's size from the kind: eight bytes for numbers, booleans and
// 64-bit values, four for int32, a counted string for text. Arrays, pointers and objects send
// their 64-bit word, not their contents. Any other kind is the kind word alone.
void Debug_WriteValue(IBuffer* out, const ScriptValue* value)
{
    Debug_WriteU32(out, value->kind);
    switch (value->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL: Debug_WriteF64(out, value->real); return;
    case KIND_STRING: Debug_WriteString(out, value->str != nullptr ? value->str->text : nullptr); return;
    case KIND_ARRAY:
    case KIND_PTR:
    case KIND_OBJECT:
    case KIND_INT64: Debug_WriteU64(out, uint64_t(value->i64)); return;
    case KIND_INT32: Debug_WriteU32(out, uint32_t(value->i32)); return;
    default: return;
    }
}

// Writes a zero where a count belongs and returns its offset for Debug_FillCount. This serves
// lists whose length is known only once they have been walked.
int32_t Debug_ReserveCount(IBuffer* out)
{
    const int32_t at = out->position;
    Debug_WriteU32(out, 0);
    return at;
}

// Puts the position back at the end after patching the word; otherwise the next write would land
// on the data that follows the count.
void Debug_FillCount(IBuffer* out, int32_t at, uint32_t count)
{
    const int32_t end = out->position;
    out->Seek(BUFFER_SEEK_START, at);
    Debug_WriteU32(out, count);
    out->Seek(BUFFER_SEEK_START, end);
}

// Rewinds the buffer and writes the magic, then a zero at offset 4 that Debug_EndReply replaces. A
// negative command leaves out the command word, so the reply data then starts at offset 8 instead
// of 12.
void Debug_BeginReply(IBuffer* out, int32_t command)
{
    out->Seek(BUFFER_SEEK_START, 0);
    out->usedSize = 0;
    Debug_WriteU32(out, kDebugMagic);
    Debug_WriteU32(out, 0);
    if (command >= 0) Debug_WriteU32(out, uint32_t(command));
}

int32_t Debug_EndReply(IBuffer* out)
{
    // The whole length is the current position, header included, so the position must stand at the
    // end of the reply here. A reply with a command and no data has length 12.
    const int32_t size = out->position;
    Debug_FillCount(out, 4, uint32_t(size));
    return size;
}

// Leaves the debugger's own cost out of the figure: the output text buffer and, when given, the
// reply buffer. The sum is signed and stops at 0, so a small total cannot wrap to a huge unsigned
// number.
uint32_t Debug_MemoryInUse(const IBuffer* reply)
{
    int64_t used = int64_t(MemoryManager_TotalBytes()) - kDebugOutputSize;
    if (reply != nullptr) used -= reply->size;
    return uint32_t(used < 0 ? 0 : used);
}

// ============================================================ instances ===

namespace {

// How a built-in's real value is put into its four-byte word. kU32 and kS32 take the same path in
// WriteField and yield the same bits: 2.9 becomes 2 and -4 becomes 0xFFFFFFFC.
enum EFieldForm : uint8_t { kU32, kF32, kS32 };

struct SInstanceField {
    const char* name;
    EFieldForm form;
    int32_t index;  // kArrayNoIndex for a plain variable
};

constexpr int32_t kNo = kArrayNoIndex;

// The order here is the wire layout. No names or ids are sent with the values, so adding, removing
// or moving an entry shifts everything the reader finds after it. The alarms take one word for
// each index from 0 to 11.
const SInstanceField kLeadingFields[] = {
    {"x", kF32, kNo}, {"y", kF32, kNo}, {"direction", kF32, kNo}, {"friction", kF32, kNo},
    {"gravity", kF32, kNo}, {"gravity_direction", kF32, kNo}, {"hspeed", kF32, kNo}, {"vspeed", kF32, kNo},
    {"speed", kF32, kNo}, {"xprevious", kF32, kNo}, {"yprevious", kF32, kNo}, {"sprite_index", kU32, kNo},
    {"image_alpha", kF32, kNo}, {"image_angle", kF32, kNo}, {"image_blend", kU32, kNo},
    {"image_index", kF32, kNo}, {"image_number", kU32, kNo}, {"image_speed", kF32, kNo},
    {"image_xscale", kF32, kNo}, {"image_yscale", kF32, kNo},
    {"alarm", kU32, 0}, {"alarm", kU32, 1}, {"alarm", kU32, 2}, {"alarm", kU32, 3}, {"alarm", kU32, 4},
    {"alarm", kU32, 5}, {"alarm", kU32, 6}, {"alarm", kU32, 7}, {"alarm", kU32, 8}, {"alarm", kU32, 9},
    {"alarm", kU32, 10}, {"alarm", kU32, 11},
    {"path_index", kU32, kNo}, {"path_position", kF32, kNo}, {"path_positionprevious", kF32, kNo},
    {"path_endaction", kU32, kNo}, {"path_scale", kF32, kNo}, {"path_speed", kF32, kNo},
    {"path_orientation", kF32, kNo}, {"xstart", kF32, kNo}, {"ystart", kF32, kNo}, {"persistent", kU32, kNo},
    {"depth", kF32, kNo}, {"visible", kU32, kNo}, {"mask_index", kS32, kNo}, {"solid", kU32, kNo},
    {"bbox_top", kS32, kNo}, {"bbox_bottom", kS32, kNo}, {"bbox_left", kS32, kNo}, {"bbox_right", kS32, kNo},
};

// These 18 words are sent for every instance; one without a physics body gets zeros, which keeps
// the later fields at the same offsets.
const SInstanceField kPhysicsFields[] = {
    {"phy_active", kU32, kNo}, {"phy_fixed_rotation", kU32, kNo}, {"phy_rotation", kF32, kNo},
    {"phy_linear_velocity_x", kF32, kNo}, {"phy_linear_velocity_y", kF32, kNo}, {"phy_speed_x", kF32, kNo},
    {"phy_speed_y", kF32, kNo}, {"phy_position_x", kF32, kNo}, {"phy_position_y", kF32, kNo},
    {"phy_angular_velocity", kF32, kNo}, {"phy_bullet", kU32, kNo}, {"phy_com_x", kF32, kNo},
    {"phy_com_y", kF32, kNo}, {"phy_dynamic", kU32, kNo}, {"phy_kinematic", kU32, kNo},
    {"phy_inertia", kF32, kNo}, {"phy_mass", kF32, kNo}, {"phy_sleeping", kU32, kNo},
};

const SInstanceField kTrailingFields[] = {
    {"timeline_index", kU32, kNo}, {"timeline_running", kU32, kNo}, {"timeline_speed", kF32, kNo},
    {"timeline_position", kF32, kNo}, {"timeline_loop", kU32, kNo},
};

// An unknown name or a failed read gives 0.0 instead of an error, so the field still fills its
// word and the fixed layout holds.
double ReadBuiltIn(CInstance* instance, const char* name, int32_t index)
{
    ScriptValue value;
    const int32_t id = Variable_BuiltIn_Find(name);
    if (id < 0 || !Variable_GetValue(instance, id, index, &value)) return 0.0;
    return ScriptValue_ToReal(&value);
}

void WriteField(IBuffer* out, EFieldForm form, double value)
{
    if (form == kF32) Debug_WriteF32(out, float(value));
    else Debug_WriteU32(out, uint32_t(Real_TruncateToInt64(value)));
}

// With zeros set, no variable is read, but the same number of words is written.
template <size_t N>
void WriteFields(IBuffer* out, CInstance* instance, const SInstanceField (&fields)[N], bool zeros)
{
    for (const SInstanceField& field : fields)
        WriteField(out, field.form, zeros ? 0.0 : ReadBuiltIn(instance, field.name, field.index));
}

void WriteSpriteExtent(IBuffer* out, CInstance* instance)
{
    const bool sprite = instance->sprite_index >= 0;
    // Only the two offsets are multiplied by the image scale; width and height are passed on as
    // the built-ins report them. An x offset read as 16 with an image_xscale of 2 is sent as 32.
    // Without a sprite all four words are 0.
    const float scales[4] = {1.0f, 1.0f, instance->image_xscale, instance->image_yscale};
    const char* names[4] = {"sprite_width", "sprite_height", "sprite_xoffset", "sprite_yoffset"};
    for (int32_t i = 0; i < 4; ++i)
        Debug_WriteF32(out, sprite ? float(ReadBuiltIn(instance, names[i], kNo)) * scales[i] : 0.0f);
}

// Every variable cell of an object whose value is set, slots first, then
// the property map, with its slot id.
template <typename F>
void ForEachSetVariable(ZQObjectBase* object, F&& each)
{
    // A null object visits nothing, so the callers that count through this helper write a plain
    // count of 0.
    if (object == nullptr) return;
    for (uint32_t slot = 0; object->slots != nullptr && slot < object->slotCapacity; ++slot)
        if (object->slots[slot].Kind() != KIND_UNSET) each(int32_t(slot), &object->slots[slot]);
    if (object->properties == nullptr) return;
    object->properties->ForEach([&](int32_t slot, ScriptValue* cell) {
        if (cell != nullptr && cell->Kind() != KIND_UNSET) each(slot, cell);
    });
}

// Per variable whose value is set: s32 id (slot + base) and value.
void WriteProperties(IBuffer* out, ZQObjectBase* object, int32_t idBase)
{
    // With the instance base, slot 5 is sent as id 100005; locals pass a base of 0 and keep their
    // slot. A null object is allowed and writes only the zero count.
    const int32_t countAt = Debug_ReserveCount(out);
    uint32_t count = 0;
    ForEachSetVariable(object, [&](int32_t slot, const ScriptValue* cell) {
        Debug_WriteU32(out, uint32_t(slot + idBase));
        Debug_WriteValue(out, cell);
        ++count;
    });
    Debug_FillCount(out, countAt, count);
}

// The class kind is tested before the downcast because self and other may be objects that are not
// instances; those give null, as does a null pointer.
CInstance* AsInstance(ZQObjectBase* object)
{
    return object != nullptr && object->classKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(object)
                                                                           : nullptr;
}

// Yields 0 for null and for objects that are not instances, so the reader cannot tell these two
// apart by this word.
uint32_t InstanceIdOf(ZQObjectBase* object)
{
    const CInstance* instance = AsInstance(object);
    return instance != nullptr ? uint32_t(instance->id) : 0;
}

}  // namespace

void Debug_WriteInstance(IBuffer* out, CInstance* instance)
{
    Debug_WriteU32(out, uint32_t(instance->id));
    Debug_WriteU32(out, uint32_t(instance->object_index));
    WriteFields(out, instance, kLeadingFields, false);
    WriteSpriteExtent(out, instance);
    // Without a body the physics built-ins are not read at all.
    WriteFields(out, instance, kPhysicsFields, instance->physicsBody == nullptr);
    WriteFields(out, instance, kTrailingFields, false);
    // This word exists only in the new format, so the reader must know the format to find the
    // variable list after it.
    if (Run_NewFormat) Debug_WriteF32(out, float(ReadBuiltIn(instance, "layer", kNo)));
    WriteProperties(out, instance, kVariableIdBase);
}

// Each id is echoed with a found flag, and the instance's data follows only when the flag is 1. A
// request cut short ends the loop, and the count then tells what was answered: 5 announced with
// only 3 ids present gives 3.
void Debug_ReplyInstances(SDebugRequest& in, IBuffer* out)
{
    const int32_t countAt = Debug_ReserveCount(out);
    const uint32_t requested = in.U32();
    uint32_t answered = 0;
    for (; answered < requested; ++answered) {
        const int32_t id = in.S32();
        if (in.failed) break;
        Debug_WriteU32(out, uint32_t(id));
        // Negative ids are answered as not found without a lookup.
        CInstance* instance = id >= 0 ? InstanceIdMap.Find(id) : nullptr;
        Debug_WriteU32(out, instance != nullptr ? 1 : 0);
        if (instance != nullptr) Debug_WriteInstance(out, instance);
    }
    Debug_FillCount(out, countAt, answered);
}

// ============================================================== globals ===

namespace {

// Per global slot: its name has gone to the debugger in this connection.
uint8_t* s_sentNames = nullptr;
// Entries allocated in s_sentNames, not the number of names sent.
int32_t s_sentCount = 0;
bool s_anySent = false;

// Marks the slot and returns whether it was marked before. The table grows to 64 entries past the
// slot needed, so slot 100 makes 164. If it cannot grow, the answer is false and nothing is
// recorded, which only means the name is sent again.
bool MarkNameSent(int32_t slot)
{
    if (slot >= s_sentCount) {
        const int32_t count = slot + 64;
        void* grown = MemoryManager_Realloc(s_sentNames, uint64_t(count), __FILE__, __LINE__);
        if (grown == nullptr) return false;
        s_sentNames = static_cast<uint8_t*>(grown);
        // Reallocated memory has no defined contents; an entry left unzeroed could pass for a name
        // already sent, and the debugger would never receive it.
        memset(s_sentNames + s_sentCount, 0, size_t(count - s_sentCount));
        s_sentCount = count;
    }
    const bool wasSent = s_sentNames[slot] != 0;
    s_sentNames[slot] = 1;
    s_anySent = true;
    return wasSent;
}

// Names of variables beyond the slot range always go along.
void WriteGlobalName(IBuffer* out, int32_t slot)
{
    if (slot < kVariableIdBase && s_anySent && MarkNameSent(slot)) {
        // A bare 0 means "name already sent". It cannot be confused with an empty name, whose
        // length word is 1.
        Debug_WriteU32(out, 0);
        return;
    }
    if (slot < kVariableIdBase) MarkNameSent(slot);
    // Looks the name up by slot first and then by its id, slot plus base. If both give null, the
    // string writer sends "<null>".
    const char* name = Code_Variable_NameAt(kVariableScopeGlobal, slot);
    if (name == nullptr) name = Code_Variable_GetName(kVariableScopeGlobal, slot + kVariableIdBase);
    DebugConsole->Output("Sending global name: varind:%d name:%s\n", slot, name);
    Debug_WriteString(out, name);
}

}  // namespace

// Needed before another debugger is served: it has none of the names, and stale marks would make
// WriteGlobalName send it zeros in their place.
void Debug_ResetSentNames()
{
    MemoryManager_Free(s_sentNames);
    s_sentNames = nullptr;
    s_sentCount = 0;
    s_anySent = false;
}

// When not wanted, the part is still present as a count of 0, so the parts after it keep their
// place. Names are interleaved between slot and value in the new format only.
void Debug_WriteGlobals(IBuffer* out, bool wanted)
{
    const int32_t countAt = Debug_ReserveCount(out);
    uint32_t count = 0;
    if (wanted) {
        ForEachSetVariable(GlobalObject, [&](int32_t slot, const ScriptValue* cell) {
            Debug_WriteU32(out, uint32_t(slot));
            if (Run_NewFormat) WriteGlobalName(out, slot);
            Debug_WriteValue(out, cell);
            ++count;
        });
    }
    Debug_FillCount(out, countAt, count);
}

// Sends six words in the fixed order lists, stacks, maps, queues, priorities, grids. Only the
// counts filled in through the pointers are used; the tables returned are ignored.
void Debug_WriteDSCounts(IBuffer* out)
{
    int32_t lists, stacks, maps, queues, priorities, grids;
    DS_GetListTable(&lists);
    DS_GetStackTable(&stacks);
    DS_GetMapTable(&maps);
    DS_GetQueueTable(&queues);
    DS_GetPriorityTable(&priorities);
    DS_GetGridTable(&grids);
    for (const int32_t count : {lists, stacks, maps, queues, priorities, grids}) Debug_WriteU32(out, uint32_t(count));
}

// Without a current room the list is empty, not missing.
void Debug_WriteInstanceList(IBuffer* out, bool wanted)
{
    const int32_t countAt = Debug_ReserveCount(out);
    uint32_t count = 0;
    if (wanted && Run_CurrentRoom != nullptr) {
        for (CInstance* instance = Run_CurrentRoom->activeInstances.first; instance != nullptr;
             instance = instance->listNext, ++count) {
            Debug_WriteU32(out, uint32_t(instance->id));
            Debug_WriteU32(out, uint32_t(instance->object_index));
        }
    }
    Debug_FillCount(out, countAt, count);
}

// The shorter form for a game that is not paused: only flag 8 (globals) and flag 1 (instance list)
// matter. With flags 1 the globals part is a zero count and the instances follow the structure
// counts.
void Debug_WriteRunningState(IBuffer* out, int32_t flags)
{
    Debug_WriteGlobals(out, (flags & 8) != 0);
    Debug_WriteDSCounts(out);
    Debug_WriteInstanceList(out, (flags & 1) != 0);
}

// ================================================================ state ===

namespace {

void WriteArguments(IBuffer* out, const ScriptValue* args, int32_t count)
{
    // A missing argument array or a negative count is sent as zero arguments, so the count word
    // always matches the values after it.
    if (args == nullptr || count < 0) count = 0;
    Debug_WriteU32(out, uint32_t(count));
    for (int32_t i = 0; i < count; ++i) Debug_WriteValue(out, &args[i]);
}

// Must keep the same layout as WriteRecordEntry, because WriteCallStack puts both kinds under one
// count: code address, position, self, other, arguments, locals.
void WriteFrameEntry(IBuffer* out, const SVMFrame* frame)
{
    Debug_WriteU64(out, uint64_t(reinterpret_cast<uintptr_t>(frame->code)));
    Debug_WriteU32(out, uint32_t(frame->pc));
    Debug_WriteU32(out, InstanceIdOf(frame->self));
    Debug_WriteU32(out, InstanceIdOf(frame->other));
    WriteArguments(out, frame->args, frame->argCount);
    WriteProperties(out, frame->locals, 0);
}

// The caller's state a call record saved.
void WriteRecordEntry(IBuffer* out, const SVMCallRecord* record)
{
    Debug_WriteU64(out, uint64_t(reinterpret_cast<uintptr_t>(record->codeBuffer->words)));
    Debug_WriteU32(out, uint32_t(record->pc));
    Debug_WriteU32(out, InstanceIdOf(record->self));
    Debug_WriteU32(out, InstanceIdOf(record->other));
    // The caller's arguments lie above its own record.
    const SVMCallRecord* callers = record->previousRecord;
    WriteArguments(out, VM_RecordArguments(callers), callers->argCount);
    WriteProperties(out, record->locals, 0);
}

uint32_t WriteRecordEntries(IBuffer* out, const SVMFrame* frame)
{
    uint32_t written = 0;
    const SVMCallRecord* record = frame->record;
    // The walk ends at a record without a code buffer, at the end of the chain, or at the limit,
    // which bounds the reply under deep recursion. The limit applies to each frame anew.
    while (record != nullptr && record->codeBuffer != nullptr && written < kCallRecordLimit) {
        WriteRecordEntry(out, record);
        ++written;
        record = record->previousRecord;
    }
    return written;
}

// The current frame's arguments come first, outside the count. The entries then come in two
// groups, the calling frames and after them the call records of every frame from the current one
// outwards, so they are not in strict call order. Two calling frames and three records give a
// count of 5.
void WriteCallStack(IBuffer* out, const SVMFrame* current)
{
    WriteArguments(out, current->args, current->argCount);
    const int32_t countAt = Debug_ReserveCount(out);
    uint32_t count = 0;
    for (const SVMFrame* frame = current->caller; frame != nullptr; frame = frame->caller, ++count)
        WriteFrameEntry(out, frame);
    for (const SVMFrame* frame = current; frame != nullptr; frame = frame->caller)
        count += WriteRecordEntries(out, frame);
    Debug_FillCount(out, countAt, count);
}

void WriteSelfAndOther(IBuffer* out, const SVMFrame* frame)
{
    // The layout depends on the collector: without it each object is a four-byte instance id, with
    // it a full value of kind word and 64-bit address, so that objects which are not instances can
    // be named too. The pair takes 8 bytes in one case and 24 in the other.
    if (!GC_Enabled) {
        Debug_WriteU32(out, InstanceIdOf(frame->self));
        Debug_WriteU32(out, InstanceIdOf(frame->other));
        return;
    }
    for (ZQObjectBase* object : {frame->self, frame->other}) {
        ScriptValue value;
        value.kind = KIND_OBJECT;
        value.obj = object;
        Debug_WriteValue(out, &value);
        // The value only borrowed the object; making it undefined before it goes out of scope
        // leaves it no reference to give up.
        value.kind = KIND_UNDEFINED;
    }
}

void WriteFrameState(IBuffer* out, int32_t flags)
{
    const SVMFrame* frame = Debug_StoppedFrame();
    if (frame == nullptr) {
        // All ones in place of the code address means no frame is stopped. None of the other frame
        // fields follow, and the state goes on directly with the globals.
        Debug_WriteU64(out, ~uint64_t(0));
        return;
    }
    Debug_WriteU64(out, uint64_t(reinterpret_cast<uintptr_t>(frame->code)));
    Debug_WriteU32(out, uint32_t(frame->pc));
    WriteSelfAndOther(out, frame);
    // Passing null when flag 16 is clear writes a zero count, so the locals part is always there.
    WriteProperties(out, (flags & 16) != 0 ? frame->locals : nullptr, 0);
    CInstance* self = AsInstance(frame->self);
    // Self's data needs both flag 32 and a self that is an instance; this word tells the reader
    // whether it follows.
    Debug_WriteU32(out, (flags & 32) != 0 && self != nullptr ? 1 : 0);
    if ((flags & 32) != 0 && self != nullptr) Debug_WriteInstance(out, self);
    if ((flags & 64) != 0) WriteCallStack(out, frame);
    else Debug_WriteU32(out, kAbsent);
}

void WriteRenderState(IBuffer* out, bool wanted)
{
    if (!wanted) {
        Debug_WriteU32(out, 0);
        return;
    }
    Debug_WriteU32(out, kRenderStateWords);
    const int32_t written = CRenderStateManager::WriteToBuffer(out);
    // Fills up with zeros when fewer than 35 states were written, so the part always matches the
    // word count announced above: 33 states get two zeros, and the three extra words complete the
    // 38.
    for (int32_t i = written; i < 35; ++i) Debug_WriteU32(out, 0);
    Debug_WriteU32(out, Options.drawColour);
    Debug_WriteU32(out, Graphics_GetDrawColour());
    Debug_WriteU32(out, Graphics3DModeFlag ? 1 : 0);
}

// A single 0 means either not wanted or an empty texture table; the surface counter and ids are
// left out in both cases.
void WriteTextures(IBuffer* out, bool wanted)
{
    if (!wanted) {
        Debug_WriteU32(out, 0);
        return;
    }
    Debug_WriteU32(out, uint32_t(Texture_Table.count));
    if (Texture_Table.count <= 0) return;
    Debug_WriteU32(out, uint32_t(Surface_IdCounter()));
    const std::vector<int32_t> ids = Surface_Ids();
    Debug_WriteU32(out, uint32_t(ids.size()));
    for (int32_t id : ids) Debug_WriteU32(out, uint32_t(id));
}

}  // namespace

// The order of the parts is the wire layout, and parts that were not asked for shrink to a marker
// instead of vanishing. The call has side effects: the output text is emptied once written and the
// error text is taken, so each reaches the debugger in one reply only.
void Debug_WriteState(IBuffer* out, int32_t flags)
{
    WriteFrameState(out, flags);
    Debug_WriteGlobals(out, (flags & 8) != 0);
    Debug_WriteString(out, Debug_OutputText());
    Debug_ClearOutput();
    Debug_WriteDSCounts(out);
    Debug_WriteInstanceList(out, (flags & 1) != 0);
    WriteRenderState(out, (flags & 2) != 0);
    WriteTextures(out, (flags & 4) != 0);
    // Taking the text hands over its block, which is freed below once copied into the reply. No
    // error is sent as an empty string.
    char* error = Debug_TakeErrorText();
    Debug_WriteString(out, error != nullptr ? error : "");
    MemoryManager_Free(error);
}

void Debug_ReplyDebugState(SDebugRequest& in, IBuffer* out)
{
    const int32_t flags = in.S32();
    // This first word selects the layout of the rest: 0 for the short running form, 1 for memory,
    // a 64-bit zero and the full stopped state.
    Debug_WriteU32(out, Run_Paused ? 1 : 0);
    if (!Run_Paused) {
        Debug_WriteRunningState(out, flags);
        return;
    }
    Debug_WriteU32(out, Debug_MemoryInUse(out));
    Debug_WriteU64(out, 0);
    Debug_WriteState(out, flags);
}

// ================================================ script objects, watches ===

bool Debug_IsLiveObject(uint64_t address)
{
    // The address comes from the debugger and may be stale, so it is only compared with the object
    // table's entries and not dereferenced. The scan covers the whole capacity and costs time in
    // proportion to it for each address asked.
    const auto* object = reinterpret_cast<const ZQObjectBase*>(uintptr_t(address));
    if (object == nullptr || GlobalObjectTable.entries == nullptr) return false;
    for (int32_t i = 0; i < GlobalObjectTable.capacity; ++i)
        if (GlobalObjectTable.entries[i] == object) return true;
    return false;
}

// Enumerable properties in for-in order: u32 count, then name and value.
void Debug_WriteScriptObject(IBuffer* out, ZQObjectBase* object)
{
    const int32_t countAt = Debug_ReserveCount(out);
    uint32_t count = 0;
    ForInIterator iterator;
    JS_ForInIterator_Init(&iterator, object, VALUE_FLAG_ENUMERABLE);
    iterator.walkPrototypes = 1;
    ScriptValue name;
    while (JS_ForInIterator_Next(&iterator, &name) != 0) {
        const char* text = ScriptValue_GetText(&name);
        const ScriptValue* value = nullptr;
        // Searches from the object up its prototype chain and stops at the first holder, so an own
        // property hides an inherited one of the same name.
        for (ZQObjectBase* holder = object; holder != nullptr && value == nullptr; holder = holder->prototype)
            value = holder->GetPropertyByName(text);
        Debug_WriteString(out, text);
        ScriptValue undefined;
        Debug_WriteValue(out, value != nullptr ? value : &undefined);
        ++count;
        // The name is released on every pass before the iterator fills it again; text points into
        // it and must not be used after this.
        ScriptValue_Free(&name);
    }
    JS_ForInIterator_FreeNested(&iterator);
    Debug_FillCount(out, countAt, count);
}

// Each address is echoed with a live flag. An object that has gone gets 0 and nothing more, and
// the reply continues with the next address.
void Debug_ReplyScriptObjects(SDebugRequest& in, IBuffer* out)
{
    const int32_t countAt = Debug_ReserveCount(out);
    const uint32_t requested = in.U32();
    uint32_t answered = 0;
    for (; answered < requested; ++answered) {
        const uint64_t address = in.U64();
        if (in.failed) break;
        Debug_WriteU64(out, address);
        const bool live = Debug_IsLiveObject(address);
        Debug_WriteU32(out, live ? 1 : 0);
        // The cast pointer is used only after the table lookup has found it.
        if (live) Debug_WriteScriptObject(out, reinterpret_cast<ZQObjectBase*>(uintptr_t(address)));
    }
    Debug_FillCount(out, countAt, answered);
}

void Debug_ReplyWatches(SDebugRequest& in, IBuffer* out)
{
    const int32_t countAt = Debug_ReserveCount(out);
    const uint32_t requested = in.U32();
    uint32_t answered = 0;
    for (; answered < requested; ++answered) {
        const uint32_t watch = in.U32();
        if (in.failed) break;
        ScriptValue result;
        // The expression lies in the request right after the watch id and is read from the same
        // buffer, so evaluation must leave the position at the next id. Reading it bypasses the
        // request's failed flag; a buffer that has run out shows at the next U32.
        Debug_EvaluateExpression(in.buffer, &result);
        Debug_WriteU32(out, watch);
        Debug_WriteValue(out, &result);
    }
    Debug_FillCount(out, countAt, answered);
}
