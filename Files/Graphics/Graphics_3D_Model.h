// 3D models: recorded lists of the immediate 3D drawing commands
// (primitive begins and ends, the eight vertex forms, the six shapes),
// built by game code or read from the model text format, and drawn any
// number of times at a position with a texture.
//
// The first draw with a texture replays the commands through the 3D
// primitives while a model recorder captures their vertices; later draws
// with that texture draw the recording, so a model costs one draw per
// recorded chunk and no replay. Models live in one global table, named by
// index; a destroyed model's slot is reused by the next create.
//
// The text format (what Save writes and Load reads):
//   line 1   "100"
//   line 2   the command count ("%d")
//   then one line per command: the type ("%d") and ten values, each
//   " %10.4f" in a file and " %.4f" in a buffer, whose lines are
//   zero-terminated buffer strings. Integer values (colours, closed,
//   steps) are written as numbers ("255.0000").
// Reading takes either form: lines end at a line feed, carriage return or
// zero byte, empty lines are skipped, the last line needs no terminator.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct GraphicsRecorder;

// Command types; the values each takes are listed by Model_* below.
enum EModelCommand : int32_t {
    MODEL_PRIMITIVE_BEGIN = 0,
    MODEL_PRIMITIVE_END = 1,
    MODEL_VERTEX = 2,
    MODEL_VERTEX_COLOUR = 3,
    MODEL_VERTEX_TEXTURE = 4,
    MODEL_VERTEX_TEXTURE_COLOUR = 5,
    MODEL_VERTEX_NORMAL = 6,
    MODEL_VERTEX_NORMAL_COLOUR = 7,
    MODEL_VERTEX_NORMAL_TEXTURE = 8,
    MODEL_VERTEX_NORMAL_TEXTURE_COLOUR = 9,
    MODEL_BLOCK = 10,
    MODEL_CYLINDER = 11,
    MODEL_CONE = 12,
    MODEL_ELLIPSOID = 13,
    MODEL_WALL = 14,
    MODEL_FLOOR = 15,
};
constexpr int32_t kModelCommandTypes = 16;
constexpr int32_t kModelCommandValues = 10;
// The first line of every model text.
constexpr int32_t kModelFormatNumber = 100;

// One value of a command: a float, or for colours, closed and steps an
// integer (see Model_IsIntegerValue).
union UModelValue {
    float f;
    int32_t i;
};

// 44 bytes: the type, then value 1 ... value 10; values a type does not
// use are 0.
struct C3DModelCommand {
    int32_t type;
    UModelValue values[kModelCommandValues];
};
static_assert(sizeof(C3DModelCommand) == 44, "a model command is 44 bytes");

// True when value `index` (0-based) of a command type holds an integer:
// the colour of the coloured vertex forms, closed and steps of cylinder
// and cone, steps of the ellipsoid.
bool Model_IsIntegerValue(int32_t type, int32_t index);

// Invariant (Validate): 0 <= commandCount <= commandCapacity, the array is
// null only with capacity 0, every stored type lies in 0-15; the
// recordings form a proper doubly linked list of recordingCount entries.
class C3DModel {
public:
    C3DModel() = default;
    ~C3DModel() { Clear(); }
    C3DModel(const C3DModel&) = delete;
    C3DModel& operator=(const C3DModel&) = delete;

    // Models are engine records: they live in memory-manager blocks.
    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // Frees the commands and every recording.
    void Clear();
    // Appends one command, doubling the array when full (32 at first).
    // False, with the model unchanged, for a type outside 0-15 or when no
    // memory is left.
    bool AddCommand(int32_t type, const UModelValue (&values)[kModelCommandValues]);

    // Clears the model, then reads the text. False when the first line is
    // missing or is not "100", or the source cannot be read; the model is
    // then empty. A missing or non-positive count is an empty model (true).
    // Lines are read up to the count or until they run out, keeping what
    // was read; missing numbers read as 0 and a line whose type is no
    // number or lies outside 0-15 is skipped. Nothing is reserved by the
    // stated count.
    bool Load(const char* path);
    bool LoadFromBuffer(int32_t bufferId);
    bool LoadFromText(const uint8_t* bytes, int64_t length);

