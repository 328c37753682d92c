/*
 * Gives scripts their buffer built-ins: creating, reading, writing, moving data to and from files,
 * text, surfaces and vertex buffers, hashing and compressing. A handler turns an index argument
 * into an IBuffer from the shared buffer table, passes the remaining arguments to a method of that
 * buffer and leaves the answer in result. Handlers with a failure value store it in result first,
 * so an early return needs no further work. A bad index is handled in one of three ways: a fatal
 * report, silence, or a runtime report after which the game goes on. Buffer_InitFunctions sets up
 * the buffer table and then registers the rows of kBufferBuiltins.
 */
#include "Function/Function_Buffer.h"

#include <cinttypes>
#include <cstdint>
#include <string>

#include "Base/ScriptValue.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_BufferAsync.h"
#include "Function/Function_VertexBuffer.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics_API/VertexFormat.h"
#include "Platform/MemoryManager.h"

namespace {

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// ============================================================== indices

// Indices are read whole, so that one past the int32 range names no buffer
// instead of the slot its low bits would name.
int64_t IndexArgument(const ScriptValue* args, int32_t index)
{
    // The 64-bit value has to survive until FindBuffer has tested its range; narrowed here,
    // 4294967297 would already have become 1 and would name slot 1.
    return ZQGetInt64(args, index);
}

// Null for an index outside int32 or for one where the table finds nothing. It reports nothing
// itself, so each caller chooses between a fatal report, a runtime report and silence.
IBuffer* FindBuffer(int64_t index)
{
    return index >= INT32_MIN && index <= INT32_MAX ? Buffer_GetByIndex(int32_t(index)) : nullptr;
}

// The buffer an argument names, or null after the fatal report; `role` is
// "" or the "Source " or "Destination " of a copy.
IBuffer* CheckedBuffer(const ScriptValue* args, int32_t argument, const char* role = "")
{
    // Kept in 64 bits for the message too, so the report shows the number the script passed and
    // not a narrowed one.
    const int64_t index = IndexArgument(args, argument);
    IBuffer* buffer = FindBuffer(index);
    // The role brings its own trailing space: index 7 gives "Illegal Buffer Index 7" with the
    // default and "Illegal Source Buffer Index 7" with "Source ".
    if (buffer == nullptr) Error_Fatal("Illegal %sBuffer Index %" PRId64, role, index);
    return buffer;
}

// The quiet queries accept only the kinds that hold a plain index; any
// other argument, like a bad index, names no buffer and is not reported.
IBuffer* QuietBuffer(const ScriptValue* args)
{
    // The kind is tested before the argument is converted, so an array or an undefined value never
    // reaches ZQGetInt64 from here.
    switch (args[0].Kind()) {
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL: return FindBuffer(IndexArgument(args, 0));
    default: return nullptr;
    }
}

// Takes the 64-bit value so that the test comes before callers narrow it to int32. Any whole
// number from 1 up to the limit passes; a power of two is not required.
bool IsLegalAlignment(int64_t alignment)
{
    return alignment >= 1 && alignment <= kBufferLargestAlignment;
}

// ============================================================ lifetime

void F_BufferCreate(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // Every early return below leaves this -1 as the script's answer.
    SetReal(result, -1.0);
    const int64_t size = ZQGetInt64(args, 0);
    const int64_t kind = ZQGetInt64(args, 1);
    const int64_t alignment = ZQGetInt64(args, 2);
    // After this test the cast of size to int32 is exact, and a size of 0 is refused along with
    // negative ones.
    if (size < 1 || size > INT32_MAX) {
        Error_Fatal("buffer_create: Illegal size %" PRId64, size);
        return;
    }
    if (!IsLegalAlignment(alignment)) {
        Error_Fatal("buffer_create: Illegal alignment size %" PRId64, alignment);
        return;
    }
    // A kind outside uint32 must not become a known one by its low bits.
    const uint32_t type = kind >= 0 && kind <= BUFFER_VBUFFER ? uint32_t(kind) : UINT32_MAX;
    // An unknown kind goes on as UINT32_MAX, which is no buffer kind. If creation then fails, the
    // branch below adds no report, because "Illegal size" would blame the wrong argument; with a
    // kind in range a failure is put down to the size.
    const int32_t index = Buffer_CreateOfType(int32_t(size), type, int32_t(alignment));
    if (index >= 0)
        SetReal(result, index);
    else if (type != UINT32_MAX)
        Error_Fatal("buffer_create: Illegal size %" PRId64, size);
}

// An index that names no buffer is ignored without a report, so deleting the same index twice is
// harmless as long as the slot has not been filled again.
void F_BufferDelete(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int64_t index = IndexArgument(args, 0);
    IBuffer* buffer = FindBuffer(index);
    if (buffer == nullptr) return;
    // While others still count on the buffer it has to stay in its slot, so the call ends with the
    // report and frees nothing.
    if (buffer->useCount > 0) {
        Error_Fatal("Cannot delete buffer, it's in use by %d others", buffer->useCount);
        return;
    }
    // The cast loses nothing: FindBuffer answers null for every index outside int32, and that case
    // has already returned.
    Buffer_Free(int32_t(index));
}

void F_BufferExists(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    *result = ScriptValue::FromBool(QuietBuffer(args) != nullptr);
}

// The answer is -1 for anything that names no buffer, which lets a script test an index without
// risking a fatal report.
void F_BufferGetType(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const IBuffer* buffer = QuietBuffer(args);
    SetReal(result, buffer != nullptr ? double(buffer->type) : -1.0);
}

void F_BufferGetAlignment(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const IBuffer* buffer = QuietBuffer(args);
    SetReal(result, buffer != nullptr ? double(buffer->alignment) : -1.0);
}

// ================================================= values and position

void F_BufferWrite(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, -1.0);
    IBuffer* buffer = CheckedBuffer(args, 0);
    // The value goes in by address with its own kind, and the type argument travels separately.
    // Whatever Write returns replaces the -1.
    if (buffer != nullptr) SetReal(result, buffer->Write(ZQGetInt32(args, 1), &args[2]));
}

