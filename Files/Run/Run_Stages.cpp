/*
 * Carries out the instance stages of a frame: step events, alarms, animation, timelines, motion
 * and the boundary events. Several stages draw a number from Run_StageSerial before they walk, and
 * the timeline and motion walks hold it against createdAtSerial to decide which instances may
 * receive an event. Motion also reports whether a physics world moved the room, which the frame
 * step uses to skip its own collision stage. The boundary stage reduces each instance to an extent
 * and each visible view to a region, then tests one against the other.
 */
#include "Run/Run_Stages.h"

#include <cmath>

#include "Base/Instance.h"
#include "Room/InstanceGeometry.h"
#include "Base/ScriptValue.h"
#include "Room/Room_Events.h"
#include "Debug/Profiler.h"
#include "Physics/PhysicsWorld.h"
#include "Room/CameraManager.h"
#include "Room/Room.h"
#include "Room/Room_ActiveWalk.h"
#include "Support/RunSwitches.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"
#include "Sprite/Sprite_Main.h"
#include "TimeLine/TimeLine_Main.h"

namespace {

// Other-event subtypes of the stages here.
constexpr int32_t kOtherOutsideRoom = 0;
constexpr int32_t kOtherIntersectBoundary = 1;
constexpr int32_t kOtherEndOfPath = 8;
// First of a run of subtypes, one per view slot: view n performs 40 + n here and 50 + n for the
// intersect event below.
constexpr int32_t kOtherOutsideView = 40;
constexpr int32_t kOtherIntersectView = 50;

// Below this a view's angle leaves it unturned; a negative angle never
// turns it.
constexpr float kViewAngleEpsilon = 0.0001f;

void Run_PerformOther(CInstance* instance, int32_t subtype) { Event_Perform(instance, instance, EVENT_OTHER, subtype); }

}  // namespace

void HandleStep(int32_t kind)
{
    CProfileScope profile(kProfileHandleStep);
    Run_PerformEventList(EVENT_STEP, kind);
}

// ============================================================== alarms ===

namespace {

void Run_CountDownAlarm(CInstance* instance, void* context)
{
    const int32_t n = *static_cast<const int32_t*>(context);
    int32_t& alarm = instance->alarms[n];
    // A negative alarm is idle. An alarm set to 2 goes to 1, then to 0 and performs its event,
    // then to -1 without one, and stays there. An alarm set to 0 therefore never fires.
    if (alarm < 0) return;
    // The count is stored before the event runs, so a value the handler sets in its own alarm is
    // kept.
    if (--alarm == 0) Event_Perform(instance, instance, EVENT_ALARM, n);
}

}  // namespace

// Only instances of objects with an Alarm n event count alarm n down: the
// walk visits no others.
void HandleAlarm()
{
    CProfileScope profile(kProfileHandleAlarm);
    // Taken once, before the loop, so that every alarm number is walked under the same serial.
    const int64_t serial = Run_StageSerial++;
    for (int32_t n = 0; n < kInstanceAlarmCount; ++n)
        Run_ForEachEventListInstanceAt(EVENT_ALARM, n, serial, Run_CountDownAlarm, &n);
}

// =========================================================== animation ===

void Run_AdvanceAnimation(CInstance* instance)
{
    CEventResolver animationEnd(EVENT_OTHER, kOtherAnimationEnd);
    Run_AdvanceAnimationWith(instance, &animationEnd);
}

// The sprite table keeps no playback speed of its own yet, so every sprite
// plays at one frame per game frame times the image speed.
void Run_AdvanceAnimationWith(CInstance* instance, CEventResolver* animationEnd)
{
    float index = instance->image_index + instance->image_speed;
    const float n = float(instance->GetImageNumber());
    // The new index is still on an image, so there is no wrap and no Animation End. With no images
    // n is 0 and this test cannot pass.
    if (std::trunc(index) < n && index >= 0.0f) {
        instance->image_index = index;
        return;
    }
    // With 4 images, 3.5 at speed 1 gives 4.5 and wraps to 0.5; 0.25 at speed -0.5 gives -0.25 and
    // wraps to 3.75.
    if (index >= n)
        index -= n;
    else if (index < 0.0f)
        index += n;
    // Stored before the event, so the handler sees the wrapped index and may replace it.
    instance->image_index = index;
    // Most objects have no Animation End handler, and an instance without a
    // sprite ends its animation every frame: the resolver's cache answers
    // that there is nothing to perform without a perform.
    int32_t holder = -1;
    if (animationEnd->Find(instance->object_index, &holder) != nullptr)
        Event_PerformResolved(animationEnd, instance, instance);
}