    // Writes the text to the path (replacing the file only once it is all
    // written) / at the buffer's position, then seeks the buffer to its
    // start. False when the file cannot be written, there is no such
    // buffer, or the buffer refuses a line.
    bool Save(const char* path) const;
    bool SaveToBuffer(int32_t bufferId) const;

    // Draws the model moved by (x, y, z) with the texture handle (-1, a
    // texture id or a page entry's handle), recording it first when it has
    // no recording for that handle, or when the texture the handle names
    // has changed since. A handle that names no texture draws untextured.
    void Draw(int64_t texture, float x, float y, float z);

    int32_t CommandCount() const { return m_commandCount; }
    int32_t CommandCapacity() const { return m_commandCapacity; }
    const C3DModelCommand* Commands() const { return m_commands; }
    int32_t RecordingCount() const { return m_recordingCount; }
    const GraphicsRecorder* FirstRecording() const { return m_recordingHead; }
    bool Validate() const;

private:
    GraphicsRecorder* FindRecording(int64_t texture) const;
    GraphicsRecorder* Record(int64_t texture);
    void Replay(int64_t texture) const;
    void Link(GraphicsRecorder* recording);
    void Unlink(GraphicsRecorder* recording);

    int32_t m_commandCount = 0;
    int32_t m_commandCapacity = 0;
    C3DModelCommand* m_commands = nullptr;
    GraphicsRecorder* m_recordingHead = nullptr;
    GraphicsRecorder* m_recordingTail = nullptr;
    int32_t m_recordingCount = 0;
};

// ---- the model table: every operation with an index does nothing (or
// answers false) for an index that names no model.

// The first empty slot, else a new one at the end (the table grows by 16
// slots); -1 when no memory is left.
int32_t Model_Create();
void Model_Destroy(int32_t index);
void Model_Clear(int32_t index);
// The model of a slot; null for an index outside the table or an empty
// slot. The one check every operation makes.
C3DModel* Model_Get(int32_t index);

bool Model_Load(int32_t index, const char* path);
bool Model_LoadBuffer(int32_t index, int32_t bufferId);
bool Model_Save(int32_t index, const char* path);
bool Model_SaveBuffer(int32_t index, int32_t bufferId);
void Model_Draw(int32_t index, int64_t texture, float x, float y, float z);

// ---- command appenders: the index, then the command's values in order.

void Model_PrimitiveBegin(int32_t index, int32_t kind);
void Model_PrimitiveEnd(int32_t index);
void Model_Vertex(int32_t index, float x, float y, float z);
void Model_VertexColour(int32_t index, float x, float y, float z, int32_t colour, float alpha);
void Model_VertexTexture(int32_t index, float x, float y, float z, float u, float v);
void Model_VertexTextureColour(int32_t index, float x, float y, float z, float u, float v, int32_t colour,
                               float alpha);
void Model_VertexNormal(int32_t index, float x, float y, float z, float nx, float ny, float nz);
void Model_VertexNormalColour(int32_t index, float x, float y, float z, float nx, float ny, float nz,
                              int32_t colour, float alpha);
void Model_VertexNormalTexture(int32_t index, float x, float y, float z, float nx, float ny, float nz, float u,
                               float v);
void Model_VertexNormalTextureColour(int32_t index, float x, float y, float z, float nx, float ny, float nz,
                                     float u, float v, int32_t colour, float alpha);
void Model_Block(int32_t index, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat,
                 float vrepeat);
void Model_Cylinder(int32_t index, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat,
                    float vrepeat, bool closed, int32_t steps);
void Model_Cone(int32_t index, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat,
                float vrepeat, bool closed, int32_t steps);
void Model_Ellipsoid(int32_t index, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat,
                     float vrepeat, int32_t steps);
void Model_Wall(int32_t index, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat,
                float vrepeat);
void Model_Floor(int32_t index, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat,
                 float vrepeat);

// Destroys every model and empties the table (tests, and the end of a
// game).
void Model_Reset();