void F_BufferRead(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // This 0 is the answer for a bad index; with a good one, Read overwrites it.
    SetReal(result, 0.0);
    IBuffer* buffer = CheckedBuffer(args, 0);
    if (buffer == nullptr) return;
    // Read leaves the real -3 when the value lies outside the buffer.
    if (buffer->Read(ZQGetInt32(args, 1), result) != 0 && result->Kind() == KIND_NUMBER && result->real == -3.0) {
        // Reached only when Read returned nonzero and also left the number -3. The status matters
        // because -3 can be a genuine stored value: read with status 0, it is passed on to the
        // script. The kind is tested before the payload is looked at as a real.
        Error_Fatal("Attempting to read from outside the buffer, returning 0");
        SetReal(result, 0.0);
    }
}

void F_BufferPeek(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    IBuffer* buffer = CheckedBuffer(args, 0);
    // There is no translation of an outside read as in buffer_read: what Peek leaves in result is
    // what the script gets.
    if (buffer != nullptr) buffer->Peek(ZQGetInt32(args, 1), ZQGetInt32(args, 2), result);
}

void F_BufferPoke(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    IBuffer* buffer = CheckedBuffer(args, 0);
    if (buffer != nullptr) buffer->Poke(ZQGetInt32(args, 1), ZQGetInt32(args, 2), &args[3]);
}

void F_BufferSeek(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, -1.0);
    IBuffer* buffer = CheckedBuffer(args, 0);
    if (buffer != nullptr) SetReal(result, buffer->Seek(ZQGetInt32(args, 1), ZQGetInt32(args, 2)));
}

void F_BufferTell(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, -1.0);
    const IBuffer* buffer = CheckedBuffer(args, 0);
    if (buffer != nullptr) SetReal(result, buffer->position);
}

void F_BufferGetSize(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, -1.0);
    const IBuffer* buffer = CheckedBuffer(args, 0);
    if (buffer != nullptr) SetReal(result, buffer->size);
}

// A size outside int32 cannot be had, so it changes nothing.
void F_BufferResize(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    IBuffer* buffer = CheckedBuffer(args, 0);
    const int64_t size = ZQGetInt64(args, 1);
    // The range test only makes the cast exact. Zero and negative sizes still reach Resize, which
    // has to deal with them.
    if (buffer != nullptr && size >= INT32_MIN && size <= INT32_MAX) buffer->Resize(int32_t(size));
}

void F_BufferSizeOf(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // Works on a value type and not on a buffer, so no index is looked up and nothing is reported
    // here.
    SetReal(result, Buffer_SizeOfType(ZQGetInt32(args, 0)));
}