// =========================================================== timelines ===

namespace {

// The timeline is looked up again before every moment: a moment may delete
// it or change its moments. Moments from `first` up to, not including,
// `end`.
void Run_PerformMomentsUp(CInstance* instance, int32_t timeline, int32_t first, int32_t end)
{
    for (int32_t i = first; i < end; ++i) {
        const CTimeLine* line = TimeLine_Get(timeline);
        // The moments left all have higher indices, so once the timeline has shrunk to i or fewer
        // there is nothing more to perform.
        if (line == nullptr || i >= line->GetCount()) return;
        Event_PerformTimelineMoment(instance, instance, timeline, i);
    }
}

// Moments from `first` down while the index is above `stop`, the last
// moment at or before the new position: running backwards from p to q
// performs the moments in (q, p], as running forwards performs [p, q).
void Run_PerformMomentsDown(CInstance* instance, int32_t timeline, int32_t first, int32_t stop)
{
    for (int32_t i = first; i > stop; --i) {
        const CTimeLine* line = TimeLine_Get(timeline);
        if (line == nullptr) return;
        // Unlike the forward run, an index past the end is only skipped: lower moments may still
        // exist in a timeline that has shrunk.
        if (i < line->GetCount()) Event_PerformTimelineMoment(instance, instance, timeline, i);
    }
}

void Run_LoopTimeLine(CInstance* instance, const CTimeLine* line, float v)
{
    // Both comparisons are strict because a position exactly on an end still has its moment to
    // perform. With the last moment at 10 and speed 1, the step from 9 to 10 performs [9, 10) and
    // does not wrap; the next performs the moment at 10, reaches 11 and restarts at 0. Backwards,
    // position 0 likewise waits one step before jumping to the last moment's time.
    const float last = float(line->GetTime(line->GetCount() - 1));
    if (v >= 0.0f && instance->timeline_position > last) instance->timeline_position = 0.0f;
    if (v < 0.0f && instance->timeline_position < 0.0f) instance->timeline_position = last;
}

void Run_AdvanceTimeLine(CInstance* instance)
{
    const int32_t timeline = instance->timeline_index;
    const CTimeLine* line = TimeLine_Get(timeline);
    if (line == nullptr || line->GetCount() == 0) return;
    // Position and speed are copied before any moment runs, so a moment that changes the speed
    // does not alter the range, the advance or the loop direction of this step.
    const float p = instance->timeline_position;
    const float v = instance->timeline_speed;
    const float q = p + v;
    // At speed zero p equals q and [p, q) would be empty, so the range starts at the previous
    // step's position instead: a stopped timeline whose position is set from 2 to 5 performs the
    // moments in [2, 5). Both ends are looked up before the first moment runs, while the line
    // pointer still holds.
    if (v < 0.0f)
        Run_PerformMomentsDown(instance, timeline, line->FindLastMomentAtOrBefore(p), line->FindLastMomentAtOrBefore(q));
    else
        Run_PerformMomentsUp(instance, timeline, line->FindMoment(v == 0.0f ? instance->timelinePrevPosition : p),
                             line->FindMoment(q));
    // Advances only when no moment moved the position; a jump made by a moment's code wins over
    // the normal step.
    if (instance->timeline_position == p) instance->timeline_position = q;
    instance->timelinePrevPosition = p;
    // Fetched again because the moments just performed may have deleted or emptied the timeline.
    line = TimeLine_Get(timeline);
    if (instance->timeline_loop && line != nullptr && line->GetCount() > 0) Run_LoopTimeLine(instance, line, v);
}

}  // namespace

void HandleTimeLine()
{
    if (Run_CurrentRoom == nullptr) return;
    const int64_t serial = Run_StageSerial++;
    CRoomActiveWalk<ERoomFetch::State> walk(Run_CurrentRoom);
    for (CInstance* instance = Run_CurrentRoom->activeInstances.first; instance != nullptr;) {
        // Read before the moments run, so the walk continues from the neighbour the instance had
        // at that point.
        CInstance* next = instance->listNext;
        walk.Meet(instance);
        // Checked when the walk reaches the instance, since the moments of an earlier one may have
        // marked it, deactivated it or stopped its timeline.
        if (!instance->marked && !instance->deactivated && instance->createdAtSerial <= serial &&
            instance->timeline_running && instance->timeline_index >= 0)
            Run_AdvanceTimeLine(instance);
        instance = next;
    }
    walk.End();
}

// ============================================================== motion ===

