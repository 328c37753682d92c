/*
 * Keeps 3D models as lists of typed commands and draws them through recordings, one for each
 * texture handle. The functions that take a model index look it up in g_models and do nothing, or
 * return false, when the slot is empty. Appended and loaded commands both go through
 * C3DModel::AddCommand, which admits only known types, so replay can index its function table
 * without a test. Draw() replays the commands into a recording the first time a texture is used
 * and reuses it afterwards, recolouring it when the draw colour has changed. Clear() drops
 * commands and recordings together.
 */
#include "Graphics/Graphics_3D_Model.h"

#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/GraphicsRecorder.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_Primitive3D.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/LoadSave.h"

namespace {

// The first capacity of a command array; it doubles from there.
constexpr int32_t kFirstCommandCapacity = 32;
// Slots the model table grows by when it is full.
constexpr int32_t kModelTableGrowth = 16;
// A recording's colour tag with bit 0 set is never recoloured: what a
// model without draw-colour vertices is given.
constexpr uint32_t kNeverRecolour = 1u;
// Room for one written command line: the type and ten values of at most
// 48 characters each (the largest float printed with four decimals).
constexpr size_t kLineCapacity = 640;

// Bit k set: value k of the type is an integer.
constexpr uint16_t kIntegerValues[kModelCommandTypes] = {
    0, 0, 0, 1u << 3, 0, 1u << 5, 0, 1u << 6, 0, 1u << 8, 0, 3u << 8, 3u << 8, 1u << 8, 0, 0,
};

// A model's index is its slot here, so entries are never moved: a destroyed model leaves a null
// slot that Model_Create fills again.
struct SModelTable {
    C3DModel** models;
    int32_t count;     // slots in use (empty ones included)
    // Slots from count up to capacity are not initialised and must not be read.
    int32_t capacity;
};
SModelTable g_models = {nullptr, 0, 0};

// ------------------------------------------------------------ numbers ---

// Float to integer by truncation toward zero, saturating; NaN gives 0.
int32_t TruncateToInt32(float value)
{
    // Tested first, because NaN fails both comparisons below and converting it would be undefined.
    if (std::isnan(value)) return 0;
    if (value <= float(INT32_MIN)) return INT32_MIN;
    // INT32_MAX has no exact float and rounds up to 2147483648, so the test must be >= to keep
    // that value out of the conversion.
    if (value >= float(INT32_MAX)) return INT32_MAX;
    return int32_t(value);
}

// A primitive kind stored as a float, to the nearest integer. Values no
// kind can have become 0, which draws nothing.
int32_t RoundKind(float value)
{
    // The limit keeps lround in range and also turns NaN and infinity into 0. 4.6 gives 5.
    return std::fabs(value) < 1e6f ? int32_t(std::lround(value)) : 0;
}

// "%d" from the text: the leading integer, saturated to the int32 range;
// false when the text does not start with one.
bool ReadInteger(const char* text, const char** end, int32_t* out)
{
    char* stop = nullptr;
    // A number beyond the long long range saturates here, and the clamp below then brings it into
    // int32: "3000000000" gives 2147483647.
    const long long value = std::strtoll(text, &stop, 10);
    // On failure neither output is written, so callers keep their initial values.
    if (stop == text) return false;
    *out = value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : int32_t(value);
    *end = stop;
    return true;
}

// Sets the member that replay and saving read for a float value. Model_IsIntegerValue decides
// which member counts, so whoever stores a value must choose the same way.
UModelValue FloatValue(float f)
{
    UModelValue v;
    v.f = f;
    return v;
}

UModelValue IntegerValue(int32_t i)
{
    UModelValue v;
    v.i = i;
    return v;
}

// --------------------------------------------------------- reading text ---

// Lines of the text: runs of bytes between line feeds, carriage returns
// and zero bytes, empty ones skipped; the data need not end with a
// terminator.
class CLineReader {
public:
    // Null bytes count as length 0, so Next() returns false at once. The bytes are not copied and
    // must outlive the reader.
    CLineReader(const uint8_t* bytes, int64_t length) : m_bytes(bytes), m_length(bytes != nullptr ? length : 0) {}

