// layer_draw_elements: one layer pass (Room_DrawLayers) over five layers of
// 2,000 sprite elements each, all of one 32 x 32 sprite on one texture
// page, into a 640 x 480 target. The time column is the main thread's CPU
// microseconds per frame up to the batch draws (the rasteriser's threads
// and the wait for them are not counted). The peer is a plain loop of
// SpriteDraw over the same elements in the order the pass draws them, then
// a flush. Goal: ratio at most 1.2.
//
// layer_instance_churn: 10,000 instances made over 50 depths and all
// destroyed in one stage (marked, then one RemoveMarkedInstances), in a
// newer-format room, where every instance is seated on a dynamic layer of
// its depth and those layers go when emptied. The peer is the same churn
// in an older-format room, which keeps no layers. The main thread's CPU
// microseconds per frame; goal: ratio at most 1.5.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <ctime>
#include <cstdint>
#include <vector>

#include "Base/Instance.h"
#include "BenchGL.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Object/Object_Class.h"
#include "Room/Room.h"
#include "Room/Room_Layers.h"
#include "Run/Run_Room.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Draw.h"
#include "Sprite/Sprite_Main.h"
#include "Support/RunSwitches.h"

namespace {

constexpr int32_t kLayers = 5;
constexpr int32_t kElementsPerLayer = 2000;
constexpr int32_t kFrames = 200;
constexpr int32_t kRoomWidth = 640;
constexpr int32_t kRoomHeight = 480;
constexpr int32_t kPageSize = 256;

// ================================================== layer_draw_elements

// The room with its five layers of sprite elements at seeded positions.
class CLayerRoom {
public:
    CLayerRoom()
    {
        m_page = Texture_CreateEmpty(kPageSize, kPageSize, false, 0, 0);
        m_entry = {64, 32, 32, 32, 0, 0, 32, 32, 32, 32, int16_t(m_page)};
        m_entries[0] = &m_entry;
        m_sprite = Sprite_CreateEmpty();
        CSprite* sprite = Sprite_Get(m_sprite);
        sprite->frameCount = 1;
        sprite->width = 32;
        sprite->height = 32;
        sprite->cullRadius = 23;
        sprite->pageEntries = m_entries;
        m_room.width = kRoomWidth;
        m_room.height = kRoomHeight;
        Run_CurrentRoom = &m_room;
        uint32_t seed = 20261214;
        for (int32_t n = 0; n < kLayers; ++n) {
            CLayer* layer = Layer_Create(&m_room, 100 * n, nullptr);
            for (int32_t i = 0; i < kElementsPerLayer && layer != nullptr; ++i) {
                auto* element = static_cast<CLayerSpriteElement*>(Layer_NewElement(kLayerElementSprite));
                if (element == nullptr) return;
                seed = seed * 1664525u + 1013904223u;
                element->x = float((seed >> 8) % uint32_t(kRoomWidth - 32));
                seed = seed * 1664525u + 1013904223u;
                element->y = float((seed >> 8) % uint32_t(kRoomHeight - 32));
                element->sprite = m_sprite;
                Layer_AddElement(&m_room, layer, element, true);
            }
        }
        m_ok = m_room.layers.count == kLayers;
    }
    ~CLayerRoom()
    {
        Run_CurrentRoom = nullptr;
        Layer_ClearRoomLayers(&m_room);
        if (CSprite* sprite = Sprite_Get(m_sprite)) sprite->pageEntries = nullptr;
        Sprite_Init();
        Texture_Free(m_page);
    }
    CLayerRoom(const CLayerRoom&) = delete;
    CLayerRoom& operator=(const CLayerRoom&) = delete;

    bool Ok() const { return m_ok; }
    CRoom& Room() { return m_room; }

private:
    int32_t m_page = -1;
    ZQTPageEntry m_entry = {};
    ZQTPageEntry* m_entries[1] = {};
    int32_t m_sprite = -1;
    CRoom m_room;
    bool m_ok = false;
};

struct SLayerScene {
    CBenchWorld world;
    CBenchGL gl;
    CBenchRenderTarget window{kRoomWidth, kRoomHeight};
    CLayerRoom room;

