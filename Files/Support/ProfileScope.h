// What instrumented code needs of the frame profiler (Debug/Profiler.h):
// the section kinds and names, the flag that says whether the current
// frame is profiled, opening and closing a section, and a scope that times
// itself. Kept apart from the profiler so that every module, however low,
// can time its work without including the debugger; the profiler itself
// defines these.
//
// Main thread only.
#pragma once

#include <cstdint>

// Section kinds, the top 4 bits of a node's key.
constexpr int32_t kProfilerKindBuiltin = 0;  // id: index in the built-in table
constexpr int32_t kProfilerKindCode = 1;     // id: code index
constexpr int32_t kProfilerKindSection = 6;  // id: EProfilerSection

// The named sections, numbered as the dump's name table.
enum EProfilerSection : int32_t {
    kProfileHandleCollision,
    kProfileCollisionInstance,
    kProfileComputeBoundingBox,
    kProfilePreciseCollision,
    kProfileHandleStep,
    kProfileHandleInstanceMovement,
    kProfilePhysicsWorldUpdate,
    kProfileUpdateActiveLists,
    kProfileHandleAlarm,
    kProfileHandleMouse,
    kProfileHandleOther,
    kProfileParticleSystemUpdateAll,
    kProfileDrawRoom,
    kProfileDrawTheRoom,
    kProfileGraphicsFlush,
    kProfileSpriteDraw,
    kProfileSpriteDrawSimple,
    kProfileSoundTick,
    kProfileProcessMessages,
    kProfileMainloopProcess,
    kProfileRoomSpeedSync,
    kProfileDoAStep,
    kProfileRoundTrip,
    kProfileProfileCode,
    kProfileTickDebugger,
    kProfileStartFrame,
    kProfileEndFrame,
    kProfileSectionCount
};

// Whether the frame begun last is being profiled: the one flag every
// instrumented site tests.
extern bool Profiler_Active;
inline bool Profiler_IsActive() { return Profiler_Active; }

// Opens a section (kind, id) under the current one; closes the innermost
// one and answers its microseconds (on the counter, at the rate measured
// by the frames before). A pop with nothing open does nothing and answers
// 0.
void Profiler_Push(int32_t kind, int32_t id);
uint32_t Profiler_Pop();

// Times the enclosing scope as a named section when profiling is active at
// its start: one test of the flag on entry, whatever way the scope ends.
class CProfileScope {
public:
    explicit CProfileScope(int32_t section) : m_active(Profiler_Active)
    {
        if (m_active) Profiler_Push(kProfilerKindSection, section);
    }
    ~CProfileScope()
    {
        if (m_active) Profiler_Pop();
    }
    CProfileScope(const CProfileScope&) = delete;
    CProfileScope& operator=(const CProfileScope&) = delete;

private:
    bool m_active;
};