    // The next line, copied so that it ends in a zero byte; false when none
    // is left.
    bool Next(std::string* line)
    {
        while (m_position < m_length && IsEnd(m_bytes[m_position])) ++m_position;
        // Only line ends were left, so trailing blank lines do not produce an empty line.
        if (m_position >= m_length) return false;
        const int64_t start = m_position;
        while (m_position < m_length && !IsEnd(m_bytes[m_position])) ++m_position;
        line->assign(reinterpret_cast<const char*>(m_bytes + start), size_t(m_position - start));
        return true;
    }

private:
    // With both characters as line ends and empty runs skipped, "a\r\nb" gives just "a" and "b".
    static bool IsEnd(uint8_t c) { return c == '\n' || c == '\r' || c == 0; }

    const uint8_t* m_bytes;
    int64_t m_length;
    int64_t m_position = 0;
};

// "%d %f %f ... %f": the type, then up to ten numbers; the numbers after
// the first that does not read are 0. False for a line whose type is no
// number or lies outside 0-15.
bool ParseCommand(const char* text, C3DModelCommand* out)
{
    int32_t type = -1;
    const char* p = text;
    // Refused before anything is stored, so out is untouched for a bad line.
    if (!ReadInteger(text, &p, &type) || type < 0 || type >= kModelCommandTypes) return false;
    out->type = type;
    // Once a number fails to read this stays false: "2 1 x 3" gives type 2 with the values 1, 0, 0
    // and so on, and the 3 is not picked up.
    bool reading = true;
    for (int32_t k = 0; k < kModelCommandValues; ++k) {
        float value = 0.0f;
        if (reading) {
            char* stop = nullptr;
            value = std::strtof(p, &stop);
            reading = stop != p;
            if (reading) p = stop;
        }
        // Integers are written with decimals too, so they are read as floats and truncated:
        // "255.0000" gives 255.
        out->values[k] = Model_IsIntegerValue(type, k) ? IntegerValue(TruncateToInt32(value)) : FloatValue(value);
    }
    return true;
}

// --------------------------------------------------------- writing text ---

// The command's line with each value printed by `valueFormat` (" %10.4f"
// or " %.4f"), line feed included.
std::string CommandLine(const C3DModelCommand& c, const char* valueFormat)
{
    // All ten values are written whatever the type uses. A vertex at (1, 2, 3), type 2, under "
    // %.4f" starts "2 1.0000 2.0000 3.0000 0.0000".
    char line[kLineCapacity];
    int32_t used = std::snprintf(line, sizeof line, "%d", c.type);
    // snprintf returns the length it wanted, which can exceed the space. Testing used first keeps
    // the subtraction below from wrapping.
    for (int32_t k = 0; k < kModelCommandValues && used > 0 && size_t(used) < sizeof line; ++k) {
        // The format expects a double, which holds every int32 exactly.
        const double value = Model_IsIntegerValue(c.type, k) ? double(c.values[k].i) : double(c.values[k].f);
        used += std::snprintf(line + used, sizeof line - size_t(used), valueFormat, value);
    }
    return std::string(line) + "\n";
}

// The header lines and then every command's, each handed to `emit`; stops
// at the first line `emit` refuses. True when all were taken.
template <typename Emit>
bool EmitText(int32_t count, const C3DModelCommand* commands, const char* valueFormat, Emit emit)
{
    // Large enough for the longest int32, "-2147483648", with its line feed and zero byte: 13
    // characters.
    char header[16];
    std::snprintf(header, sizeof header, "%d\n", kModelFormatNumber);
    // Format number, count, then commands: the order in which LoadFromText reads them.
    if (!emit(std::string(header))) return false;
    std::snprintf(header, sizeof header, "%d\n", count);
    if (!emit(std::string(header))) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!emit(CommandLine(commands[i], valueFormat))) return false;
    return true;
}