// Not an owned pointer: the buffer keeps its block.
void F_BufferGetAddress(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const IBuffer* buffer = CheckedBuffer(args, 0);
    // On a bad index result stays as the caller handed it over; it is reset only once there is an
    // address to store.
    if (buffer == nullptr) return;
    *result = ScriptValue();
    // This is the buffer's current block, so the address is good only for as long as the buffer
    // keeps that block. Code that frees or replaces the block leaves the script with a stale
    // pointer.
    result->ptr = buffer->data;
    result->kind = KIND_PTR;
}

// ======================================================= files and text

void F_BufferSave(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // The answer is 0 whether or not the file was written, since the return of Save is not looked
    // at.
    SetReal(result, 0.0);
    IBuffer* buffer = CheckedBuffer(args, 0);
    if (buffer != nullptr) buffer->Save(ZQGetString(args, 1), 0, -1);
}

void F_BufferSaveExt(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    IBuffer* buffer = CheckedBuffer(args, 0);
    if (buffer != nullptr) buffer->Save(ZQGetString(args, 1), ZQGetInt32(args, 2), ZQGetInt32(args, 3));
}

// A new grow buffer that `fill` loads; its slot index as the result, or the
// fatal "Cannot load buffer file %s" naming `source` when nothing came of
// it.
template <typename Fill>
void LoadIntoNewBuffer(ScriptValue* result, const char* source, Fill fill)
{
    // Stays as the answer when filling or storing fails.
    SetReal(result, -1.0);
    auto* buffer = new Buffer_Standard();
    int32_t index = -1;
    // Filling comes before storing, so a buffer whose load failed never takes a slot and is simply
    // deleted. Until Buffer_Store is called this function owns the buffer.
    if (buffer != nullptr && fill(buffer))
        index = Buffer_Store(buffer);
    else
        delete buffer;
    // A failed fill and a table that gave no slot both end here. The null test on source is needed
    // because printing a null string with %s is undefined.
    if (index < 0) {
        Error_Fatal("Cannot load buffer file %s", source != nullptr ? source : "");
        return;
    }
    SetReal(result, index);
}

void F_BufferLoad(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* name = ZQGetString(args, 0);
    // The lambda captures only the pointer. That is enough because the fill runs before
    // LoadIntoNewBuffer returns, while the argument's string is still in use.
    LoadIntoNewBuffer(result, name, [name](IBuffer* buffer) { return buffer->Load(name, 0, -1, 0); });
}

void F_BufferLoadExt(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    IBuffer* buffer = CheckedBuffer(args, 0);
    // Loads into a buffer that exists already, so no slot is taken. The third argument goes in the
    // last place of Load, where buffer_load passes 0.
    if (buffer != nullptr) buffer->Load(ZQGetString(args, 1), 0, -1, ZQGetInt32(args, 2));
}

void F_BufferLoadPartial(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    IBuffer* buffer = CheckedBuffer(args, 0);
    if (buffer != nullptr)
        buffer->Load(ZQGetString(args, 1), ZQGetInt32(args, 2), ZQGetInt32(args, 3), ZQGetInt32(args, 4));
}

void F_BufferBase64Encode(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    IBuffer* buffer = CheckedBuffer(args, 0);
    if (buffer != nullptr) buffer->Base64Encode(result, ZQGetInt32(args, 1), ZQGetInt32(args, 2));
}

void F_BufferBase64Decode(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* text = ZQGetString(args, 0);
    // The encoded text doubles as the source name, so when decoding fails the message "Cannot load
    // buffer file" is followed by that text and not by a file name.
    LoadIntoNewBuffer(result, text, [text](IBuffer* buffer) { return buffer->Base64Decode(text, 0, -1); });
}

void F_BufferBase64DecodeExt(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    IBuffer* buffer = CheckedBuffer(args, 0);
    // Decodes into an existing buffer, where buffer_base64_decode makes a new one. The third
    // argument takes the place that the other form fixes at 0.
    if (buffer != nullptr) buffer->Base64Decode(ZQGetString(args, 1), ZQGetInt32(args, 2), -1);
}

void F_BufferMD5(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    IBuffer* buffer = CheckedBuffer(args, 0);
    if (buffer != nullptr) buffer->MD5(result, ZQGetInt32(args, 1), ZQGetInt32(args, 2));
}

