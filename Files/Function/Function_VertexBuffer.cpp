/*
 * Gives scripts the vertex_* built-ins, which check their arguments and pass the work to the
 * vertex buffer, format and batch code. A buffer is created, begun with a format, filled element
 * by element, ended, and then submitted or frozen. The steps share the buffer's own state:
 * buildingFormat, writtenMask, contentsFormat and frozen decide which of them may come next. The
 * writers, submit and freeze exist in a checked and an unchecked form, which
 * VertexBuffer_SelectWriters exchanges by name.
 */
#include "Function/Function_VertexBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Base/ScriptValue.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/VertexFormat.h"

namespace {

// Reports of this module end the game (fatal flag) unless the game says
// otherwise through the error dialog.
void Report(const char* message)
{
    // The call can come back, so callers still return or leave a failure result after it.
    Error_ShowRuntime(message, true);
}

// Joins the built-in's name and the problem. The temporary string lives until the inner call has
// returned, so the pointer stays valid for the report.
void Report(const char* builtin, const char* problem)
{
    Report((std::string(builtin) + ": " + problem).c_str());
}

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// A buffer that exists and is not frozen, the one every builder step needs.
VertexBuffer* WritableBuffer(const ScriptValue* args)
{
    // A missing buffer and a frozen one both give null, so a caller's single "illegal buffer"
    // message covers the two cases.
    VertexBuffer* buffer = VertexBuffer_Get(ZQGetInt32(args, 0));
    return buffer != nullptr && buffer->frozen == 0 ? buffer : nullptr;
}

// The texture of a texture id or handle; null (draw untextured) for -1 and
// for anything that names no texture.
GLTexture* TextureArgument(const ScriptValue* args, int32_t index)
{
    // Ids and handles are both resolved to a plain texture id first, so the lookup below handles
    // one kind of value.
    STextureHandle resolved;
    if (!Texture_ResolveHandle(ZQGetPtrOrInt(args, index), &resolved)) return nullptr;
    return Texture_GetGLTexture(resolved.id);
}

// ============================================================ element values
// Each writer turns its arguments after the buffer into the element's
// bytes; `out` has room for the widest element (16 bytes).

template <int32_t Count>
void EncodeFloats(const ScriptValue* args, uint8_t* out)
{
    // Values start at argument 1, after the buffer. Four floats fill the 16 bytes exactly, so
    // Count must not go above 4. The copy is by memcpy because a byte pointer need not be aligned
    // for a float.
    for (int32_t i = 0; i < Count; ++i) {
        const float value = ZQGetFloat(args, 1 + i);
        std::memcpy(out + 4 * i, &value, 4);
    }
}

// alpha x 255, truncated, within 0..255 (NaN gives 0).
uint32_t AlphaByte(double alpha)
{
    // An alpha of 0.5 gives 127.5 and so 127; 2 gives 510 and so 255; -1 gives 0. The limits are
    // applied before the conversion because converting a double outside the range of uint32_t is
    // undefined. NaN fails both comparisons and ends at 0.
    const double scaled = std::trunc(alpha * 255.0);
    return scaled >= 255.0 ? 255u : scaled > 0.0 ? uint32_t(scaled) : 0u;
}

// Copies the word in the machine's byte order; the R, G, B, A order that the callers aim for comes
// from a little-endian machine, where the lowest byte is stored first.
void StoreWord(uint8_t* out, uint32_t word)
{
    std::memcpy(out, &word, 4);
}

// Colour 0xBBGGRR and alpha: bytes R, G, B, A in memory.
void EncodeColour(const ScriptValue* args, uint8_t* out)
{
    // The mask clears the top byte, so stray high bits in the colour cannot mix with the alpha
    // placed there. Red, 0x0000FF, with alpha 1 gives 0xFF0000FF, stored as FF 00 00 FF.
    const uint32_t colour = uint32_t(ZQGetInt64(args, 1)) & 0xFFFFFFu;
    StoreWord(out, AlphaByte(ZQGetReal(args, 2)) << 24 | colour);
}

// 0xAARRGGBB with red and blue exchanged: the same R, G, B, A bytes.
void EncodeARGB(const ScriptValue* args, uint8_t* out)
{
    // Read as 64 bits because an opaque colour such as 0xFF112233 is too large for a signed 32-bit
    // integer.
    const uint32_t argb = uint32_t(ZQGetInt64(args, 1));
    // Alpha and green stay in place while the other two bytes trade places: 0xFF112233 gives
    // 0xFF002200, 0x11 and 0x330000, together 0xFF332211, stored as 11 22 33 FF.
    StoreWord(out, (argb & 0xFF00FF00u) | (argb >> 16 & 0xFFu) | (argb & 0xFFu) << 16);
}

// Keeps the low 8 bits of each value, without clamping: 256 becomes 0 and -1 becomes 255.
void EncodeUByte4(const ScriptValue* args, uint8_t* out)
{
    for (int32_t i = 0; i < 4; ++i) out[i] = uint8_t(uint64_t(ZQGetInt64(args, 1 + i)));
}

// Describes one writer built-in. The checked and unchecked functions take it as a template
// argument, so its values are constants inside them.
struct SWriter {
    const char* name;
    int32_t argumentCount;  // the buffer and the values
    int32_t type;           // EVertexType
    int32_t usage;          // EVertexUsage; 0 any
    // Must fill as many bytes as the type takes and never more than 16, the size of the array both
    // callers pass.
    void (*encode)(const ScriptValue* args, uint8_t* out);
};

// The usage tells apart writers whose bytes look alike: vertex_position and vertex_texcoord both
// encode two floats, and only their usage says which element of the format is meant. These objects
// need static storage, as at namespace scope, to serve as reference template arguments.
constexpr SWriter kPosition = {"vertex_position", 3, VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION, EncodeFloats<2>};
constexpr SWriter kPosition3D = {"vertex_position_3d", 4, VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION,
                                 EncodeFloats<3>};
// Has the same type and usage as kARGB, so either built-in can fill a format's colour element.
constexpr SWriter kColour = {"vertex_colour", 3, VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR, EncodeColour};
constexpr SWriter kARGB = {"vertex_argb", 2, VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR, EncodeARGB};
constexpr SWriter kTexcoord = {"vertex_texcoord", 3, VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD, EncodeFloats<2>};
constexpr SWriter kNormal = {"vertex_normal", 4, VERTEX_TYPE_FLOAT3, VERTEX_USAGE_NORMAL, EncodeFloats<3>};
// With usage 0 the checked write matches on the type alone, so these five suit elements of any
// usage.
constexpr SWriter kFloat1 = {"vertex_float1", 2, VERTEX_TYPE_FLOAT1, 0, EncodeFloats<1>};
constexpr SWriter kFloat2 = {"vertex_float2", 3, VERTEX_TYPE_FLOAT2, 0, EncodeFloats<2>};
constexpr SWriter kFloat3 = {"vertex_float3", 4, VERTEX_TYPE_FLOAT3, 0, EncodeFloats<3>};
constexpr SWriter kFloat4 = {"vertex_float4", 5, VERTEX_TYPE_FLOAT4, 0, EncodeFloats<4>};
constexpr SWriter kUByte4 = {"vertex_ubyte4", 5, VERTEX_TYPE_UBYTE4, 0, EncodeUByte4};

// ============================================================ checked writers

[[gnu::cold]] void ReportWrite(EVertexWrite outcome)
{
    // Indexed by the outcome, so the order must follow EVertexWrite and a new outcome needs its
    // text at the same place. The null entry is not reported, because the caller leaves out
    // VERTEX_WRITE_DONE.
    static const char* const kTexts[] = {
        nullptr,
        "VERTEX BUILDER: vertex format invalid\n\n",
        "VERTEX BUILDER: Vertex format does not contain selected type.\n\n",
        "VERTEX BUILDER: element already written, must write the whole vertex first\n\n",
        "VERTEX BUILDER: vertex buffer could not grow",
    };
    Report(kTexts[outcome]);
}

template <const SWriter& Writer>
void F_WriteChecked(ScriptValue*, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    // The count must match exactly, and is tested before any argument is read.
    if (argumentCount != Writer.argumentCount) {
        Report("VERTEX BUILDER: Illegal argument count");
        return;
    }
    // Made before the first argument is read, so that it covers the conversions of the buffer id
    // and of the values.
    const CArgumentWatch watch;
    VertexBuffer* buffer = WritableBuffer(args);
    if (buffer == nullptr) {
        Report("VERTEX BUILDER: Illegal vertex buffer specified.");
        return;
    }
    // A buildingFormat of -1 means no vertex is being built, so there is no format to place the
    // element by.
    if (buffer->buildingFormat == -1) {
        Report("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
        return;
    }
    uint8_t bytes[16];
    Writer.encode(args, bytes);
    // The values were encoded into a local array, so a rejected argument leaves the buffer and its
    // current vertex untouched.
    if (watch.Rejected()) return;
    const EVertexWrite outcome = VertexBuffer_WriteChecked(buffer, Writer.type, Writer.usage, bytes);
    if (outcome != VERTEX_WRITE_DONE) ReportWrite(outcome);
}

// Release mode: no report, no search; only what keeps the bytes inside the
// block is checked (Buffer_Vertex.h).
template <const SWriter& Writer>
void F_WriteUnchecked(ScriptValue*, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    // Extra arguments are ignored here, but too few still stop the write, since the encoder reads
    // up to the writer's full count.
    if (argumentCount < Writer.argumentCount) return;
    uint8_t bytes[16];
    Writer.encode(args, bytes);
    // Only the byte size is passed on, not the type or usage, so the callee cannot tell a position
    // from a texture coordinate. Writing the elements in the format's order is left to the game.
    VertexBuffer_WriteUnchecked(ZQGetInt32(args, 0), bytes, uint32_t(VertexFormat_TypeSize(Writer.type)));
}

// ============================================================ create and delete

void F_CreateBuffer(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue*)
{
    SetReal(result, -1.0);
    if (argumentCount != 0) {
        Report("vertex_create_buffer: Illegal argument count");
        return;
    }
    const int32_t id = VertexBuffer_Create(kVertexBufferDefaultCapacity);
    // After a failed creation the negative id still becomes the result, so a script can test for a
    // value below 0.
    if (id < 0) Report("vertex_create_buffer: could not create vertex buffer");
    SetReal(result, id);
}

// Sizes below 256 (negative ones too) give 256; one past the byte limit
// cannot be had.
void F_CreateBufferExt(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    SetReal(result, -1.0);
    if (!ZQArgumentsGiven(argumentCount, 1)) return;
    // Kept as a double until the limits are tested, so a huge size is refused and not cut down by
    // a conversion first.
    const double size = ZQGetReal(args, 0);
    // Written as a negated comparison, so NaN counts as possible; it then fails the test on the
    // next line and gets the minimum. A size of 100 gives 256, and 1000.7 gives 1000.
    const bool possible = !(size > double(kVertexBufferMaxBytes));
    const uint64_t capacity = size > kVertexBufferMinimumCapacity ? uint64_t(size) : kVertexBufferMinimumCapacity;
    const int32_t id = possible ? VertexBuffer_Create(capacity) : -1;
    if (id < 0) Report("vertex_create_buffer_ext: could not create vertex buffer");
    SetReal(result, id);
}

// The result is -1 whether or not a buffer was deleted; failure shows only in the report.
void F_DeleteBuffer(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    SetReal(result, -1.0);
    if (argumentCount != 1) {
        Report("vertex_delete_buffer: Illegal argument count");
        return;
    }
    if (!VertexBuffer_Delete(ZQGetInt32(args, 0))) Report("vertex_delete_buffer: Invalid vertex buffer specified");
}

// ============================================================ begin and end

void F_Begin(ScriptValue*, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    if (!ZQArgumentsGiven(argumentCount, 2)) return;
    // Both arguments are looked up before either is tested; when both are wrong, the buffer is the
    // one reported.
    VertexBuffer* buffer = WritableBuffer(args);
    const VertexFormat* format = VertexFormat_Find(ZQGetInt32(args, 1));
    if (buffer == nullptr) {
        Error_Fatal("Illegal vertex buffer specified");
        return;
    }
    if (format == nullptr) {
        Error_Fatal("Illegal vertex format specified");
        return;
    }
    VertexBuffer_Begin(buffer, format->id, format->byteSize, format->elementCount);
}

void F_End(ScriptValue*, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    if (!ZQArgumentsGiven(argumentCount, 1)) return;
    VertexBuffer* buffer = WritableBuffer(args);
    if (buffer == nullptr) {
        Error_Fatal("Illegal vertex buffer specified.");
        return;
    }
    // A nonzero mask means the current vertex has some of its elements but not all. With a format
    // of position and colour, ending after vertex_position alone is refused, so the contents stay
    // whole vertices.
    if (buffer->writtenMask != 0) {
        Error_Fatal("Must finish writing vertex before end.");
        return;
    }
    VertexBuffer_End(buffer);
}

// ============================================================ drawing

void F_SubmitChecked(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    SetReal(result, -1.0);
    if (argumentCount != 3) {
        Report("vertex_submit: Illegal argument count");
        return;
    }
    // Uses the plain lookup and not WritableBuffer, because frozen buffers may be drawn too.
    VertexBuffer* buffer = VertexBuffer_Get(ZQGetInt32(args, 0));
    const int32_t kind = ZQGetInt32(args, 1);
    // The first problem found is reported, and the order matters: the null test must come before
    // the tests that read the buffer. Kind 6 is accepted only while the buffer is not frozen. The
    // format is looked up only for an unfrozen buffer, so a frozen one is not refused when its
    // format can no longer be found.
    const char* problem =
        buffer == nullptr                                                   ? "Illegal vertex buffer specified."
        : buffer->contentsFormat == -1                                      ? "Must finish with vertex_end() before submitting."
        : kind < BATCH_KIND_POINTLIST || kind > (buffer->frozen != 0 ? 5 : 6) ? "Primitive type error."
        : buffer->frozen == 0 && VertexFormat_Find(buffer->contentsFormat) == nullptr ? "vertex format invalid"
                                                                                      : nullptr;
    if (problem != nullptr) {
        Report("vertex_submit", problem);
        return;
    }
    VertexBuffer_Submit(buffer, kind, TextureArgument(args, 2));
}

void F_SubmitUnchecked(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    SetReal(result, -1.0);
    // Three arguments are read below, so this test remains even in the unchecked form.
    if (argumentCount < 3) return;
    VertexBuffer_SubmitUnchecked(ZQGetInt32(args, 0), ZQGetInt32(args, 1), TextureArgument(args, 2));
}

void F_FreezeChecked(ScriptValue*, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    if (argumentCount != 1) {
        Report("vertex_freeze: Illegal argument count");
        return;
    }
    // A second freeze ends here with the illegal buffer report, since a frozen buffer is not
    // writable.
    VertexBuffer* buffer = WritableBuffer(args);
    if (buffer == nullptr) {
        Report("vertex_freeze: Illegal vertex buffer specified.");
        return;
    }
    if (buffer->buildingFormat != -1) {
        Report("vertex_freeze: must end the vertex builder first");
        return;
    }
    VertexBuffer_Freeze(buffer);
}

void F_FreezeUnchecked(ScriptValue*, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    if (argumentCount < 1) return;
    VertexBuffer* buffer = WritableBuffer(args);
    // Keeps the conditions of the checked form but passes over a failure in silence: a buffer that
    // is missing, frozen or still being built is left as it is.
    if (buffer != nullptr && buffer->buildingFormat == -1) VertexBuffer_Freeze(buffer);
}

// ============================================================ queries

void F_GetNumber(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    // The failure value is 0 here, not the -1 that most of these built-ins use, so a bad buffer
    // counts as having no vertices.
    SetReal(result, 0.0);
    if (argumentCount != 1) {
        Report("vertex_get_number: Illegal argument count");
        return;
    }
    const VertexBuffer* buffer = VertexBuffer_Get(ZQGetInt32(args, 0));
    if (buffer == nullptr) {
        Report("vertex_get_number: specified vertex buffer doesn't exists");
        return;
    }
    SetReal(result, buffer->vertexCount);
}

void F_GetBufferSize(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    SetReal(result, -1.0);
    if (!ZQArgumentsGiven(argumentCount, 1)) return;
    const VertexBuffer* buffer = VertexBuffer_Get(ZQGetInt32(args, 0));
    if (buffer == nullptr) {
        Error_Fatal("Vertex Buffer index is out of range");
        return;
    }
    // This is the room reserved for the buffer, not the part filled with vertices, so it can be
    // larger than the vertex data.
    SetReal(result, buffer->capacity);
}

// ============================================================ from binary buffers

// The binary buffer and format of both copies, or false after the report
// under the built-in's name.
bool CopySource(const char* builtin, int32_t argumentCount, int32_t wanted, const ScriptValue* args,
                IBuffer** source, const VertexFormat** format)
{
    // Must come before the two lookups, which read arguments 0 and 1.
    if (argumentCount != wanted) {
        Report(builtin, "Illegal argument count");
        return false;
    }
    *source = Buffer_GetByIndex(ZQGetInt32(args, 0));
    *format = VertexFormat_Find(ZQGetInt32(args, 1));
    const char* problem = *source == nullptr ? "specified buffer doesn't exists"
                          : *format == nullptr ? "specified vertex format doesn't exist"
                                               : nullptr;
    if (problem == nullptr) return true;
    Report(builtin, problem);
    return false;
}

// Expects the result to hold -1 already, because a failure only reports and leaves it alone.
void SetCreated(ScriptValue* result, const char* builtin, int32_t id)
{
    if (id < 0) {
        Report(builtin, "could not create vertex buffer");
        return;
    }
    SetReal(result, id);
}

// The binary buffer's used bytes, unchanged; a format of no bytes holds no
// vertices, so it cannot make a buffer.
void F_CreateFromBuffer(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    static const char* const kName = "vertex_create_buffer_from_buffer";
    SetReal(result, -1.0);
    IBuffer* source = nullptr;
    const VertexFormat* format = nullptr;
    if (!CopySource(kName, argumentCount, 2, args, &source, &format)) return;
    // Limits the used size to the range from 0 to the buffer's size: 300 used of 256 gives 256,
    // and a negative value gives 0, so the copy does not read past the data.
    const uint32_t used = uint32_t(std::max(0, std::min(source->usedSize, source->size)));
    SetCreated(result, kName,
               VertexBuffer_CreateFromBytes(source->data, used, kVertexBufferMinimumCapacity, format->id,
                                            format->byteSize));
}

// count vertices from the offset, wrapping round a wrapping buffer and
// stopping at the end of any other (the rest stays zero). The count and
// offset are game values: a negative count, a size past the byte limit or
// an offset outside the source cannot make a buffer.
void F_CreateFromBufferExt(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    static const char* const kName = "vertex_create_buffer_from_buffer_ext";
    SetReal(result, -1.0);
    IBuffer* source = nullptr;
    const VertexFormat* format = nullptr;
    if (!CopySource(kName, argumentCount, 4, args, &source, &format)) return;
    // Read as 64 bits so that large script values reach the checks below without wrapping.
    const int64_t offset = ZQGetInt64(args, 2), count = ZQGetInt64(args, 3);
    // The byte size is tested first because the last condition divides by it. Dividing the limit,
    // rather than multiplying the count, keeps a huge count from overflowing. An empty source is
    // refused as well, since no offset is below a size of 0.
    const bool usable = format->byteSize > 0 && count >= 0 && offset >= 0 && offset < source->size &&
                        count <= int64_t(kVertexBufferMaxBytes) / format->byteSize;
    int32_t id = -1;
    if (usable) {
        const uint32_t bytes = uint32_t(count * format->byteSize);
        // Makes the buffer with room for the vertices but no contents; the copy below fills it.
        // Three vertices of 20 bytes ask for 60.
        id = VertexBuffer_CreateFromBytes(nullptr, 0, bytes, format->id, format->byteSize);
        VertexBuffer* made = VertexBuffer_Get(id);
        // A count of 0 is allowed and gives an empty buffer, with nothing to copy.
        if (made != nullptr && bytes > 0)
            Buffer_CopyMemoryToMemory(made->data, int32_t(bytes), source->data, source->size, int32_t(offset),
                                      int32_t(bytes), 0, false, source->type == BUFFER_WRAP);
        // The buffer was created from zero bytes, so the write position and vertex count are set
        // here to cover what was copied in.
        if (made != nullptr) {
            made->writeOffset = bytes;
            made->vertexCount = uint32_t(count);
        }
    }
    SetCreated(result, kName, id);
}

// ============================================================ registration

struct SVertexBuiltin {
    const char* name;
    // The form that is registered at the start and that VertexBuffer_SelectWriters(true) puts
    // back.
    TBuiltinFunction checked;
    TBuiltinFunction unchecked;  // null: not exchanged by release mode
    int32_t argumentCount;
};

// Takes the name and argument count from the writer itself, so the registered count and the one
// F_WriteChecked tests cannot differ.
#define WRITER(writer) {writer.name, F_WriteChecked<writer>, F_WriteUnchecked<writer>, writer.argumentCount}

// vertex_color is a second name for kColour. Its row is written out because WRITER would give it
// the writer's own name.
constexpr SVertexBuiltin kVertexBuiltins[] = {
    {"vertex_create_buffer", F_CreateBuffer, nullptr, 0},
    {"vertex_create_buffer_ext", F_CreateBufferExt, nullptr, 1},
    {"vertex_delete_buffer", F_DeleteBuffer, nullptr, 1},
    {"vertex_begin", F_Begin, nullptr, 2},
    {"vertex_end", F_End, nullptr, 1},
    WRITER(kPosition),
    WRITER(kPosition3D),
    WRITER(kColour),
    {"vertex_color", F_WriteChecked<kColour>, F_WriteUnchecked<kColour>, 3},
    WRITER(kARGB),
    WRITER(kTexcoord),
    WRITER(kNormal),
    WRITER(kFloat1),
    WRITER(kFloat2),
    WRITER(kFloat3),
    WRITER(kFloat4),
    WRITER(kUByte4),
    {"vertex_submit", F_SubmitChecked, F_SubmitUnchecked, 3},
    {"vertex_freeze", F_FreezeChecked, F_FreezeUnchecked, 1},
    {"vertex_get_number", F_GetNumber, nullptr, 1},
    {"vertex_get_buffer_size", F_GetBufferSize, nullptr, 1},
    {"vertex_create_buffer_from_buffer", F_CreateFromBuffer, nullptr, 2},
    {"vertex_create_buffer_from_buffer_ext", F_CreateFromBufferExt, nullptr, 4},
};

// Built from the table above, so a built-in added there is registered without a second list to
// keep in step. The rows carry the checked forms.
constexpr auto kVertexRows = Code_Function_RowsMadeBy(kVertexBuiltins, [](const SVertexBuiltin& entry) {
    return SBuiltinRow{entry.name, entry.checked, entry.argumentCount, false};
});

#undef WRITER

}  // namespace

void InitVertexBufferFunctions()
{
    Code_Function_AddRows(kVertexRows);
}

void VertexBuffer_SelectWriters(bool checked)
{
    // The exchange goes by name, so vertex_colour and vertex_color are each switched through their
    // own row. Rows without an unchecked form are skipped. The table holds both forms, so the
    // switch can be made in either direction and repeated.
    for (const SVertexBuiltin& entry : kVertexBuiltins)
        if (entry.unchecked != nullptr) Code_Function_Replace(entry.name, checked ? entry.checked : entry.unchecked);
}