// ------------------------------------------------------------- replay ---

float F(const C3DModelCommand& c, int32_t k) { return c.values[k].f; }
// Reads the integer member, so use it only for the positions marked in kIntegerValues.
int32_t I(const C3DModelCommand& c, int32_t k) { return c.values[k].i; }

// Only the low byte of value 8 counts: 1 is closed, while 0 and 256 are open.
bool Closed(const C3DModelCommand& c) { return (c.values[8].i & 0xFF) != 0; }

using TReplay = void (*)(const C3DModelCommand& c, int64_t texture);

// Each command type through the 3D primitive or shape of the same shape.
const TReplay kReplay[kModelCommandTypes] = {
    [](const C3DModelCommand& c, int64_t t) { Primitive3D_Begin(RoundKind(c.values[0].f), t); },
    [](const C3DModelCommand&, int64_t) { Primitive3D_End(); },
    [](const C3DModelCommand& c, int64_t) { Primitive3D_Vertex(F(c, 0), F(c, 1), F(c, 2)); },
    [](const C3DModelCommand& c, int64_t) {
        Primitive3D_VertexColour(F(c, 0), F(c, 1), F(c, 2), I(c, 3), F(c, 4));
    },
    [](const C3DModelCommand& c, int64_t) {
        Primitive3D_VertexTexture(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4));
    },
    [](const C3DModelCommand& c, int64_t) {
        Primitive3D_VertexTextureColour(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), I(c, 5),
                                        F(c, 6));
    },
    [](const C3DModelCommand& c, int64_t) {
        Primitive3D_VertexNormal(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5));
    },
    [](const C3DModelCommand& c, int64_t) {
        Primitive3D_VertexNormalColour(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5),
                                       I(c, 6), F(c, 7));
    },
    [](const C3DModelCommand& c, int64_t) {
        Primitive3D_VertexNormalTexture(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5),
                                        F(c, 6), F(c, 7));
    },
    [](const C3DModelCommand& c, int64_t) {
        Primitive3D_VertexNormalTextureColour(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5),
                                              F(c, 6), F(c, 7), I(c, 8), F(c, 9));
    },
    [](const C3DModelCommand& c, int64_t t) {
        Shape3D_Block(t, F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5), F(c, 6), F(c, 7));
    },
    [](const C3DModelCommand& c, int64_t t) {
        // The closed flag and the steps are stored last, as values 8 and 9, but the call takes
        // them before the coordinates.
        Shape3D_Cylinder(t, Closed(c), I(c, 9), F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4),
                         F(c, 5), F(c, 6), F(c, 7));
    },
    [](const C3DModelCommand& c, int64_t t) {
        Shape3D_Cone(t, Closed(c), I(c, 9), F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5),
                     F(c, 6), F(c, 7));
    },
    [](const C3DModelCommand& c, int64_t t) {
        // An ellipsoid has no closed flag, so its steps are value 8 and not 9.
        Shape3D_Ellipsoid(t, I(c, 8), F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5),
                          F(c, 6), F(c, 7));
    },
    [](const C3DModelCommand& c, int64_t t) {
        Shape3D_Wall(t, F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5), F(c, 6), F(c, 7));
    },
    [](const C3DModelCommand& c, int64_t t) {
        Shape3D_Floor(t, F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5), F(c, 6), F(c, 7));
    },
};

// The commands whose vertices take the draw colour: the uncoloured vertex
// forms and every shape.
bool TakesDrawColour(int32_t type)
{
    switch (type) {
    case MODEL_VERTEX:
    case MODEL_VERTEX_TEXTURE:
    case MODEL_VERTEX_NORMAL:
    case MODEL_VERTEX_NORMAL_TEXTURE: return true;
    // Relies on the shapes being the last types, from MODEL_BLOCK on. Begin, end and the vertex
    // forms with their own colour give false.
    default: return type >= MODEL_BLOCK;
    }
}

