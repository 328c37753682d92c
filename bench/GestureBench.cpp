// gesture_frame: one gesture step (HandleGestures) while two touch-screen
// fingers move apart: each frame both fingers' drags raise a dragging
// event and their pinch a pinch out, three events whose maps (20, 20 and
// 23 keys) go to the 250 instances under them whose object has the local
// event and to all 1,000 instances, through the global variant. The
// fingers' new positions are written and latched untimed before each
// frame. Microseconds per frame.
//
// The peer makes the same three maps and performs the same events
// directly: the local event on the same 250 instances and the global one
// on all 1,000 (each event's handlers looked up once, as the step does),
// then destroys the maps. Goal: ratio 1.3 or less.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <iterator>
#include <vector>

#include "Base/Instance.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Code/Code_Main.h"
#include "IO/Gesture.h"
#include "IO/IO_Main.h"
#include "Object/Object_Class.h"
#include "Object/Object_Lists.h"
#include "Room/Room.h"
#include "Room/Room_Events.h"
#include "Run/Run_Input.h"
#include "Run/Run_Room.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Support/RunSwitches.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Tables.h"

namespace {

constexpr int32_t kInstances = 1000;
constexpr int32_t kObjects = 4;
constexpr int32_t kFrames = 2000;
// Three events, each local on a quarter of the instances and global on all.
constexpr int64_t kPerformsPerFrame = 3 * (kInstances / kObjects + kInstances);

int64_t Calls = 0;

void CountingEvent(CInstance*, CInstance*) { ++Calls; }

const SCompiledFunction kUnits[] = {{"lcl_bench_gesture", CountingEvent}};

// Object 0 has the local dragging and pinch events; every object has their
// global variants.
void BuildObjects()
{
    Code_CompiledFunctions = SCompiledFunctionTable{kUnits, int32_t(std::size(kUnits))};
    Object_Init();
    for (int32_t i = 0; i < kObjects; ++i) {
        CObject* object = Object_Get(Object_Add());
        std::vector<int32_t> kinds = {kGestureDragging + kGestureGlobalOffset, kGesturePinchOut + kGestureGlobalOffset};
        if (i == 0)
            kinds.insert(kinds.end(), {kGestureDragStart, kGestureDragging, kGestureDragEnd, kGestureFlick,
                                       kGesturePinchStart, kGesturePinchIn, kGesturePinchOut, kGesturePinchEnd});
        for (int32_t kind : kinds) object->MakeEvent(kGestureEventType, kind)->code = new CCode(0, 0);
    }
    Object_BuildEventLists();
}

// A room of instances each covering the whole 640 x 480 window.
class CGestureRoom {
public:
    CGestureRoom()
    {
        BuildObjects();
        m_sprite = Sprite_CreateEmpty();
        CSprite* sprite = Sprite_Get(m_sprite);
        sprite->frameCount = 1;
        sprite->width = 640;
        sprite->height = 480;
        sprite->bbox = {0, 0, 639, 479};
        m_room.width = 640;
        m_room.height = 480;
        for (int32_t i = 0; i < kInstances; ++i) m_room.CreateInstance(i % kObjects, 0.0f, 0.0f)->sprite_index = m_sprite;
        Run_CurrentRoom = &m_room;
        Run_NewFormat = true;
        IO_Init();
    }
    ~CGestureRoom()
    {
        Gesture_Reset();
        IO_Init();
        Run_CurrentRoom = nullptr;
        m_room.FreeActiveInstances();
        Sprite_Init();
    }
    CGestureRoom(const CGestureRoom&) = delete;
    CGestureRoom& operator=(const CGestureRoom&) = delete;

    CRoom& Room() { return m_room; }

private:
    CRoom m_room;
    int32_t m_sprite = -1;
};

// Fingers 1 and 2 ten pixels further apart each frame, latched.
void MoveFingers(int32_t frame)
{
    for (int32_t device = 1; device <= 2; ++device) {
        SIORawTouch& touch = IO_RawTouches[device];
        touch.wentDown = !touch.down;
        touch.down = true;
        touch.x = device == 1 ? 300 - 10 * frame : 340 + 10 * frame;
        touch.y = 240;
    }
    IO_Update();
}

void GestureFrameOurs(benchmark::State& state)
{
    CBenchWorld world;
    CGestureRoom room;
    int32_t frame = 0;
    // Until both drags and the pinch run.
    for (; frame < 4; ++frame) {
        MoveFingers(frame);
        HandleGestures();
    }
    if (Gesture_RecogniserCount() != 3) state.SkipWithError("the drags and the pinch did not start");
    for (auto _ : state) {
        MoveFingers(frame++);
        const auto start = std::chrono::steady_clock::now();
        const int64_t before = Calls;
        HandleGestures();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count());
        if (Gesture_EventCount() != 3 || Calls - before != kPerformsPerFrame) {
            state.SkipWithError("a frame without its three events on every instance");
            break;
        }
    }
    benchmark::DoNotOptimize(Calls);
}

int32_t MapOf(int32_t keys)
{
    static const char* const kKeys[] = {"gesture", "touch",    "posX",     "posY",     "rawposX",      "rawposY",
                                        "guiposX", "guiposY",  "diffX",    "diffY",    "rawdiffX",     "rawdiffY",
                                        "guidiffX", "guidiffY", "rawstartposX", "rawstartposY", "guistartposX",
                                        "guistartposY", "viewstartposX", "viewstartposY", "midpointX",
                                        "midpointY", "rawmidpointX"};
    const int32_t map = DS_MapCreate();
    for (int32_t k = 0; k < keys; ++k) DS_MapAddReal(map, kKeys[k], double(k));
    return map;
}

void GestureFramePeer(benchmark::State& state)
{
    CBenchWorld world;
    CGestureRoom room;
    std::vector<CInstance*> all, listed;
    for (CInstance* i = room.Room().activeInstances.first; i != nullptr; i = i->listNext) {
        all.push_back(i);
        if (i->object_index == 0) listed.push_back(i);
    }
    const struct {
        int32_t kind;
        int32_t keys;
    } kEvents[] = {{kGestureDragging, 20}, {kGestureDragging, 20}, {kGesturePinchOut, 23}};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& event : kEvents) {
            const int32_t map = MapOf(event.keys);
            CEventResolver local(kGestureEventType, event.kind);
            for (CInstance* i : listed) Event_PerformResolved(&local, i, i);
            CEventResolver global(kGestureEventType, event.kind + kGestureGlobalOffset);
            for (CInstance* i : all) Event_PerformResolved(&global, i, i);
            DS_MapDestroy(map);
        }
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count());
    }
    benchmark::DoNotOptimize(Calls);
}

}  // namespace

BENCH_GOAL_RATIO("gesture_frame", 1.3);
BENCHMARK(GestureFrameOurs)->Name("gesture_frame/ours")->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(GestureFramePeer)->Name("gesture_frame/peer")->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
