// The instance stages of the frame step (Run_Step.h declares them), and the
// pieces they share: the event-list walk under a serial the caller took,
// and the view regions of the view boundary events.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Run/Run_Step.h"

class CEventResolver;
struct CRoomView;

// The Other event subtype Run_AdvanceAnimation performs.
constexpr int32_t kOtherAnimationEnd = 7;

// Run_AdvanceAnimation with the Animation End handler found through the
// resolver, which a walk over many instances keeps for all of them.
void Run_AdvanceAnimationWith(CInstance* instance, CEventResolver* animationEnd);

// The part of the room a view shows, for the view boundary events. The
// rectangle's edges are whole room pixels. A rotated view also keeps its
// four corners in order around the view; edge i runs from corner i to
// corner i + 1 (corner 4 being corner 0), and a point lies beyond it when
// it is on the outer side.
struct SRunViewRegion {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    bool rotated;
    double cornerX[4];
    double cornerY[4];
};

// The region of a view slot: through its camera with the newer format (the
// empty rectangle, not rotated, when the camera does not exist), otherwise
// from the view's position, size and angle; only an angle above 0.0001
// degrees turns the view.
void Run_ComputeViewRegion(const CRoomView& view, SRunViewRegion* region);