    const char* Failure() const
    {
        if (!gl.Ok() || !window.Ok()) return "no OpenGL context";
        return room.Ok() ? nullptr : "the layers could not be made";
    }
};

double ThreadSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Times `frame` once an iteration on the calling thread's CPU clock; the
// GPU finishes outside the timing. One untimed frame first: the driver
// compiles its programs at their first draw.
template <typename Frame>
void TimeFrames(benchmark::State& state, Frame frame)
{
    Graphics_SetViewport(0, 0, kRoomWidth, kRoomHeight);
    Graphics_SetViewArea(0.0f, 0.0f, float(kRoomWidth), float(kRoomHeight), 0.0f);
    frame();
    Batch_Reset();
    glFinish();
    int64_t draws = 0;
    for (auto _ : state) {
        Batch_ClearDrawCount();
        const double start = ThreadSeconds();
        frame();
        state.SetIterationTime(ThreadSeconds() - start);
        glFinish();
        draws += Batch_GetDrawCount();
        Batch_Reset();
    }
    state.counters["batch_draws[draws]"] = double(draws) / double(state.iterations());
}

void LayerDrawOurs(benchmark::State& state)
{
    SLayerScene scene;
    if (const char* failure = scene.Failure()) {
        state.SkipWithError(failure);
        return;
    }
    const int32_t rect[4] = {0, 0, kRoomWidth, kRoomHeight};
    TimeFrames(state, [&rect] { Room_DrawLayers(rect); });
}

void LayerDrawPeer(benchmark::State& state)
{
    SLayerScene scene;
    if (const char* failure = scene.Failure()) {
        state.SkipWithError(failure);
        return;
    }
    // The pass's order: deepest layer first, each from its last element.
    std::vector<const CLayerSpriteElement*> order;
    for (const CLayer* layer = scene.room.Room().layers.last; layer != nullptr; layer = layer->prev)
        for (const CLayerElement* e = layer->last; e != nullptr; e = e->prev)
            order.push_back(static_cast<const CLayerSpriteElement*>(e));
    CSprite* sprite = Sprite_Get(order.front()->sprite);
    TimeFrames(state, [&] {
        for (const CLayerSpriteElement* e : order)
            SpriteDraw(sprite, 0, uint32_t(e->blend), e->x, e->y, e->xscale, e->yscale, e->angle, e->alpha);
        Batch_Flush();
    });
}

// ================================================== layer_instance_churn

constexpr int32_t kInstances = 10000;
constexpr int32_t kDepths = 50;
constexpr int32_t kObjects = 10;
constexpr int32_t kChurnFrames = 100;

void Churn(benchmark::State& state, bool newFormat)
{
    CBenchWorld world;
    Run_NewFormat = newFormat;
    Object_Init();
    for (int32_t i = 0; i < kObjects; ++i) Object_Add();
    CRoom room;
    Run_CurrentRoom = &room;
    const auto frame = [&room] {
        for (int32_t i = 0; i < kInstances; ++i)
            room.CreateInstanceAtDepth(10 * (i % kDepths), i % kObjects, float(i % 640), float(i % 480));
        for (CInstance* i = room.activeInstances.first; i != nullptr; i = i->listNext) i->marked = true;
        Room_DestroyedThisStage = room.activeInstances.count;
        room.RemoveMarkedInstances();
    };
    frame();  // the pools and maps grow to their size once
    for (auto _ : state) {
        const double start = ThreadSeconds();
        frame();
        state.SetIterationTime(ThreadSeconds() - start);
        benchmark::DoNotOptimize(room.layers.count);
    }
    Run_CurrentRoom = nullptr;
}

void LayerChurnOurs(benchmark::State& state) { Churn(state, true); }
void LayerChurnPeer(benchmark::State& state) { Churn(state, false); }

}  // namespace

BENCH_GOAL_RATIO("layer_draw_elements", 1.2);
BENCH_GOAL_RATIO("layer_draw_elements_batch_draws", 1);
BENCHMARK(LayerDrawOurs)->Name("layer_draw_elements/ours")->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(LayerDrawPeer)->Name("layer_draw_elements/peer")->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCH_GOAL_RATIO("layer_instance_churn", 1.5);
BENCHMARK(LayerChurnOurs)->Name("layer_instance_churn/ours")->UseManualTime()->Iterations(kChurnFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(LayerChurnPeer)->Name("layer_instance_churn/peer")->UseManualTime()->Iterations(kChurnFrames)->Unit(benchmark::kMicrosecond);