// What draw-colour vertices hold: the draw colour with bit 0 cleared.
uint32_t DrawColourTag()
{
    // Always even, so it can never equal kNeverRecolour. Colours that differ only in bit 0, such
    // as 254 and 255, share a tag and do not count as a change.
    return Graphics_GetDrawColour() & ~1u;
}

// The texture object a handle names now; null for -1 and for a handle that
// names nothing.
GLTexture* TextureOf(int64_t texture)
{
    STextureHandle handle{};
    // The handle is resolved anew on each call, which lets Draw() notice that its texture has been
    // replaced.
    if (texture == kTextureHandleNone || !Texture_ResolveHandle(texture, &handle)) return nullptr;
    return Texture_GetGLTexture(handle.id);
}

// ------------------------------------------------------------- the table ---

bool GrowTable()
{
    const int32_t capacity = g_models.count + kModelTableGrowth;
    // Kept in a local first, so a failed call leaves the table's pointer and capacity unchanged.
    void* grown = MemoryManager_Realloc(g_models.models, uint64_t(capacity) * sizeof(C3DModel*), __FILE__, __LINE__);
    if (grown == nullptr) return false;
    g_models.models = static_cast<C3DModel**>(grown);
    g_models.capacity = capacity;
    return true;
}

// Stores the values in the order given, which must be the order the matching kReplay entry reads.
// Each has to be wrapped in Value(), at most ten fit, and those not given are 0.
template <typename... T>
void Append(int32_t index, int32_t type, T... values)
{
    C3DModel* model = Model_Get(index);
    if (model == nullptr) return;
    UModelValue stored[kModelCommandValues] = {};
    // Unused when no values are passed, as for MODEL_PRIMITIVE_END.
    [[maybe_unused]] int32_t k = 0;
    ((stored[k++] = values), ...);
    model->AddCommand(type, stored);
}

// The argument's C++ type picks the member that is set. An int32_t passed for a value that replay
// reads as a float would be misread, which is why Model_PrimitiveBegin converts its kind to float.
UModelValue Value(float f) { return FloatValue(f); }
UModelValue Value(int32_t i) { return IntegerValue(i); }

} // namespace

bool Model_IsIntegerValue(int32_t type, int32_t index)
{
    if (type < 0 || type >= kModelCommandTypes || index < 0 || index >= kModelCommandValues) return false;
    // Type 11, the cylinder, has the mask 3 << 8 = 768. For index 9, 768 >> 9 = 1 is odd, so the
    // value is an integer; for index 7, 768 >> 7 = 6 is even, so it is a float.
    return (kIntegerValues[type] >> index & 1u) != 0;
}

// ============================================================ C3DModel

void* C3DModel::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void C3DModel::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

void C3DModel::Clear()
{
    MemoryManager_Free(m_commands);
    m_commands = nullptr;
    m_commandCount = 0;
    m_commandCapacity = 0;
    // The recordings hold geometry made from the commands just freed, so they go too. Unlink moves
    // the head on, and it must come before the destroy because it reads the recording's links.
    while (m_recordingHead != nullptr) {
        GraphicsRecorder* recording = m_recordingHead;
        Unlink(recording);
        GraphicsRecorder_Destroy(recording);
    }
}

bool C3DModel::AddCommand(int32_t type, const UModelValue (&values)[kModelCommandValues])
{
    // Keeps every stored type within kReplay, which Replay() indexes without a test.
    if (type < 0 || type >= kModelCommandTypes) return false;
    if (m_commandCount == m_commandCapacity) {
        // Beyond this, doubling would overflow int32.
        if (m_commandCapacity > INT32_MAX / 2) return false;
        // Count equals capacity here, so the sizes run 32, 64, 128 and so on.
        const int32_t capacity = m_commandCount == 0 ? kFirstCommandCapacity : 2 * m_commandCount;
        void* grown =
            MemoryManager_Realloc(m_commands, uint64_t(capacity) * sizeof(C3DModelCommand), __FILE__, __LINE__);
        if (grown == nullptr) return false;
        m_commands = static_cast<C3DModelCommand*>(grown);
        m_commandCapacity = capacity;
    }
    // Taken only after growing, since the array may have moved.
    C3DModelCommand& c = m_commands[m_commandCount++];
    c.type = type;
    std::memcpy(c.values, values, sizeof c.values);
    return true;
}