void F_BufferSHA1(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    IBuffer* buffer = CheckedBuffer(args, 0);
    if (buffer != nullptr) buffer->SHA1(result, ZQGetInt32(args, 1), ZQGetInt32(args, 2));
}

// ============================================================== ranges

void F_BufferCopy(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, 0.0);
    IBuffer* source = CheckedBuffer(args, 0, "Source ");
    if (source == nullptr) return;
    // Looked up only after the source is known to be good, so a call with two bad indices reports
    // the source alone.
    IBuffer* destination = CheckedBuffer(args, 3, "Destination ");
    if (destination == nullptr) return;
    // Compares the objects found, before any byte has moved, so a refused copy leaves the buffer
    // as it was.
    if (source == destination) {
        Error_Fatal("Source and Destination buffers can't be the same");
        return;
    }
    source->Copy(ZQGetInt32(args, 1), ZQGetInt32(args, 2), destination, ZQGetInt32(args, 4));
}

// One value at every aligned slot, the alignment padding zeroed.
void F_BufferFill(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    IBuffer* buffer = CheckedBuffer(args, 0);
    if (buffer == nullptr) return;
    // The arguments do not go in script order: the fifth is passed second, ahead of the third and
    // of the value to store.
    buffer->Fill(ZQGetInt32(args, 1), ZQGetInt32(args, 4), ZQGetInt32(args, 2), &args[3], -1, true);
}

// The buffer and surface of a surface transfer, or null after the report.
IBuffer* SurfaceTransferBuffer(const ScriptValue* args, int32_t* surface)
{
    // The buffer is checked before the surface, so only the first problem is reported. The surface
    // id is written out before its existence is tested; callers must use it only when the returned
    // buffer is not null.
    IBuffer* buffer = CheckedBuffer(args, 0);
    if (buffer == nullptr) return nullptr;
    *surface = ZQGetInt32(args, 1);
    if (Surface_Exists(*surface)) return buffer;
    Error_Fatal("surface does not exist %d", *surface);
    return nullptr;
}

void F_BufferGetSurface(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    int32_t surface = -1;
    IBuffer* buffer = SurfaceTransferBuffer(args, &surface);
    if (buffer != nullptr) buffer->GetSurface(surface, ZQGetInt32(args, 2), ZQGetInt32(args, 3), ZQGetInt32(args, 4));
}

void F_BufferSetSurface(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    int32_t surface = -1;
    IBuffer* buffer = SurfaceTransferBuffer(args, &surface);
    if (buffer != nullptr) buffer->SetSurface(surface, ZQGetInt32(args, 3), ZQGetInt32(args, 4));
}

// ========================================================= compression

// A compression's block becomes a new fixed buffer that owns it; its index
// as the result. The block is freed when nothing takes it.
void AdoptBlock(ScriptValue* result, uint8_t* block, int32_t length)
{
    // A block with a length of 0 is not worth a slot and counts as a failure, like a null one.
    const int32_t index = block != nullptr && length > 0 ? Buffer_CreateFromMemory(block, length, true) : -1;
    if (index < 0) {
        // Ownership comes back here when no buffer was made, so Buffer_CreateFromMemory must not
        // have freed the block itself on failure. The result is not touched, which is why both
        // callers store -1 first.
        MemoryManager_Free(block);
        return;
    }
    SetReal(result, index);
}

void F_BufferCompress(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, -1.0);
    IBuffer* buffer = FindBuffer(IndexArgument(args, 0));
    // Uses FindBuffer and its own message because CheckedBuffer would make the bad index fatal.
    if (buffer == nullptr) {
        Error_ShowRuntime("Error in buffer_compress(): Illegal Buffer Index", false);
        return;
    }
    // Starting from 0 means that a call which leaves the length alone is treated as a failure by
    // AdoptBlock.
    int32_t length = 0;
    uint8_t* block = buffer->Compress(ZQGetInt32(args, 1), ZQGetInt32(args, 2), &length);
    AdoptBlock(result, block, length);
}

void F_BufferDecompress(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, -1.0);
    IBuffer* buffer = FindBuffer(IndexArgument(args, 0));
    if (buffer == nullptr) {
        Error_ShowRuntime("Error in buffer_decompress(): Illegal Buffer Index", false);
        return;
    }
    int32_t length = 0;
    uint8_t* block = buffer->Decompress(&length);
    AdoptBlock(result, block, length);
}