bool HandleInstanceMovement(bool anyPath)
{
    CProfileScope profile(kProfileHandleInstanceMovement);
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) return false;
    // A physics world replaces the whole walk below: friction, gravity, paths and speeds are not
    // applied here. The true result makes the frame step leave out HandleCollision.
    if (room->physicsWorld != nullptr) {
        const int32_t rate = Run_NewFormat ? Real_TruncateToInt32(Run_GameTimingSource.GetFrameRate()) : room->speed;
        PhysicsWorldUpdate(room->physicsWorld, rate, anyPath);
        return true;
    }
    const int64_t serial = Run_StageSerial++;
    CRoomActiveWalk<ERoomFetch::State> walk(room);
    for (CInstance* instance = room->activeInstances.first; instance != nullptr;) {
        CInstance* next = instance->listNext;
        walk.Meet(instance);
        // Comes first so that the speeds added to the position below already include this frame's
        // friction and gravity.
        instance->ApplyFrictionAndGravity();
        // AdvancePath stands first in the condition so that it runs for every instance; the serial
        // only withholds the end-of-path event from newer ones.
        if (instance->AdvancePath() && instance->createdAtSerial <= serial)
            Run_PerformOther(instance, kOtherEndOfPath);
        // Position and speed are read after the end-of-path event, so changes its handler makes to
        // them count in this frame.
        instance->SetPosition(instance->x + instance->hspeed, instance->y + instance->vspeed);
        instance = next;
    }
    walk.End();
    return false;
}

// ===================================================== boundary events ===