// ------------------------------------------------------------- loading ---

bool C3DModel::LoadFromText(const uint8_t* bytes, int64_t length)
{
    // Whatever the outcome, the old content is gone: a refused text leaves an empty model.
    Clear();
    CLineReader reader(bytes, length);
    std::string line;
    // The whole first line must match, so even a trailing space refuses the text.
    if (!reader.Next(&line) || line != "100") return false;
    int32_t count = 0;
    const char* end = nullptr;
    // A text without a readable count still loads, as an empty model.
    if (!reader.Next(&line) || !ReadInteger(line.c_str(), &end, &count)) return true;
    // The stated count only bounds the lines read: a text may claim more
    // than it holds.
    for (int32_t i = 0; i < count && reader.Next(&line); ++i) {
        C3DModelCommand command;
        // A bad line is skipped but uses up one of the count: with a count of 3 and one bad line
        // among the first three, two commands are loaded.
        if (!ParseCommand(line.c_str(), &command)) continue;
        if (!AddCommand(command.type, command.values)) {
            // Running out of memory empties the model instead of leaving part of it.
            Clear();
            return false;
        }
    }
    return true;
}

bool C3DModel::Load(const char* path)
{
    // Cleared before the file is read, so a missing file also leaves the model empty.
    Clear();
    int32_t length = 0;
    uint8_t* bytes = path != nullptr && path[0] != '\0' ? _ReadFile(path, &length) : nullptr;
    if (bytes == nullptr) return false;
    const bool loaded = LoadFromText(bytes, length);
    // The commands hold copies of their numbers by now, so the file's block can go whether or not
    // loading worked.
    MemoryManager_Free(bytes);
    return loaded;
}

// The buffer's bytes are read in place, up to the furthest position
// written.
bool C3DModel::LoadFromBuffer(int32_t bufferId)
{
    Clear();
    const IBuffer* buffer = Buffer_GetByIndex(bufferId);
    if (buffer == nullptr) return false;
    // The smaller of the two, so that reading never runs past the buffer's storage.
    const int32_t used = buffer->usedSize < buffer->size ? buffer->usedSize : buffer->size;
    return LoadFromText(buffer->data, used > 0 ? used : 0);
}

// ------------------------------------------------------------- saving ---

bool C3DModel::Save(const char* path) const
{
    if (path == nullptr || path[0] == '\0') return false;
    std::string text;
    // Appending to the string never refuses a line, so the result need not be tested. Values are
    // padded to a width of ten here, and unpadded in a buffer.
    EmitText(m_commandCount, m_commands, " %10.4f", [&text](const std::string& line) {
        text += line;
        return true;
    });
    return _WriteFile(path, text.data(), int64_t(text.size()));
}

bool C3DModel::SaveToBuffer(int32_t bufferId) const
{
    IBuffer* buffer = Buffer_GetByIndex(bufferId);
    if (buffer == nullptr) return false;
    // WriteString gives 0 on success. The first line that fails ends the writing, and the lines
    // before it stay in the buffer.
    const bool written = EmitText(m_commandCount, m_commands, " %.4f",
                                  [buffer](const std::string& line) { return buffer->WriteString(line.c_str()) == 0; });
    // Goes back to the start even after a failed write, so a following read begins at the first
    // byte.
    buffer->Seek(BUFFER_SEEK_START, 0);
    return written;
}

// ------------------------------------------------------------- drawing ---

GraphicsRecorder* C3DModel::FindRecording(int64_t texture) const
{
    // The handle is the key. Record() is called only when no recording for it is left, so a handle
    // has at most one.
    for (GraphicsRecorder* r = m_recordingHead; r != nullptr; r = r->next)
        if (r->texture == texture) return r;
    return nullptr;
}