// ================================================ vertex-buffer copies

// Reports of the vertex-buffer copies go on without ending the game.
void ReportVertexCopy(const char* builtin, const char* problem)
{
    // The joined text lives in a local string so that the pointer stays good during the call. A
    // report reads like "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index".
    const std::string message = std::string(builtin) + ": " + problem;
    Error_ShowRuntime(message.c_str(), false);
}

// What a copy reports: its name, and the wording of its two forms (create
// or copy).
struct SVertexCopy {
    // Put in front of each report made through this entry.
    const char* builtin;
    // Used when the id finds no vertex buffer.
    const char* missing;
    const char* frozen;
    // Covers both a vertex count of 0 and a contents format of -1.
    const char* empty;
};

constexpr SVertexCopy kCreateFromVertexBuffer = {
    "buffer_create_from_vertex_buffer", "Specified vertex buffer doesn't exist.",
    "Can't create buffer from frozen vertex buffer.", "Can't create buffer from empty vertex buffer."};
// Differs from the entry above in its name only, so a report from the shared checks tells the
// script which create form it called.
constexpr SVertexCopy kCreateFromVertexBufferExt = {
    "buffer_create_from_vertex_buffer_ext", "Specified vertex buffer doesn't exist.",
    "Can't create buffer from frozen vertex buffer.", "Can't create buffer from empty vertex buffer."};
constexpr SVertexCopy kCopyFromVertexBuffer = {"buffer_copy_from_vertex_buffer", "Illegal Vertex Buffer Index",
                                               "Can't copy from frozen vertex buffer.",
                                               "Can't copy from empty vertex buffer."};

// Both create forms fail with this text under the shorter name.
constexpr const char* kVertexCreateFailed = "Error occurred created buffer";

// The vertex buffer of a copy once it exists, is not frozen and holds
// finished vertices; null after the report.
const VertexBuffer* CopyableVertexBuffer(const SVertexCopy& copy, int32_t id)
{
    const VertexBuffer* vertices = VertexBuffer_Get(id);
    // The null test must stay first, since the later ones read through the pointer. A buffer that
    // is both frozen and empty is reported as frozen.
    const char* problem = vertices == nullptr                                               ? copy.missing
                          : vertices->frozen != 0                                           ? copy.frozen
                          : vertices->vertexCount == 0 || vertices->contentsFormat == -1 ? copy.empty
                                                                                            : nullptr;
    if (problem == nullptr) return vertices;
    ReportVertexCopy(copy.builtin, problem);
    return nullptr;
}

// The vertices a copy takes: count from start, cut to the vertices there
// are.
struct SVertexRange {
    // Offset from the start of the vertex buffer's data, a multiple of the vertex size.
    int64_t firstByte;
    // Can be 0 when the start lies beyond the vertices the block holds.
    int64_t bytes;
};

// count vertices from first in the contents format, cut to the whole
// vertices the block holds: a buffer begun again in a narrower format
// counts vertices of that one, which the contents format can make reach
// past the block.
SVertexRange WithinBlock(const VertexBuffer* vertices, int64_t size, int64_t first, int64_t count)
{
    // With a capacity of 240 and a size of 24 the block holds 10 vertices. Count 5 from first 8 is
    // cut to 2, giving firstByte 192 and bytes 48; from first 12 nothing is taken. A size of 0
    // makes held 0 and avoids the division.
    const int64_t held = size > 0 ? int64_t(vertices->capacity) / size : 0;
    const int64_t taken = first >= held ? 0 : count < held - first ? count : held - first;
    return SVertexRange{first * size, taken * size};
}

// The range of count vertices from start, or false after the report.
bool VertexRange(const SVertexCopy& copy, const VertexBuffer* vertices, int64_t start, int64_t count,
                 SVertexRange* range)
{
    const VertexFormat* format = VertexFormat_Find(vertices->contentsFormat);
    // The first problem that applies is the one reported: count, then start, then format. Once
    // these pass, count is at least 1, start names a counted vertex and format can be read.
    const char* problem = count <= 0                                   ? "Specified number of verts invalid."
                          : start < 0 || start >= vertices->vertexCount ? "Specified start vertex out of range."
                          : format == nullptr                            ? "vertex format is invalid."
                                                                         : nullptr;
    if (problem != nullptr) {
        ReportVertexCopy(copy.builtin, problem);
        return false;
    }
    // With 10 vertices, start 7 and count 5 this gives 3. Comparing with the difference avoids
    // start + count, which could overflow for a huge count from the script.
    const int64_t taken = count < vertices->vertexCount - start ? count : vertices->vertexCount - start;
    *range = WithinBlock(vertices, format->byteSize, start, taken);
    // True does not promise any bytes: the cut to the block may have left the range with none.
    return true;
}

