// The one-finger recognisers: a new touch (unknown) becomes a tap or a
// drag; a tap counts further taps or waits for a second press, which adds
// a double tap; a drag that ends fast enough is also a flick.
#include <cmath>
#include <initializer_list>

#include "IO/Gesture.h"
#include "IO/IO_Main.h"
#include "Room/Room_WindowMapping.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Tables.h"

namespace {

// The length in inches of a pixel difference.
float Inches(float dx, float dy)
{
    const float x = Input_PixelsToInchesX(dx);
    const float y = dy / Input_GetDpiY();
    return std::sqrt(x * x + y * y);
}

struct SPlace {
    int32_t roomX, roomY;
    float guiX, guiY;
};

SPlace PlaceOf(int32_t view, int32_t x, int32_t y)
{
    SPlace place;
    Gesture_PointToRoomAndGUI(view, float(x), float(y), &place.roomX, &place.roomY, &place.guiX, &place.guiY);
    return place;
}

bool TooFarForDoubleTap(const CSingleFingerGesture& g)
{
    return Inches(float(g.currentX - g.startX), float(g.currentY - g.startY)) >= Gesture_Settings.doubleTapDistance;
}

}  // namespace

// ======================================================== single finger ===

// A new recogniser has not moved: its previous position is its current one
// until its first sample, so a tap raised before any sample shows no
// difference.
CSingleFingerGesture::CSingleFingerGesture(int32_t gestureKind, int64_t now, int32_t d, int32_t x, int32_t y)
    : CGesture(gestureKind, now), device(d), currentX(x), currentY(y), previousX(x), previousY(y), startX(x), startY(y)
{
}

bool CSingleFingerGesture::Held() const { return IO_MouseButtonDown(1, device); }

void CSingleFingerGesture::Sample()
{
    if (!Held()) return;
    previousX = currentX;
    previousY = currentY;
    currentX = IO_GetMouseWindowX(device);
    currentY = IO_GetMouseWindowY(device);
    diffX = currentX - previousX;
    diffY = currentY - previousY;
    if (view == -1) view = Window_ViewAtPoint(currentX, currentY);
}

bool CSingleFingerGesture::HasMoved(int64_t now) const
{
    return now - startTime > Gesture_Settings.dragTime ||
           Inches(float(diffX), float(diffY)) > Gesture_Settings.dragDistance;
}

int32_t CSingleFingerGesture::MakeEventMap(int32_t x, int32_t y, int32_t px, int32_t py)
{
    const int32_t map = DS_MapCreate();
    if (map < 0) return -1;
    const SPlace at = PlaceOf(view, x, y);
    const SPlace before = PlaceOf(view, px, py);
    const SPlace start = PlaceOf(view, startX, startY);
    const struct {
        const char* key;
        double value;
    } entries[] = {
        {"gesture", double(id)},
        {"touch", double(device)},
        {"posX", double(at.roomX)},
        {"posY", double(at.roomY)},
        {"rawposX", double(x)},
        {"rawposY", double(y)},
        {"guiposX", at.guiX},
        {"guiposY", at.guiY},
        {"diffX", double(at.roomX) - before.roomX},
        {"diffY", double(at.roomY) - before.roomY},
        {"rawdiffX", double(x) - px},
        {"rawdiffY", double(y) - py},
        {"guidiffX", double(at.guiX) - before.guiX},
        {"guidiffY", double(at.guiY) - before.guiY},
        {"rawstartposX", double(startX)},
        {"rawstartposY", double(startY)},
        {"guistartposX", start.guiX},
        {"guistartposY", start.guiY},
        {"viewstartposX", double(start.roomX)},
        {"viewstartposY", double(start.roomY)},
    };
    for (const auto& entry : entries) DS_MapAddReal(map, entry.key, entry.value);
    return map;
}

// ============================================================== unknown ===

// Held and moved: a drag from the touch's start; lifted: a tap. Either way
// the new recogniser is updated later in this same walk.
void CGestureUnknown::Update(int64_t now)
{
    Sample();
    CSingleFingerGesture* successor = nullptr;
    if (Held()) {
        if (!HasMoved(now)) return;
        successor = new CGestureDrag(kRecogniserDrag, now, device, startX, startY);
    } else {
        successor = new CGestureTap(kRecogniserTap, now, device, currentX, currentY);
        if (successor != nullptr) {
            successor->startX = startX;
            successor->startY = startY;
        }
    }
    Gesture_Append(successor);
    state = -1;
}

// ================================================================== tap ===