// Adds at the tail; in an empty list the recording becomes head and tail at once. It must not be
// in a list already, since its links are overwritten.
void C3DModel::Link(GraphicsRecorder* recording)
{
    recording->next = nullptr;
    recording->previous = m_recordingTail;
    if (m_recordingTail != nullptr) m_recordingTail->next = recording;
    else m_recordingHead = recording;
    m_recordingTail = recording;
    ++m_recordingCount;
}

// Takes the recording out without freeing it. It must belong to this model, because a missing
// neighbour is taken to mean that it is this list's head or tail.
void C3DModel::Unlink(GraphicsRecorder* recording)
{
    if (recording->previous != nullptr) recording->previous->next = recording->next;
    else m_recordingHead = recording->next;
    if (recording->next != nullptr) recording->next->previous = recording->previous;
    else m_recordingTail = recording->previous;
    recording->next = recording->previous = nullptr;
    --m_recordingCount;
}

void C3DModel::Replay(int64_t texture) const
{
    for (int32_t i = 0; i < m_commandCount; ++i) kReplay[m_commands[i].type](m_commands[i], texture);
}

// A new recording for the handle, filled by replaying every command into
// it. A handle that names no texture records untextured.
GraphicsRecorder* C3DModel::Record(int64_t texture)
{
    GLTexture* glTexture = TextureOf(texture);
    // No texture at all is a valid request, so only a handle that fails to resolve is reported.
    const bool known = texture == kTextureHandleNone || Texture_ResolveHandle(texture, nullptr);
    if (!known)
        DebugConsole->Output("3D model: texture %" PRId64 " names no texture; drawn untextured\n", texture);
    GraphicsRecorder* recording = GraphicsRecorder_Create(DrawColourTag(), texture, glTexture);
    if (recording == nullptr) return nullptr;
    Link(recording);

    // Primitives go to the current recorder while the commands replay. The former one is kept and
    // put back, so a draw made during another recording does not end it.
    GraphicsRecorder* outer = GraphicsRecorder_Current;
    GraphicsRecorder_Current = recording;
    Replay(known ? texture : kTextureHandleNone);
    GraphicsRecorder_Current = outer;

    // The scan stops at the first command that takes the draw colour, as one is enough.
    bool tookDrawColour = false;
    for (int32_t i = 0; i < m_commandCount && !tookDrawColour; ++i) tookDrawColour = TakesDrawColour(m_commands[i].type);
    // Without a vertex that took the draw colour there is nothing to
    // recolour, ever.
    if (!tookDrawColour) recording->colourTag = kNeverRecolour;
    return recording;
}

void C3DModel::Draw(int64_t texture, float x, float y, float z)
{
    GraphicsRecorder* recording = FindRecording(texture);
    // A texture freed or made again since the recording: record afresh
    // against what the handle names now.
    if (recording != nullptr && recording->glTexture != TextureOf(texture)) {
        // Unlinked first, since destroying it would leave the list pointing at freed memory.
        Unlink(recording);
        GraphicsRecorder_Destroy(recording);
        recording = nullptr;
    }
    if (recording == nullptr) recording = Record(texture);
    else if (recording->colourTag != DrawColourTag()) GraphicsRecorder_Recolour(recording, Graphics_GetDrawColour());
    // Null when a recording could not be created; nothing is drawn then.
    if (recording != nullptr) GraphicsRecorder_Draw(recording, x, y, z);
}

