// The two-finger recognisers and their detectors: a pinch starts when a
// pair of held touches moves towards or away from each other, a rotation
// when the line between them has turned far enough within the rotate time.
// Every pair is looked at in list order (a before b).
#include <algorithm>
#include <cmath>

#include "IO/Gesture.h"
#include "Room/Room_WindowMapping.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Tables.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegreesToRadians = kPi / 180.0;
constexpr float kRadiansToDegrees = 57.2957763671875f;
// The fixed third pinch angle: two moving fingers count only when their
// directions are more than 135 degrees apart (cos 45 degrees).
constexpr double kCosOpposed = 0.70710678118654752;
// Inches a finger must have moved for its direction to count.
constexpr double kLeastMotion = 0.001;

struct SVector {
    double x, y;
    double Length() const { return std::sqrt(x * x + y * y); }
};

double Dot(SVector a, SVector b) { return a.x * b.x + a.y * b.y; }

// The latest sample in inches, (0, 0) without one.
SVector InchesOf(const SGestureTouch& touch)
{
    const SGestureTouchSample* s = touch.Latest();
    return s != nullptr ? SVector{s->xInches, s->yInches} : SVector{0.0, 0.0};
}

// How far a touch has moved from its start, in inches.
SVector MotionOf(const SGestureTouch& touch)
{
    if (touch.Latest() == nullptr) return {0.0, 0.0};
    const SVector now = InchesOf(touch);
    return {now.x - touch.start.xInches, now.y - touch.start.yInches};
}

SVector Separation(const SGestureTouch* a, const SGestureTouch* b)
{
    const SVector pa = InchesOf(*a);
    const SVector pb = InchesOf(*b);
    return {pb.x - pa.x, pb.y - pa.y};
}

// The separation's angle from straight down, 0 to 2 pi, turning through
// the left half when dx < 0; the separation must not be zero.
float AngleOf(SVector separation)
{
    const double angle = std::acos(std::clamp(separation.y / separation.Length(), -1.0, 1.0));
    return float(separation.x < 0.0 ? 2.0 * kPi - angle : angle);
}

bool IsZero(SVector v) { return v.x == 0.0 && v.y == 0.0; }

// A step between two angles brought into the half turn (-pi, pi].
double HalfTurn(double step)
{
    if (step > kPi) return step - 2.0 * kPi;
    if (step <= -kPi) return step + 2.0 * kPi;
    return step;
}

bool MovedSinceLastSample(const SGestureTouch* touch)
{
    const SGestureTouchSample* latest = touch->Latest();
    const SGestureTouchSample* before = touch->BeforeLatest();
    return latest != nullptr && before != nullptr && (latest->x != before->x || latest->y != before->y);
}

// The window point of a touch's latest sample, (0, 0) without one.
void PointOf(const SGestureTouch* touch, float* x, float* y)
{
    const SGestureTouchSample* s = touch != nullptr ? touch->Latest() : nullptr;
    *x = s != nullptr ? float(s->x) : 0.0f;
    *y = s != nullptr ? float(s->y) : 0.0f;
}

}  // namespace

// ============================================================ the pair ===

CTwoFingerGesture::CTwoFingerGesture(int32_t gestureKind, int64_t now, int32_t touchA, int32_t touchB)
    : CGesture(gestureKind, now), touch1(touchA), touch2(touchB)
{
}

bool CTwoFingerGesture::UsesDevice(int32_t device) const
{
    for (const int32_t touchId : {touch1, touch2}) {
        const SGestureTouch* touch = Gesture_FindTouchById(touchId);
        if (touch != nullptr && touch->device == device) return true;
    }
    return false;
}

bool CTwoFingerGesture::BothHeld(SGestureTouch** a, SGestureTouch** b) const
{
    *a = Gesture_FindTouchById(touch1);
    *b = Gesture_FindTouchById(touch2);
    return *a != nullptr && *b != nullptr && !(*a)->released && !(*b)->released;
}

void CTwoFingerGesture::Begin(const int32_t (&kinds)[4], int32_t count)
{
    float ax, ay, bx, by;
    PointOf(Gesture_FindTouchById(touch1), &ax, &ay);
    PointOf(Gesture_FindTouchById(touch2), &bx, &by);
    centreX = (ax + bx) / 2.0f;
    centreY = (ay + by) / 2.0f;
    for (int32_t i = 0; i < count; ++i) CollectInstances(kinds[i], i > 0, centreX, centreY);
    view = Window_ViewAtPoint(int32_t(centreX), int32_t(centreY));
}

