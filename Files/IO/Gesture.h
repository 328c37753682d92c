// Touch gestures: the recognisers that turn touches into tap, drag, flick,
// pinch and rotate events.
//
// So far only what the mouse stage's gesture step calls; the touch
// tracking, the recognisers and their events come with the input module.
#pragma once

#include <cstddef>
#include <cstdint>

// A recogniser following one touch.
class CGesture {
public:
    virtual ~CGesture() = default;
    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;
    virtual void Start(int64_t now) = 0;
    virtual void Cancel() = 0;
    // The per-frame update.
    virtual void Update(int64_t now) = 0;

    CGesture* next = nullptr;
    // -1 once the recogniser has finished.
    int32_t touchId = -1;
    int64_t lastUpdateTime = 0;
};

// A gesture event queued by a recogniser's update, performed in the same
// frame and deleted at the start of the next.
struct SGestureEvent {
    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    SGestureEvent* next = nullptr;
    int32_t subtype = 0;
    int32_t map = -1;
};

// The active recognisers and the events queued for this frame.
extern CGesture* Gesture_ActiveList;
extern SGestureEvent* Gesture_EventList;

void Gesture_UpdateTouches(int64_t now);
void Gesture_CreateSingleFingerGestures();
void Gesture_DetectPinches(int64_t now);
void Gesture_DetectRotations(int64_t now);
void Gesture_DispatchEvents();
// Deletes the queued events and empties their list.
void Gesture_DeleteEvents();
// Deletes every recogniser and every queued event (shutdown).
void Gesture_FreeAll();