// Checks what the other methods rely on: the count within the capacity, known types only, and a
// list whose links, length and tail agree.
bool C3DModel::Validate() const
{
    if (m_commandCount < 0 || m_commandCount > m_commandCapacity) return false;
    if (m_commands == nullptr && m_commandCapacity != 0) return false;
    for (int32_t i = 0; i < m_commandCount; ++i)
        if (m_commands[i].type < 0 || m_commands[i].type >= kModelCommandTypes) return false;
    int32_t count = 0;
    const GraphicsRecorder* previous = nullptr;
    for (const GraphicsRecorder* r = m_recordingHead; r != nullptr; r = r->next, ++count) {
        // The count test also ends the walk when the links form a loop.
        if (r->previous != previous || count >= m_recordingCount || !GraphicsRecorder_Validate(r)) return false;
        previous = r;
    }
    return count == m_recordingCount && previous == m_recordingTail;
}

// ============================================================ the table

C3DModel* Model_Get(int32_t index)
{
    if (index < 0 || index >= g_models.count) return nullptr;
    return g_models.models[index];
}

int32_t Model_Create()
{
    // The lowest empty slot is used first: with models 0, 1 and 2 and model 1 destroyed, the next
    // one gets index 1.
    int32_t slot = 0;
    while (slot < g_models.count && g_models.models[slot] != nullptr) ++slot;
    // Grows only when no slot is empty and the array is full.
    if (slot == g_models.count && g_models.count == g_models.capacity && !GrowTable()) return -1;
    C3DModel* model = new C3DModel();
    if (model == nullptr) return -1;
    g_models.models[slot] = model;
    // Raised only once the model is stored, so a failed creation leaves no extra slot.
    if (slot == g_models.count) ++g_models.count;
    return slot;
}

void Model_Destroy(int32_t index)
{
    C3DModel* model = Model_Get(index);
    if (model == nullptr) return;
    delete model;
    // The count is not lowered, so the other indices stay valid and this slot can be used again.
    g_models.models[index] = nullptr;
}

void Model_Clear(int32_t index)
{
    if (C3DModel* model = Model_Get(index)) model->Clear();
}

bool Model_Load(int32_t index, const char* path)
{
    C3DModel* model = Model_Get(index);
    return model != nullptr && model->Load(path);
}

bool Model_LoadBuffer(int32_t index, int32_t bufferId)
{
    C3DModel* model = Model_Get(index);
    return model != nullptr && model->LoadFromBuffer(bufferId);
}

bool Model_Save(int32_t index, const char* path)
{
    const C3DModel* model = Model_Get(index);
    return model != nullptr && model->Save(path);
}

bool Model_SaveBuffer(int32_t index, int32_t bufferId)
{
    const C3DModel* model = Model_Get(index);
    return model != nullptr && model->SaveToBuffer(bufferId);
}

void Model_Draw(int32_t index, int64_t texture, float x, float y, float z)
{
    if (C3DModel* model = Model_Get(index)) model->Draw(texture, x, y, z);
}

void Model_Reset()
{
    // Empty slots are null, and deleting null does nothing.
    for (int32_t i = 0; i < g_models.count; ++i) delete g_models.models[i];
    MemoryManager_Free(g_models.models);
    // Back to the starting state, so the next model gets index 0 again.
    g_models = {nullptr, 0, 0};
}

// ============================================================ appenders

void Model_PrimitiveBegin(int32_t index, int32_t kind) { Append(index, MODEL_PRIMITIVE_BEGIN, Value(float(kind))); }

void Model_PrimitiveEnd(int32_t index) { Append(index, MODEL_PRIMITIVE_END); }

void Model_Vertex(int32_t index, float x, float y, float z) { Append(index, MODEL_VERTEX, Value(x), Value(y), Value(z)); }

void Model_VertexColour(int32_t index, float x, float y, float z, int32_t colour, float alpha)
{
    // The colour lands at value 3, the position marked as an integer for this type.
    Append(index, MODEL_VERTEX_COLOUR, Value(x), Value(y), Value(z), Value(colour), Value(alpha));
}

void Model_VertexTexture(int32_t index, float x, float y, float z, float u, float v)
{
    Append(index, MODEL_VERTEX_TEXTURE, Value(x), Value(y), Value(z), Value(u), Value(v));
}