int32_t CTwoFingerGesture::MakeEventMap(const char* const (&names)[8], double value1, double value2) const
{
    const int32_t map = DS_MapCreate();
    if (map < 0) return -1;
    DS_MapAddReal(map, "gesture", id);
    static const char* const kTouchKeys[2][7] = {
        {"touch1", "posX1", "posY1", "rawposX1", "rawposY1", "guiposX1", "guiposY1"},
        {"touch2", "posX2", "posY2", "rawposX2", "rawposY2", "guiposX2", "guiposY2"},
    };
    const int32_t ids[2] = {touch1, touch2};
    for (int32_t i = 0; i < 2; ++i) {
        const SGestureTouch* touch = Gesture_FindTouchById(ids[i]);
        float x, y, gx, gy;
        int32_t rx, ry;
        PointOf(touch, &x, &y);
        Gesture_PointToRoomAndGUI(view, x, y, &rx, &ry, &gx, &gy);
        const double values[7] = {touch != nullptr ? touch->device : -1.0, double(rx), double(ry), x, y, gx, gy};
        for (int32_t k = 0; k < 7; ++k) DS_MapAddReal(map, kTouchKeys[i][k], values[k]);
    }
    float gx, gy;
    int32_t rx, ry;
    Gesture_PointToRoomAndGUI(view, centreX, centreY, &rx, &ry, &gx, &gy);
    const double values[8] = {double(rx), double(ry), centreX, centreY, gx, gy, value1, value2};
    for (int32_t k = 0; k < 8; ++k) DS_MapAddReal(map, names[k], values[k]);
    return map;
}

// ================================================================ pinch ===

CGesturePinch::CGesturePinch(int64_t now, int32_t touchA, int32_t touchB)
    : CTwoFingerGesture(kRecogniserPinch, now, touchA, touchB)
{
}

void CGesturePinch::RaiseScales(int32_t eventKind, double relative, double absolute)
{
    static const char* const kNames[8] = {"midpointX",    "midpointY",    "rawmidpointX",  "rawmidpointY",
                                          "guimidpointX", "guimidpointY", "relativescale", "absolutescale"};
    Raise(eventKind, MakeEventMap(kNames, relative, absolute));
}

void CGesturePinch::Update(int64_t)
{
    SGestureTouch* a = nullptr;
    SGestureTouch* b = nullptr;
    if (state == 0) {
        Begin({kGesturePinchIn, kGesturePinchOut, kGesturePinchStart, kGesturePinchEnd}, 4);
        BothHeld(&a, &b);
        first = previous = a != nullptr && b != nullptr ? float(Separation(a, b).Length()) : 0.0f;
        RaiseScales(kGesturePinchStart, 1.0, 1.0);
        state = 1;
        return;
    }
    if (!BothHeld(&a, &b)) {
        RaiseScales(kGesturePinchEnd, 1.0, 1.0);
        state = -1;
        return;
    }
    if (!MovedSinceLastSample(a) && !MovedSinceLastSample(b)) return;
    const float distance = float(Separation(a, b).Length());
    const double absolute = first > 0.0f ? double(distance) / first : 1.0;
    if (!(previous > 0.0f)) return;
    const double relative = double(distance) / previous;
    previous = distance;
    if (relative > 1.0) RaiseScales(kGesturePinchOut, relative, absolute);
    if (relative < 1.0) RaiseScales(kGesturePinchIn, relative, absolute);
}

// =============================================================== rotate ===

CGestureRotate::CGestureRotate(int64_t now, int32_t touchA, int32_t touchB)
    : CTwoFingerGesture(kRecogniserRotate, now, touchA, touchB)
{
}

void CGestureRotate::RaiseAngles(int32_t eventKind, double relative, double absolute)
{
    static const char* const kNames[8] = {"pivotX",    "pivotY",    "rawpivotX",     "rawpivotY",
                                          "guipivotX", "guipivotY", "relativeangle", "absoluteangle"};
    Raise(eventKind, MakeEventMap(kNames, relative, absolute));
}

void CGestureRotate::Update(int64_t)
{
    SGestureTouch* a = nullptr;
    SGestureTouch* b = nullptr;
    if (state == 0) {
        Begin({kGestureRotating, kGestureRotateStart, kGestureRotateEnd, 0}, 3);
        BothHeld(&a, &b);
        const SVector separation = a != nullptr && b != nullptr ? Separation(a, b) : SVector{0.0, 0.0};
        if (!IsZero(separation)) first = previous = AngleOf(separation);
        RaiseAngles(kGestureRotateStart, 0.0, 0.0);
        state = 1;
        return;
    }
    if (!BothHeld(&a, &b)) {
        RaiseAngles(kGestureRotateEnd, 0.0, double(total * kRadiansToDegrees));
        state = -1;
        return;
    }
    const SVector separation = Separation(a, b);
    if (IsZero(separation)) return;
    const float angle = AngleOf(separation);
    if (angle == previous) return;
    const float step = float(HalfTurn(double(angle) - previous));
    total += step;
    previous = angle;
    RaiseAngles(kGestureRotating, double(step * kRadiansToDegrees), double(total * kRadiansToDegrees));
}

// ============================================================ detectors ===