// A new buffer of the kind and alignment holding the range's bytes; its
// index as the result. Vertex bytes are little-endian like the buffer's
// values, so they go in unchanged.
void CreateFromVertices(ScriptValue* result, const VertexBuffer* vertices, const SVertexRange& range, int64_t kind,
                        int32_t alignment)
{
    // Tested in 64 bits, as in buffer_create, so that a large number cannot turn into a known kind
    // when narrowed.
    const uint32_t type = kind >= 0 && kind <= BUFFER_VBUFFER ? uint32_t(kind) : UINT32_MAX;
    // More bytes than an int32 size can express go the same way as a failed creation, with index
    // -1.
    const int32_t index =
        range.bytes <= INT32_MAX ? Buffer_CreateOfType(int32_t(range.bytes), type, alignment) : -1;
    // Relies on the table answering null for -1, so one test covers both an oversized range and a
    // failed creation.
    IBuffer* buffer = Buffer_GetByIndex(index);
    if (buffer == nullptr) {
        ReportVertexCopy(kCreateFromVertexBuffer.builtin, kVertexCreateFailed);
        return;
    }
    // The new buffer was asked for with exactly this many bytes and is written from offset 0, so
    // the grow and wrap flags are both false.
    Buffer_CopyMemoryToBuffer(buffer, vertices->data + range.firstByte, int32_t(range.bytes), 0, -1, 0, false, false,
                              false);
    SetReal(result, index);
}

// Applies the same limits as buffer_create, but the report does not end the game.
bool CheckVertexAlignment(const SVertexCopy& copy, int64_t alignment)
{
    if (IsLegalAlignment(alignment)) return true;
    ReportVertexCopy(copy.builtin, "Illegal alignment size");
    return false;
}

void F_BufferCreateFromVertexBuffer(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, -1.0);
    const VertexBuffer* vertices = CopyableVertexBuffer(kCreateFromVertexBuffer, ZQGetInt32(args, 0));
    const int64_t alignment = ZQGetInt64(args, 2);
    // A missing vertex buffer has been reported already; testing it first keeps the alignment from
    // adding a second report.
    if (vertices == nullptr || !CheckVertexAlignment(kCreateFromVertexBuffer, alignment)) return;
    const VertexFormat* format = VertexFormat_Find(vertices->contentsFormat);
    if (format == nullptr) {
        ReportVertexCopy(kCreateFromVertexBuffer.builtin, kVertexCreateFailed);
        return;
    }
    // Taking every counted vertex can still need the cut. If 30 vertices are counted in a 12-byte
    // format, the contents format has 24 bytes and the block 360, only 15 vertices are held and
    // 360 bytes are taken, not 720.
    const SVertexRange all = WithinBlock(vertices, format->byteSize, 0, vertices->vertexCount);
    CreateFromVertices(result, vertices, all, ZQGetInt64(args, 1), int32_t(alignment));
}

void F_BufferCreateFromVertexBufferExt(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, -1.0);
    const VertexBuffer* vertices = CopyableVertexBuffer(kCreateFromVertexBufferExt, ZQGetInt32(args, 0));
    const int64_t alignment = ZQGetInt64(args, 2);
    if (vertices == nullptr || !CheckVertexAlignment(kCreateFromVertexBufferExt, alignment)) return;
    SVertexRange range{};
    // Start and count are read in 64 bits so that VertexRange judges the script's real numbers. It
    // also checks the format, which the shorter form does for itself.
    if (!VertexRange(kCreateFromVertexBufferExt, vertices, ZQGetInt64(args, 3), ZQGetInt64(args, 4), &range)) return;
    CreateFromVertices(result, vertices, range, ZQGetInt64(args, 1), int32_t(alignment));
}