void Model_VertexTextureColour(int32_t index, float x, float y, float z, float u, float v, int32_t colour,
                               float alpha)
{
    // The texture coordinates come before the colour, which moves it to value 5.
    Append(index, MODEL_VERTEX_TEXTURE_COLOUR, Value(x), Value(y), Value(z), Value(u), Value(v), Value(colour),
           Value(alpha));
}

void Model_VertexNormal(int32_t index, float x, float y, float z, float nx, float ny, float nz)
{
    Append(index, MODEL_VERTEX_NORMAL, Value(x), Value(y), Value(z), Value(nx), Value(ny), Value(nz));
}

void Model_VertexNormalColour(int32_t index, float x, float y, float z, float nx, float ny, float nz,
                              int32_t colour, float alpha)
{
    // The normal takes values 3 to 5, so the colour is value 6.
    Append(index, MODEL_VERTEX_NORMAL_COLOUR, Value(x), Value(y), Value(z), Value(nx), Value(ny), Value(nz),
           Value(colour), Value(alpha));
}

void Model_VertexNormalTexture(int32_t index, float x, float y, float z, float nx, float ny, float nz, float u,
                               float v)
{
    Append(index, MODEL_VERTEX_NORMAL_TEXTURE, Value(x), Value(y), Value(z), Value(nx), Value(ny), Value(nz),
           Value(u), Value(v));
}

void Model_VertexNormalTextureColour(int32_t index, float x, float y, float z, float nx, float ny, float nz,
                                     float u, float v, int32_t colour, float alpha)
{
    // The only vertex form that fills all ten values, with the colour at 8 and alpha at 9.
    Append(index, MODEL_VERTEX_NORMAL_TEXTURE_COLOUR, Value(x), Value(y), Value(z), Value(nx), Value(ny),
           Value(nz), Value(u), Value(v), Value(colour), Value(alpha));
}

void Model_Block(int32_t index, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat,
                 float vrepeat)
{
    // All shapes share this start: two corners in values 0 to 5 and the repeats in 6 and 7.
    Append(index, MODEL_BLOCK, Value(x1), Value(y1), Value(z1), Value(x2), Value(y2), Value(z2), Value(hrepeat),
           Value(vrepeat));
}

void Model_Cylinder(int32_t index, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat,
                    float vrepeat, bool closed, int32_t steps)
{
    // The flag is stored as the integer 1 or 0 in value 8, where Closed() looks for it, and the
    // steps in value 9.
    Append(index, MODEL_CYLINDER, Value(x1), Value(y1), Value(z1), Value(x2), Value(y2), Value(z2),
           Value(hrepeat), Value(vrepeat), Value(int32_t(closed)), Value(steps));
}

void Model_Cone(int32_t index, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat,
                float vrepeat, bool closed, int32_t steps)
{
    // Laid out as for the cylinder, so Closed() serves both.
    Append(index, MODEL_CONE, Value(x1), Value(y1), Value(z1), Value(x2), Value(y2), Value(z2), Value(hrepeat),
           Value(vrepeat), Value(int32_t(closed)), Value(steps));
}

void Model_Ellipsoid(int32_t index, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat,
                     float vrepeat, int32_t steps)
{
    // Without a closed flag the steps move up to value 8, as the replay entry expects.
    Append(index, MODEL_ELLIPSOID, Value(x1), Value(y1), Value(z1), Value(x2), Value(y2), Value(z2),
           Value(hrepeat), Value(vrepeat), Value(steps));
}

void Model_Wall(int32_t index, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat,
                float vrepeat)
{
    Append(index, MODEL_WALL, Value(x1), Value(y1), Value(z1), Value(x2), Value(y2), Value(z2), Value(hrepeat),
           Value(vrepeat));
}

void Model_Floor(int32_t index, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat,
                 float vrepeat)
{
    Append(index, MODEL_FLOOR, Value(x1), Value(y1), Value(z1), Value(x2), Value(y2), Value(z2), Value(hrepeat),
           Value(vrepeat));
}