void CGestureTap::RaiseTap(int32_t x, int32_t y, int32_t px, int32_t py, int32_t count)
{
    CollectInstances(kGestureTap, false, float(x), float(y));
    const int32_t map = MakeEventMap(x, y, px, py);
    DS_MapTryAddReal(map, "tapcount", count);
    Raise(kGestureTap, map);
}

void CGestureTap::Update(int64_t now)
{
    Sample();
    if (Gesture_Settings.tapCount)
        UpdateCounting(now);
    else
        UpdateDelayed(now);
}

// State 1 waits for the next press within the double-tap time; state 2
// waits for its release (a further tap) or for it to move (a drag).
void CGestureTap::UpdateCounting(int64_t now)
{
    if (state == 0) {
        tapCount = 1;
        RaiseTap(currentX, currentY, previousX, previousY, 1);
        startTime = now;
        state = 1;
    } else if (state == 1) {
        if (now - startTime > Gesture_Settings.doubleTapTime) {
            state = -1;
        } else if (Held()) {
            if (TooFarForDoubleTap(*this)) {
                state = -1;
                return;
            }
            startTime = now;
            state = 2;
            if (tapCount == 1)
                Gesture_Append(new CGestureDoubleTap(kRecogniserDoubleTap, now, device, currentX, currentY));
        }
    } else if (state == 2) {
        if (!Held()) {
            ++tapCount;
            RaiseTap(currentX, currentY, previousX, previousY, tapCount);
            startTime = now;
            state = 1;
        } else if (HasMoved(now)) {
            Gesture_Append(new CGestureDrag(kRecogniserDrag, now, device, startX, startY));
            state = -1;
        }
    }
}

// The single tap comes once no second press can; a second press near
// enough becomes a double tap instead.
void CGestureTap::UpdateDelayed(int64_t now)
{
    if (now - startTime > Gesture_Settings.doubleTapTime) {
        RaiseTap(currentX, currentY, previousX, previousY, 1);
        state = -1;
    } else if (Held()) {
        if (TooFarForDoubleTap(*this))
            RaiseTap(currentX, currentY, previousX, previousY, 1);
        else
            Gesture_Append(new CGestureDoubleTap(kRecogniserDoubleTap, now, device, currentX, currentY));
        state = -1;
    }
}

// =========================================================== double tap ===

void CGestureDoubleTap::Update(int64_t now)
{
    Sample();
    if (Held()) {
        if (!HasMoved(now)) return;
        if (!Gesture_Settings.tapCount) {
            Gesture_Append(new CGestureDrag(kRecogniserDrag, now, device, startX, startY));
            RaiseTap(startX, startY, startX, startY, 1);
        }
        state = -1;
        return;
    }
    CollectInstances(kGestureDoubleTap, false, float(currentX), float(currentY));
    Raise(kGestureDoubleTap, MakeEventMap(currentX, currentY, previousX, previousY));
    state = -1;
}

// ================================================================= drag ===

void CGestureDrag::Update(int64_t now)
{
    Sample();
    if (state == 0) {
        CollectInstances(kGestureDragStart, false, float(startX), float(startY));
        for (const int32_t eventKind : {kGestureDragging, kGestureDragEnd, kGestureFlick})
            CollectInstances(eventKind, true, float(startX), float(startY));
        Raise(kGestureDragStart, MakeEventMap(startX, startY, startX, startY));
        state = 1;
    } else if (!Held()) {
        End(now);
    } else if (currentX != previousX || currentY != previousY) {
        Raise(kGestureDragging, MakeEventMap(currentX, currentY, previousX, previousY));
    }
}

// The last movement over the last frame's time, in whole pixels a second,
// decides whether the drag ends as a flick.
void CGestureDrag::End(int64_t now)
{
    float vx = 0.0f;
    float vy = 0.0f;
    Input_Velocity(0.0f, 0.0f, float(diffX), float(diffY), float(double(now - lastUpdateTime) * 1e-6), &vx, &vy);
    const float speed = Inches(std::trunc(vx), std::trunc(vy));
    const bool flick = speed > Gesture_Settings.flickSpeed;
    const int32_t map = MakeEventMap(currentX, currentY, previousX, previousY);
    DS_MapTryAddReal(map, "isflick", flick ? 1.0 : 0.0);
    Raise(kGestureDragEnd, map);
    if (flick) {
        CollectInstances(kGestureFlick, true, float(currentX), float(currentY));
        Raise(kGestureFlick, MakeEventMap(currentX, currentY, previousX, previousY));
    }
    state = -1;
}