namespace {

// A pair is left alone when a gesture of the kind follows both touches, or
// when a two-finger gesture follows exactly one of them.
bool PairTaken(const SGestureTouch* a, const SGestureTouch* b, int32_t recogniser)
{
    for (const CGesture* g = Gesture_ActiveList; g != nullptr; g = g->next) {
        const bool usesA = g->UsesTouch(a->id);
        const bool usesB = g->UsesTouch(b->id);
        if (g->kind == recogniser && usesA && usesB) return true;
        if (g->TouchCount() == 2 && usesA != usesB) return true;
    }
    return false;
}

// A finger's motion along the line to the other finger (positive towards
// it) starts a pinch when it is close enough to the line either way.
bool PinchesAlong(double along)
{
    const double towards = std::cos(double(Gesture_Settings.pinchAngleTowards) * kDegreesToRadians);
    const double away = std::cos(double(Gesture_Settings.pinchAngleAway) * kDegreesToRadians);
    return along > towards || along < -away;
}

bool StartsPinch(const SGestureTouch* a, const SGestureTouch* b)
{
    const SVector da = MotionOf(*a);
    const SVector db = MotionOf(*b);
    const double la = da.Length();
    const double lb = db.Length();
    const double least = Gesture_Settings.pinchDistance;
    if (!(la > least || lb > least)) return false;
    SVector s = Separation(a, b);
    const double length = s.Length();
    s = length > 0.0 ? SVector{s.x / length, s.y / length} : SVector{0.0, 0.0};
    const bool movingA = la >= kLeastMotion;
    const bool movingB = lb >= kLeastMotion;
    if (movingA && movingB) {
        if (!(Dot(da, db) / (la * lb) < -kCosOpposed)) return false;
        return PinchesAlong(Dot(s, da) / la) || PinchesAlong(-Dot(s, db) / lb);
    }
    if (movingB) return PinchesAlong(-Dot(s, db) / lb);
    if (movingA) return PinchesAlong(Dot(s, da) / la);
    return false;
}

int32_t Older(int32_t index) { return (index + kGestureTouchSamples - 1) % kGestureTouchSamples; }

// Walks both histories back from their newest samples, adding up the turns
// of the line between them, until both samples are older than the cutoff,
// a turn would change the sign of the total, or a history ends. The
// rotation counts when the walk reached the cutoff and the total exceeds
// the rotate angle.
bool StartsRotation(const SGestureTouch* a, const SGestureTouch* b, int64_t now)
{
    if (a->Latest() == nullptr || b->Latest() == nullptr) return false;
    const int64_t cutoff = now - Gesture_Settings.rotateTime;
    // Sample times never decrease, so every pair the walk meets is at or
    // after the earlier of the two oldest samples: while that is after the
    // cutoff, the walk cannot end at or before it and the answer is no.
    if (std::min(a->samples[a->tail].time, b->samples[b->tail].time) > cutoff) return false;
    int32_t ia = Older(a->head);
    int32_t ib = Older(b->head);
    double total = 0.0;
    double previous = 0.0;
    bool started = false;
    int64_t earlier = 0;
    for (;;) {
        const SGestureTouchSample& sa = a->samples[ia];
        const SGestureTouchSample& sb = b->samples[ib];
        earlier = std::min(sa.time, sb.time);
        if (sa.time < cutoff && sb.time < cutoff) break;
        const SVector separation = {double(sb.xInches) - sa.xInches, double(sb.yInches) - sa.yInches};
        if (!IsZero(separation)) {
            const double angle = AngleOf(separation);
            if (started) {
                const double step = HalfTurn(angle - previous);
                if ((total > 0.0 && total + step < 0.0) || (total < 0.0 && total + step > 0.0)) break;
                total += step;
            }
            started = true;
            previous = angle;
        }
        const bool backA = sa.time >= sb.time;
        const bool backB = sb.time >= sa.time;
        if ((backA && ia == a->tail) || (backB && ib == b->tail)) break;
        if (backA) ia = Older(ia);
        if (backB) ib = Older(ib);
    }
    return earlier <= cutoff && std::fabs(total) > double(Gesture_Settings.rotateAngle) * kDegreesToRadians;
}

// Every pair of held touches that no gesture of the kind holds and that
// `starts` accepts gets a new recogniser.
template <typename TStarts, typename TMake>
void DetectPairs(int32_t recogniser, const TStarts& starts, const TMake& make)
{
    for (const SGestureTouch* a = Gesture_TouchList; a != nullptr; a = a->next) {
        if (a->released) continue;
        for (const SGestureTouch* b = a->next; b != nullptr; b = b->next) {
            if (b->released || PairTaken(a, b, recogniser) || !starts(a, b)) continue;
            Gesture_Append(make(a->id, b->id));
        }
    }
}

}  // namespace

void Gesture_DetectPinches(int64_t now)
{
    DetectPairs(
        kRecogniserPinch, StartsPinch, [now](int32_t a, int32_t b) { return new CGesturePinch(now, a, b); });
}

void Gesture_DetectRotations(int64_t now)
{
    DetectPairs(
        kRecogniserRotate, [now](const SGestureTouch* a, const SGestureTouch* b) { return StartsRotation(a, b, now); },
        [now](int32_t a, int32_t b) { return new CGestureRotate(now, a, b); });
}