namespace {

// An instance's extent for the boundary events: its bounding box when its
// sprite or mask names a sprite, else its position.
struct SRunExtent {
    // When false the four box edges stay zero and mean nothing; only x and y may be tested.
    bool shape;
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    float x;
    float y;
};

SRunExtent Run_GetExtent(CInstance* instance)
{
    SRunExtent extent = {};
    extent.shape = Sprite_Exists(instance->sprite_index) || Sprite_Exists(instance->mask_index);
    extent.x = instance->x;
    extent.y = instance->y;
    if (!extent.shape) return extent;
    // The stored box is recomputed only when it is out of date; without this the tests would use
    // edges from before the last change.
    if (instance->bboxDirty) Compute_BoundingBox(instance, true);
    extent.left = instance->bbox_left;
    extent.top = instance->bbox_top;
    extent.right = instance->bbox_right;
    extent.bottom = instance->bbox_bottom;
    return extent;
}

// The position test of both room events for an instance without a shape.
bool Run_PointOutside(const SRunExtent& e, int32_t width, int32_t height)
{
    // A point on the border is still inside: in a room 640 wide, x = 640 does not count as outside
    // but 640.5 does.
    return e.x < 0.0f || e.x > float(width) || e.y < 0.0f || e.y > float(height);
}

void Run_OutsideRoom(CInstance* instance, void* context)
{
    const CRoom* room = static_cast<const CRoom*>(context);
    const SRunExtent e = Run_GetExtent(instance);
    const bool outside = e.shape ? e.right < 0 || e.left > room->width || e.bottom < 0 || e.top > room->height
                                 : Run_PointOutside(e, room->width, room->height);
    // Performs the event on the change from inside to outside only. A box whose right edge goes to
    // -1 fires once, stays silent at -5, and can fire again after a walk has found it inside.
    if (outside && !instance->wasOutside) Run_PerformOther(instance, kOtherOutsideRoom);
    // Keeps the result measured before the event, so a handler that moves the instance back in
    // does not rearm it until the next walk.
    instance->wasOutside = outside;
}

void Run_IntersectBoundary(CInstance* instance, void* context)
{
    const CRoom* room = static_cast<const CRoom*>(context);
    const SRunExtent e = Run_GetExtent(instance);
    const bool crosses = e.shape ? e.left < 0 || e.right > room->width || e.top < 0 || e.bottom > room->height
                                 : Run_PointOutside(e, room->width, room->height);
    // No state is kept, so the event repeats every frame while the test holds. A box entirely
    // outside, such as one from -50 to -10, passes too.
    if (crosses) Run_PerformOther(instance, kOtherIntersectBoundary);
}

// >0 beyond edge i of the region, 0 on it.
double Run_EdgeSide(const SRunViewRegion& r, int32_t i, double px, double py)
{
    // The sign of a cross product tells the side. For the edge from (0, 10) to (10, 10), the point
    // (5, 12) gives 2 * 10 = 20, beyond, and (5, 8) gives -20. The size grows with the edge's
    // length, so only the sign is usable.
    const int32_t j = (i + 1) % 4;
    const double ex = r.cornerX[j] - r.cornerX[i];
    const double ey = r.cornerY[j] - r.cornerY[i];
    return (py - r.cornerY[i]) * ex - (px - r.cornerX[i]) * ey;
}

// For each edge of a rotated region: how many of the box's corners lie on
// or beyond it, and whether any lies beyond it.
struct SRunBoxSides {
    // One edge has the whole box on its outer side, which proves the box is outside the region.
    bool allOnOrBeyondOne;
    bool anyBeyondAny;
};

SRunBoxSides Run_BoxSides(const SRunViewRegion& r, const SRunExtent& e)
{
    const double xs[4] = {double(e.left), double(e.right), double(e.right), double(e.left)};
    const double ys[4] = {double(e.top), double(e.top), double(e.bottom), double(e.bottom)};
    SRunBoxSides sides = {false, false};
    for (int32_t i = 0; i < 4; ++i) {
        // Counted afresh for each edge: corners beyond different edges do not show that the box is
        // outside, as a box larger than the view has those too.
        int32_t onOrBeyond = 0;
        for (int32_t k = 0; k < 4; ++k) {
            const double side = Run_EdgeSide(r, i, xs[k], ys[k]);
            onOrBeyond += side >= 0.0 ? 1 : 0;
            sides.anyBeyondAny |= side > 0.0;
        }
        sides.allOnOrBeyondOne |= onOrBeyond == 4;
    }
    return sides;
}

bool Run_OutsideView(const SRunViewRegion& r, const SRunExtent& e)
{
    if (!e.shape) {
        // For a turned region this rectangle only bounds the corners, so a point inside it must
        // still pass the edge tests below.
        if (e.x < float(r.left) || e.x > float(r.right) || e.y < float(r.top) || e.y > float(r.bottom)) return true;
        if (!r.rotated) return false;
        for (int32_t i = 0; i < 4; ++i)
            if (Run_EdgeSide(r, i, e.x, e.y) > 0.0) return true;
        return false;
    }
    if (e.right < r.left || e.left > r.right || e.bottom < r.top || e.top > r.bottom) return true;
    // A box that merely touches a turned edge counts as outside, whereas the rectangle test above
    // needs a gap.
    return r.rotated && Run_BoxSides(r, e).allOnOrBeyondOne;
}

bool Run_IntersectsView(const SRunViewRegion& r, const SRunExtent& e)
{
    // A lone point cannot cross an edge, and a box wholly outside is ruled out here, so the tests
    // below need only find an edge that is reached or passed.
    if (!e.shape || Run_OutsideView(r, e)) return false;
    // Touching counts: in a view from 0 to 100, a box from 80 to 100 intersects and one from 20 to
    // 80 does not.
    if (!r.rotated) return e.right >= r.right || e.left <= r.left || e.bottom >= r.bottom || e.top <= r.top;
    return Run_BoxSides(r, e).anyBeyondAny;
}

// The regions of the eight views, null for a view that is off.
struct SRunViews {
    // Points into storage of the same object, so a copied SRunViews would still refer to the
    // original's regions; pass it by reference.
    const SRunViewRegion* region[kRoomViewSlots];
    SRunViewRegion storage[kRoomViewSlots];
};

struct SRunViewPass {
    const SRunViewRegion* region;
    bool (*test)(const SRunViewRegion& region, const SRunExtent& extent);
    int32_t subtype;
};

void Run_ViewEvent(CInstance* instance, void* context)
{
    const SRunViewPass* pass = static_cast<const SRunViewPass*>(context);
    // Nothing is remembered between frames, so the event is performed in each frame in which the
    // test holds.
    if (pass->test(*pass->region, Run_GetExtent(instance))) Run_PerformOther(instance, pass->subtype);
}

// One pass over the eight views under one serial.
void Run_ViewPass(const SRunViews& views, int32_t firstSubtype,
                  bool (*test)(const SRunViewRegion& region, const SRunExtent& extent))
{
    const int64_t serial = Run_StageSerial++;
    for (int32_t n = 0; n < kRoomViewSlots; ++n) {
        if (views.region[n] == nullptr) continue;
        SRunViewPass pass = {views.region[n], test, firstSubtype + n};
        Run_ForEachEventListInstanceAt(EVENT_OTHER, firstSubtype + n, serial, Run_ViewEvent, &pass);
    }
}

void Run_TurnedCorners(double cx, double cy, double w, double h, double theta, SRunViewRegion* r)
{
    // Offsets run bottom left, bottom right, top right, top left. Run_EdgeSide depends on this
    // order: reversed, its positive side would lie inside the view.
    const double dxs[4] = {-w / 2, w / 2, w / 2, -w / 2};
    const double dys[4] = {h / 2, h / 2, -h / 2, -h / 2};
    for (int32_t i = 0; i < 4; ++i) {
        r->cornerX[i] = cx + dxs[i] * std::cos(theta) - dys[i] * std::sin(theta);
        r->cornerY[i] = cy + dxs[i] * std::sin(theta) + dys[i] * std::cos(theta);
    }
}

// The rectangle around a rotated region's corners, truncated toward zero.
void Run_BoundCorners(SRunViewRegion* r)
{
    double minX = r->cornerX[0], maxX = r->cornerX[0], minY = r->cornerY[0], maxY = r->cornerY[0];
    for (int32_t i = 1; i < 4; ++i) {
        minX = std::fmin(minX, r->cornerX[i]);
        maxX = std::fmax(maxX, r->cornerX[i]);
        minY = std::fmin(minY, r->cornerY[i]);
        maxY = std::fmax(maxY, r->cornerY[i]);
    }
    r->left = Real_TruncateToInt32(minX);
    r->top = Real_TruncateToInt32(minY);
    r->right = Real_TruncateToInt32(maxX);
    r->bottom = Real_TruncateToInt32(maxY);
    // Also set for a camera that is not turned, so views in the newer format go through the edge
    // tests as well.
    r->rotated = true;
}

void Run_CameraRegion(const CRoomView& view, SRunViewRegion* r)
{
    CCamera* camera = CameraManager.GetCamera(view.camera);
    if (camera == nullptr) return;
    // The inverse matrix read below must match the camera's current settings, so pending changes
    // are worked in first.
    if (camera->NeedsRebuild()) camera->Update();
    float m[16];
    camera->GetInvViewProjMat(m);
    // The corners of clip space, carried back into the room by the inverse matrix. With m[0] = 50,
    // m[12] = 50 and m[4] = 0, x = -1 becomes 0 and x = 1 becomes 100. Depth is taken as 0 and
    // nothing is divided by w, which suits matrices that keep w at 1.
    const double xs[4] = {-1.0, 1.0, 1.0, -1.0};
    const double ys[4] = {1.0, 1.0, -1.0, -1.0};
    for (int32_t i = 0; i < 4; ++i) {
        r->cornerX[i] = m[0] * xs[i] + m[4] * ys[i] + m[12];
        r->cornerY[i] = m[1] * xs[i] + m[5] * ys[i] + m[13];
    }
    Run_BoundCorners(r);
}

}  // namespace

