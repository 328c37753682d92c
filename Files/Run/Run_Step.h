// The frame step: one frame of the game, stage by stage in a fixed order
// (Begin Step, networking, timelines, alarms, keyboard, mouse, Step,
// motion, boundary events, asynchronous events, collisions, End Step),
// then particles, drawing and background scrolling.
//
// After every stage from Begin Step to End Step the instance-list changes
// that game code requested during the stage (activation, object change,
// depth change) are applied, and a room change requested during the stage
// ends the frame at once: such a frame updates no particles, draws
// nothing and is not counted.
//
// Main thread only.
#pragma once

#include <cstdint>

// The queues the stages apply, the stage serial and the event-list walks
// (Room/Room_State.h), and the frame count and delta time the step keeps
// (Support/FrameClock.h), sit below the loop; the step's callers see them
// through this header.
#include "Room/Room_State.h"
#include "Support/FrameClock.h"

class CInstance;

// Set by Run_NotifyWindowResized; the next frame step clears it and
// performs the window-resize Draw event.
extern bool Run_WindowResized;

void Run_NotifyWindowResized();
// Makes the time the base of the next frame step's delta time (the main
// loop's start).
void Run_SetStepStart(int64_t time);

// One frame.
void DoAStep();

// The services' once-a-frame update (the achievement cache's retries and
// the pause event), which the built-ins above the loop install at start-up
// (Services_InstallFrameUpdate). Each step runs it after input is read and
// before a window resize is handled; until one is installed, nothing runs
// there.
void Run_SetServicesUpdate(void (*update)());

// After a stage: activations, then object changes in queue order, then
// depth changes (each re-sorted instance goes after every instance of
// equal depth). The three lists end empty.
void UpdateActiveLists();
void Run_ApplyPendingObjectChanges();
void Run_ApplyPendingDepthChanges();
void Run_ApplyPendingActivations();

// Step kinds of HandleStep: the Step event's subtypes.
constexpr int32_t kStepNormal = 0;
constexpr int32_t kStepBegin = 1;
constexpr int32_t kStepEnd = 2;

// The stages. HandleInstanceMovement answers true when the room's physics
// world was stepped in place of the instances' own motion (the collision
// stage is then skipped).
void HandleStep(int32_t kind);
void HandleAlarm();
void HandleTimeLine();
bool HandleInstanceMovement(bool anyPath);
void HandleOther();
// Advances the image index by the image speed; when it leaves the frame
// range it wraps once and Animation End is performed.
void Run_AdvanceAnimation(CInstance* instance);
