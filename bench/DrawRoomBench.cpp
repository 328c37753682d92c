// draw_room_2000: one DrawRoom of a 640 x 480 room holding 2,000 instances
// of four objects at four depths, all drawn by default with one 32 x 32
// sprite on one texture page, over a tiled background, through one view,
// into the application surface and from it into a 640 x 480 target that
// stands for the window. The time column is the main thread's CPU
// microseconds per frame up to the batch draws: the draws are issued, and
// the rasteriser's own threads and the wait for them are not counted (the
// GPU finishes each frame outside the timing).
//
// The peer is the least drawing those instances can cost: a plain loop of
// SpriteDrawSimple over the same instances in the order the room draws
// them (largest depth first), then a flush. Goal: ratio at most 1.25, and at
// most 5 batch draws a frame (the batch_draws[draws] counter of ours).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <ctime>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Background/Background_Main.h"
#include "Base/Instance.h"
#include "BenchGL.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Object/Object_Class.h"
#include "Room/Room.h"
#include "Room/Room_Draw.h"
#include "Run/Run_Room.h"
#include "Runner/LoadGame.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Draw.h"
#include "Sprite/Sprite_Main.h"

namespace {

constexpr int32_t kInstances = 2000;
constexpr int32_t kObjects = 4;
constexpr int32_t kFrames = 200;
constexpr int32_t kRoomWidth = 640;
constexpr int32_t kRoomHeight = 480;
constexpr int32_t kPageSize = 256;

// A loaded file's worth of one background: the chunk (a count, one record
// offset) and, after it, the record, its name and its page entry, all at
// offsets from the start of this block.
struct SBackgroundFile {
    uint32_t count = 1;
    uint32_t recordOffset = offsetof(SBackgroundFile, record);
    uint32_t record[6] = {};
    char name[8] = "bg";
    int16_t entry[11] = {};
};

// Everything one frame of the room needs, made in a fresh world.
class CBenchRoom {
public:
    CBenchRoom()
    {
        m_page = Texture_CreateEmpty(kPageSize, kPageSize, false, 0, 0);
        // The sprite: the 32 x 32 square at (64, 32) of the page.
        m_spriteEntry = {64, 32, 32, 32, 0, 0, 32, 32, 32, 32, int16_t(m_page)};
        m_spriteEntries[0] = &m_spriteEntry;
        m_sprite = Sprite_CreateEmpty();
        CSprite* sprite = Sprite_Get(m_sprite);
        sprite->frameCount = 1;
        sprite->width = 32;
        sprite->height = 32;
        sprite->cullRadius = 23;
        sprite->pageEntries = m_spriteEntries;
        // The background: the 64 x 64 square at (128, 128), tiled.
        m_file.record[0] = offsetof(SBackgroundFile, name);
        m_file.record[4] = offsetof(SBackgroundFile, entry);
        const int16_t entry[11] = {128, 128, 64, 64, 0, 0, 64, 64, 64, 64, int16_t(m_page)};
        memcpy(m_file.entry, entry, sizeof entry);
        // The loader reads only inside the loaded data file: this block
        // stands for it while the chunk is read.
        auto* bytes = reinterpret_cast<uint8_t*>(&m_file);
        uint8_t* const loaded = GameDataImage;
        const uint32_t loadedSize = GameDataImageSize;
        GameDataImage = bytes;
        GameDataImageSize = sizeof m_file;
        m_ok = Background_Load(bytes, offsetof(SBackgroundFile, record), bytes) && Background_Exists(0);
        GameDataImage = loaded;
        GameDataImageSize = loadedSize;

        Object_Init();
        for (int32_t i = 0; i < kObjects; ++i) Object_Get(Object_Add())->depth = 10 * i;
        m_room.width = kRoomWidth;
        m_room.height = kRoomHeight;
        m_room.backgrounds[0].visible = true;
        m_room.backgrounds[0].index = 0;
        m_room.viewsEnabled = true;
        m_room.views[0].visible = true;
        uint32_t seed = 20261213;
        for (int32_t i = 0; i < kInstances; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const float x = float((seed >> 8) % uint32_t(kRoomWidth - 32));
            seed = seed * 1664525u + 1013904223u;
            const float y = float((seed >> 8) % uint32_t(kRoomHeight - 32));
            CInstance* instance = m_room.CreateInstance(i % kObjects, x, y);
            instance->sprite_index = m_sprite;
        }
        Run_CurrentRoom = &m_room;
        Window_SetContentSize(kRoomWidth, kRoomHeight);
    }
    ~CBenchRoom()
    {
        // The application surface's texture goes with the context.
        Surface_FreeAll();
        ApplicationSurface_Reset();
        Run_CurrentRoom = nullptr;
        m_room.FreeActiveInstances();
        if (CSprite* sprite = Sprite_Get(m_sprite)) sprite->pageEntries = nullptr;
        Sprite_Init();
        Background_Init();
        Texture_Free(m_page);
    }
    CBenchRoom(const CBenchRoom&) = delete;
    CBenchRoom& operator=(const CBenchRoom&) = delete;