void Run_ComputeViewRegion(const CRoomView& view, SRunViewRegion* region)
{
    *region = SRunViewRegion{};
    if (Run_NewFormat) {
        Run_CameraRegion(view, region);
        return;
    }
    const double x = view.viewX, y = view.viewY, w = view.viewW, h = view.viewH;
    if (view.angle > kViewAngleEpsilon) {
        // The view turns about its centre, not its top left corner, and the angle goes from
        // degrees to radians.
        Run_TurnedCorners(x + w / 2, y + h / 2, w, h, double(view.angle) * M_PI / 180.0, region);
        Run_BoundCorners(region);
        return;
    }
    region->left = Real_TruncateToInt32(std::nearbyint(x));
    region->top = Real_TruncateToInt32(std::nearbyint(y));
    // The sum is rounded, not the width: x = 0.4 with w = 10.4 gives 11, where rounding each part
    // would give 10. In the default rounding mode halves go to the even number, so 2.5 becomes 2.
    region->right = Real_TruncateToInt32(std::nearbyint(x + w));
    region->bottom = Real_TruncateToInt32(std::nearbyint(y + h));
}

void HandleOther()
{
    CProfileScope profile(kProfileHandleOther);
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) return;
    Run_ForEachEventListInstance(EVENT_OTHER, kOtherOutsideRoom, Run_OutsideRoom, room);
    Run_ForEachEventListInstance(EVENT_OTHER, kOtherIntersectBoundary, Run_IntersectBoundary, room);
    if (!room->viewsEnabled) return;
    SRunViews views = {};
    // All regions are fixed before either pass, so a handler that moves a view does not change
    // what later instances are tested against in this frame.
    for (int32_t n = 0; n < kRoomViewSlots; ++n) {
        if (!room->views[n].visible) continue;
        Run_ComputeViewRegion(room->views[n], &views.storage[n]);
        views.region[n] = &views.storage[n];
    }
    Run_ViewPass(views, kOtherOutsideView, Run_OutsideView);
    Run_ViewPass(views, kOtherIntersectView, Run_IntersectsView);
}