// The destination grows when it is a grow buffer or empty, and wraps when
// it is a wrap buffer.
void F_BufferCopyFromVertexBuffer(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const VertexBuffer* vertices = CopyableVertexBuffer(kCopyFromVertexBuffer, ZQGetInt32(args, 0));
    SVertexRange range{};
    // The null test guards VertexRange, which reads through the pointer at once.
    if (vertices == nullptr ||
        !VertexRange(kCopyFromVertexBuffer, vertices, ZQGetInt64(args, 1), ZQGetInt64(args, 2), &range))
        return;
    // Looked up last, so a problem with the vertices is reported ahead of a bad destination.
    IBuffer* destination = FindBuffer(IndexArgument(args, 3));
    if (destination == nullptr) {
        ReportVertexCopy(kCopyFromVertexBuffer.builtin, "Illegal Destination Buffer Index");
        return;
    }
    // The copy takes an int32 length, so a larger range copies nothing and the destination stays
    // as it is.
    if (range.bytes > INT32_MAX) return;
    // The fifth argument is the offset in the destination. An empty wrap buffer gets both flags,
    // grow for its size of 0 and wrap for its type.
    Buffer_CopyMemoryToBuffer(destination, vertices->data + range.firstByte, int32_t(range.bytes), 0, -1,
                              ZQGetInt32(args, 4), destination->type == BUFFER_GROW || destination->size == 0,
                              destination->type == BUFFER_WRAP, false);
}

// ======================================================== registration

struct SBufferBuiltin {
    const char* name;
    TBuiltinFunction function;
    // The handlers above index args without looking at the count they are given, so this must be
    // at least one more than the highest index read: F_BufferFill reads args[4] and needs 5.
    int32_t argumentCount;
};

constexpr SBufferBuiltin kBufferBuiltins[] = {
    {"buffer_create", F_BufferCreate, 3},
    {"buffer_delete", F_BufferDelete, 1},
    {"buffer_write", F_BufferWrite, 3},
    {"buffer_read", F_BufferRead, 2},
    {"buffer_poke", F_BufferPoke, 4},
    {"buffer_peek", F_BufferPeek, 3},
    {"buffer_seek", F_BufferSeek, 3},
    {"buffer_save", F_BufferSave, 2},
    {"buffer_save_ext", F_BufferSaveExt, 4},
    {"buffer_load", F_BufferLoad, 1},
    {"buffer_load_ext", F_BufferLoadExt, 3},
    {"buffer_load_partial", F_BufferLoadPartial, 5},
    {"buffer_save_async", F_BufferSaveAsync, 4},
    {"buffer_load_async", F_BufferLoadAsync, 4},
    {"buffer_async_group_begin", F_BufferAsyncGroupBegin, 1},
    {"buffer_async_group_end", F_BufferAsyncGroupEnd, 0},
    {"buffer_async_group_option", F_BufferAsyncGroupOption, 2},
    {"buffer_copy", F_BufferCopy, 5},
    {"buffer_exists", F_BufferExists, 1},
    {"buffer_get_type", F_BufferGetType, 1},
    {"buffer_get_alignment", F_BufferGetAlignment, 1},
    {"buffer_fill", F_BufferFill, 5},
    {"buffer_get_size", F_BufferGetSize, 1},
    {"buffer_tell", F_BufferTell, 1},
    {"buffer_resize", F_BufferResize, 2},
    {"buffer_md5", F_BufferMD5, 3},
    {"buffer_sha1", F_BufferSHA1, 3},
    {"buffer_base64_encode", F_BufferBase64Encode, 3},
    {"buffer_base64_decode", F_BufferBase64Decode, 1},
    {"buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3},
    {"buffer_sizeof", F_BufferSizeOf, 1},
    {"buffer_get_address", F_BufferGetAddress, 1},
    {"buffer_get_surface", F_BufferGetSurface, 5},
    {"buffer_set_surface", F_BufferSetSurface, 5},
    {"buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3},
    {"buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5},
    {"buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5},
    {"buffer_compress", F_BufferCompress, 3},
    {"buffer_decompress", F_BufferDecompress, 1},
};
// Worked out at compile time from the table above, so a new built-in needs only its own row there.
// At namespace scope the rows live as long as the program.
constexpr auto kBufferRows = Code_Function_RowsOf(kBufferBuiltins, false);

}  // namespace

// The order matters: the handlers look buffers up in the table, so it is set up before scripts can
// be given a way to call them.
void Buffer_InitFunctions()
{
    Buffer_InitTable();
    Code_Function_AddRows(kBufferRows);
}