    bool Ok() const { return m_ok; }
    CRoom& Room() { return m_room; }
    CSprite* Sprite() { return Sprite_Get(m_sprite); }

private:
    int32_t m_page = -1;
    ZQTPageEntry m_spriteEntry = {};
    ZQTPageEntry* m_spriteEntries[1] = {};
    int32_t m_sprite = -1;
    SBackgroundFile m_file;
    CRoom m_room;
    bool m_ok = false;
};

double ThreadSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The calling thread's CPU time spent in `draw`: the driver's rasteriser
// threads and any wait for them are not counted.
template <typename Draw>
double TimeFrame(Draw draw)
{
    const double start = ThreadSeconds();
    draw();
    const double spent = ThreadSeconds() - start;
    glFinish();
    return spent;
}

// The world, the context, the target standing for the window and the room,
// made and gone in that order.
struct SBenchScene {
    CBenchWorld world;
    CBenchGL gl;
    CBenchRenderTarget window{kRoomWidth, kRoomHeight};
    CBenchRoom room;

    // Why the scene cannot be drawn, null when it can.
    const char* Failure() const
    {
        if (!gl.Ok() || !window.Ok()) return "no OpenGL context";
        return room.Ok() ? nullptr : "the background did not load";
    }
};

// Times `frame` once an iteration and reports the batch draws it made.
template <typename Frame>
void TimeFrames(benchmark::State& state, Frame frame)
{
    int64_t draws = 0;
    for (auto _ : state) {
        Batch_ClearDrawCount();
        state.SetIterationTime(TimeFrame(frame));
        draws += Batch_GetDrawCount();
        Batch_Reset();
    }
    state.counters["batch_draws[draws]"] = double(draws) / double(state.iterations());
}

void DrawRoomOurs(benchmark::State& state)
{
    SBenchScene scene;
    if (const char* failure = scene.Failure()) {
        state.SkipWithError(failure);
        return;
    }
    DrawRoom();  // the application surface is made in the first frame
    Batch_Reset();
    glFinish();
    TimeFrames(state, [] { DrawRoom(); });
}

void DrawRoomPeer(benchmark::State& state)
{
    SBenchScene scene;
    if (const char* failure = scene.Failure()) {
        state.SkipWithError(failure);
        return;
    }
    // The room's projection, so that the driver processes the same on-screen
    // quads as in the room's frame.
    Graphics_SetViewport(0, 0, kRoomWidth, kRoomHeight);
    Graphics_SetViewArea(0.0f, 0.0f, float(kRoomWidth), float(kRoomHeight), 0.0f);
    std::vector<CInstance*> order;
    for (CInstance* instance = scene.room.Room().activeInstances.last; instance != nullptr;
         instance = instance->listPrev)
        order.push_back(instance);
    CSprite* sprite = scene.room.Sprite();
    TimeFrames(state, [&] {
        for (CInstance* instance : order) SpriteDrawSimple(sprite, 0, instance->x, instance->y);
        Batch_Flush();
    });
}

}  // namespace

BENCH_GOAL_RATIO("draw_room_2000", 1.25);
BENCH_GOAL_COUNT("draw_room_2000_batch_draws", 5, "draws");
BENCHMARK(DrawRoomOurs)->Name("draw_room_2000/ours")->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawRoomPeer)->Name("draw_room_2000/peer")->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
