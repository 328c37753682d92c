// The debugger's dumps of the game: its structure (code entries, objects,
// scripts, names, room and timeline code), values, instances, script
// objects, globals, the call stack, data structures, arrays, buffers and
// texture pixels, each written into the reply buffer with its typed
// writes, little-endian; and the setters through which the debugger
// changes a data-structure element.
//
// Shared encodings:
//   text        u32 n = bytes + 1, the bytes and a zero; null is "<null>"
//   byte block  u32 n, n bytes, zeros up to a multiple of 4
//   value       u32 kind word; number and bool: f64; string: text; array,
//               ptr, object, int64: u64; int32: s32; other kinds nothing
//   code id     u64, the address of a code buffer's words
//
// Requests are read through SDebugRequest, which never reads past the
// packet: a count the peer sends only bounds how far the reader tries.
// Addresses the peer sends (script objects, arrays) are answered only when
// they name a live object or an array the game's values reach; any other
// gets the absent form.
#pragma once

#include <cstdint>

class CDS_Grid;
class CInstance;
class IBuffer;
class zqSocket;
class ZQObjectBase;
struct ScriptValue;

// A debugger request: the packet wrapped as a fixed buffer in a buffer
// slot, positioned behind the header. Every read past the end fails,
// answers 0 and sets `failed`; later reads fail too.
struct SDebugRequest {
    IBuffer* buffer = nullptr;
    int32_t slot = -1;
    bool failed = false;

    uint32_t U32();
    int32_t S32() { return int32_t(U32()); }
    uint64_t U64();
    double F64();
    // A length-prefixed block of n bytes (n read first) copied into a new
    // memory-manager block with a zero behind it; null when it does not
    // fit. `length` receives n.
    uint8_t* Block(int32_t* length);
    // Bytes left behind the position.
    int32_t Remaining() const;
};

// ------------------------------------------------------------- writing ---

void Debug_WriteU32(IBuffer* out, uint32_t value);
void Debug_WriteU64(IBuffer* out, uint64_t value);
void Debug_WriteF32(IBuffer* out, float value);
void Debug_WriteF64(IBuffer* out, double value);
void Debug_WriteU16(IBuffer* out, uint16_t value);
void Debug_WriteString(IBuffer* out, const char* text);
void Debug_WriteEmptyString(IBuffer* out);
void Debug_WriteByteBlock(IBuffer* out, const void* bytes, int32_t length);
void Debug_WriteValue(IBuffer* out, const ScriptValue* value);
// A count written as 0 now and filled in later: its position.
int32_t Debug_ReserveCount(IBuffer* out);
void Debug_FillCount(IBuffer* out, int32_t at, uint32_t count);
// Magic, a zero length and (unless command is negative) the command.
void Debug_BeginReply(IBuffer* out, int32_t command);
// The length word filled in; the reply's size.
int32_t Debug_EndReply(IBuffer* out);

// ------------------------------------------------------------ the dumps ---

void Debug_WriteInstance(IBuffer* out, CInstance* instance);
// A script object's enumerable properties (own, then its prototypes').
void Debug_WriteScriptObject(IBuffer* out, ZQObjectBase* object);
// The globals, when the bit asks for them (count 0 otherwise).
void Debug_WriteGlobals(IBuffer* out, bool wanted);
// u32 numbers of list, stack, map, queue, priority and grid slots.
void Debug_WriteDSCounts(IBuffer* out);
// The current room's instances (id, object), when wanted.
void Debug_WriteInstanceList(IBuffer* out, bool wanted);
// Command 11 in both states, after the paused word.
void Debug_WriteRunningState(IBuffer* out, int32_t flags);
void Debug_WriteState(IBuffer* out, int32_t flags);
// Bytes in use less the link's own buffers.
uint32_t Debug_MemoryInUse(const IBuffer* reply);

// The data commands' replies (after the command word), each reading its
// request fields.
void Debug_ReplyInstances(SDebugRequest& in, IBuffer* out);
void Debug_ReplyScriptObjects(SDebugRequest& in, IBuffer* out);
void Debug_ReplyWatches(SDebugRequest& in, IBuffer* out);
void Debug_ReplyDebugState(SDebugRequest& in, IBuffer* out);
void Debug_ReplyArrays(SDebugRequest& in, IBuffer* out);
void Debug_ReplyDataStructures(SDebugRequest& in, IBuffer* out);
void Debug_ReplyBuffers(SDebugRequest& in, IBuffer* out);
void Debug_ReplySetElement(SDebugRequest& in, IBuffer* out);
// Answers -1 for every item on the poll thread, which has no graphics
// context.
void Debug_ReplyPixels(SDebugRequest& in, IBuffer* out, bool drawingAllowed);

// Whether an address sent by the peer names a live script object, or an
// array that the game's values reach.
bool Debug_IsLiveObject(uint64_t address);
bool Debug_IsReachableArray(uint64_t address);

// Commands 2 and 21: whole replies, sent on the connection.
void Debug_SendGameStructure(zqSocket* connection, IBuffer* reply);
void Debug_SendZQDebug(zqSocket* connection, IBuffer* reply);
// Forgets which global names were sent (a new connection).
void Debug_ResetSentNames();

// ------------------------------------------- data-structure element set ---

// Store a copy of the value at the position; false (nothing stored) for a
// missing structure or a position outside it.
bool DS_DebugSetListElement(int32_t index, int32_t position, const ScriptValue* value);
bool DS_DebugSetMapElement(int32_t index, int32_t position, const ScriptValue* value);
bool DS_DebugSetStackElement(int32_t index, int32_t position, const ScriptValue* value);
bool DS_DebugSetQueueElement(int32_t index, int32_t position, const ScriptValue* value);
bool DS_DebugSetPriorityElement(int32_t index, int32_t position, const ScriptValue* value);
bool DS_DebugSetGridCell(int32_t index, int32_t x, int32_t y, const ScriptValue* value);
